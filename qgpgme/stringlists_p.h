#pragma once

// String-list conversions of the layer, which the library's public helpers also use, so that the
// one conversion lives below both.

#include <QStringList>

#include <string>
#include <vector>

namespace QGpgME {

// The UTF-8 forms of the list's strings, same order.
std::vector<std::string> toStdStrings(const QStringList &list);

// A value as the configuration files hold it, read without losing a byte: UTF-8 where the bytes
// are UTF-8, and each byte of any other sequence (an old Latin-1 file) as a character of its own,
// U+DC80 to U+DCFF, which no UTF-8 text holds alone. So two values that differ in their bytes
// always read differently, and storedBytes() gives each its own bytes back.
QString fromStoredBytes(const std::string &bytes);

// The bytes that fromStoredBytes() read text from; text of any other source in UTF-8.
std::string storedBytes(const QString &text);

} // namespace QGpgME
