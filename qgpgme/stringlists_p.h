#pragma once

// String-list conversions of the layer, which the library's public helpers also use, so that the
// one conversion lives below both.

#include <QStringList>

#include <string>
#include <vector>

namespace QGpgME {

// The UTF-8 forms of the list's strings, same order.
std::vector<std::string> toStdStrings(const QStringList &list);

// The bytes to store for list, which replaces the stored strings original. A string of list that
// reads as one of original (QString::fromUtf8) takes that one's bytes, each of original once (the
// one in the same place first, else the first left), so that a value in another encoding (an old
// Latin-1 file), which reads with replacement characters, is written back as it was when nobody
// changed it; the other strings take their UTF-8 form.
std::vector<std::string> toStdStrings(const QStringList &list, const std::vector<std::string> &original);

} // namespace QGpgME
