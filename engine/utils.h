#pragma once

#include <Vemo/vemo_export.h>

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vemo {

// Percent-and-plus escaping of 8-bit text: '"', '#', '$', '%', '\'', '+' and '=' become "%XX"; blanks,
// control bytes and 0x7F..0xA0 become "+"; everything else is copied. Only bytes 0x20..0x7E and
// 0xA1..0xFF survive a round trip. The pointer and QByteArray forms read up to the first NUL byte;
// a null pointer gives an empty string, a null array a null array.
VEMO_EXPORT std::string hexencode(const std::string &s);
VEMO_EXPORT std::string hexencode(const char *s);
VEMO_EXPORT QByteArray hexencode(const QByteArray &s);

// Reverses hexencode ("+" is a blank, "%XX" a byte, either case). Throws Vemo::Exception
// (GPG_ERR_ASS_SYNTAX) on a truncated or invalid escape.
VEMO_EXPORT std::string hexdecode(const std::string &s);
VEMO_EXPORT std::string hexdecode(const char *s);
VEMO_EXPORT QByteArray hexdecode(const QByteArray &s);

// UTF-8 forms of the list's strings, same order.
VEMO_EXPORT std::vector<std::string> toStdStrings(const QStringList &list);

// Splits text at separator into at most maxParts parts (0: no limit), the last holding the unsplit
// rest; empty parts are kept. The views point into text.
VEMO_EXPORT std::vector<std::string_view> split(std::string_view text, char separator, unsigned int maxParts);

// Copies of the views, same order.
VEMO_EXPORT std::vector<std::string> toStrings(const std::vector<std::string_view> &views);

// Strict decimal int: optional '-', digits, nothing else. Failure gives no value and a debug line.
VEMO_EXPORT std::optional<int> svToInt(std::string_view text);

} // namespace Vemo
