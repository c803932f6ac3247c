#pragma once

// String-list conversions of the layer, which the library's public helpers also use, so that the
// one conversion lives below both.

#include <QStringList>

#include <string>
#include <vector>

namespace QGpgME {

// The UTF-8 forms of the list's strings, same order.
std::vector<std::string> toStdStrings(const QStringList &list);

} // namespace QGpgME
