/*
 * Byte-level text helpers: hexencode escapes with "%XX" and "+", hexdecode reverses that and
 * throws Vemo::Exception on a bad escape, and split, toStrings and svToInt cut text into views,
 * copy them and parse strict integers. The QByteArray overloads keep a null input distinct from an
 * empty one and read only up to the first NUL byte.
 */
#include <Vemo/engine/utils.h>

#include <Vemo/engine/exception.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/stringlists_p.h>

#include <gpg-error.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace {

bool mustBeEscaped(unsigned char c)
{
    switch (c) {
    case '"':
    case '#':
    case '$':
    case '%':
    case '\'':
    case '+':
    case '=':
        return true;
    default:
        return false;
    }
}

// Accepts either case; any other byte throws GPG_ERR_ASS_SYNTAX and names the byte in the message.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    throw Vemo::Exception(GPG_ERR_ASS_SYNTAX,
        tvi18n("Invalid hex char '%1' in input stream.", QString(QChar::fromLatin1(c))), GpgME::Exception::NoOptions);
}

[[noreturn]] void throwPrematureEnd()
{
    throw Vemo::Exception(
        GPG_ERR_ASS_SYNTAX, tvi18n("Premature end of hex-encoded char in input stream"), GpgME::Exception::NoOptions);
}

// Bytes after an embedded NUL are lost, so the QByteArray forms never see them.
std::string fromNulTerminated(const QByteArray &s)
{
    // Read as a C string: everything after the first NUL byte is ignored.
    return std::string(s.constData());
}

} // namespace

std::string Vemo::hexencode(const std::string &in)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(3 * in.size());
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustBeEscaped(c)) {
            result += '%';
            // High nibble, then low: '=' (0x3D) becomes "%3D".
            result += hex[c >> 4];
            result += hex[c & 0xF];
        } else if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) {
            result += '+';
        } else {
            result += ch;
        }
    }
    return result;
}

std::string Vemo::hexencode(const char *in)
{
    if (!in) {
        return std::string();
    }
    return hexencode(std::string(in));
}

QByteArray Vemo::hexencode(const QByteArray &in)
{
    if (in.isNull()) {
        return QByteArray();
    }
    const std::string result = hexencode(fromNulTerminated(in));
    // Non-null even when empty, so that callers can tell "empty" from "no input".
    return QByteArray(result.data(), static_cast<qsizetype>(result.size()));
}

std::string Vemo::hexdecode(const std::string &in)
{
    std::string result;
    result.reserve(in.size());
    for (std::string::size_type i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            result += ' ';
        } else if (c == '%') {
            // A '%' as the last byte throws at once; with "%4" the digit 4 is read before the
            // missing second digit throws.
            if (i + 1 >= in.size()) {
                throwPrematureEnd();
            }
            // The first digit is checked before the second one's presence: "%G" reports the digit.
            const int high = hexDigitValue(in[++i]);
            if (i + 1 >= in.size()) {
                throwPrematureEnd();
            }
            const int low = hexDigitValue(in[++i]);
            // "%3D" gives 3 * 16 + 13 = 61, which is '='.
            result += static_cast<char>(high * 16 + low);
        } else {
            result += c;
        }
    }
    return result;
}

std::string Vemo::hexdecode(const char *in)
{
    if (!in) {
        return std::string();
    }
    return hexdecode(std::string(in));
}

QByteArray Vemo::hexdecode(const QByteArray &in)
{
    if (in.isNull()) {
        return QByteArray();
    }
    const std::string result = hexdecode(fromNulTerminated(in));
    return QByteArray(result.data(), static_cast<qsizetype>(result.size()));
}

std::vector<std::string> Vemo::toStdStrings(const QStringList &list)
{
    return QGpgME::toStdStrings(list);
}

std::vector<std::string_view> Vemo::split(std::string_view text, char separator, unsigned int maxParts)
{
    // One part is the whole text, without a scan for separators.
    if (maxParts == 1) {
        return {text};
    }
    std::vector<std::string_view> result;
    if (maxParts > 0) {
        const auto separators = static_cast<std::size_t>(std::count(text.begin(), text.end(), separator));
        result.reserve(std::min<std::size_t>(separators, maxParts));
    }
    std::string_view::size_type start = 0;
    auto pos = text.find(separator);
    // Stops after maxParts - 1 parts, and the last push takes the rest: split("a,b,c", ',', 2)
    // gives "a" and "b,c"; with 0, "a,,b" gives "a", "", "b" and "a," gives "a", "".
    while (pos != std::string_view::npos && (maxParts == 0 || result.size() < maxParts - 1)) {
        result.push_back(text.substr(start, pos - start));
        start = pos + 1;
        pos = text.find(separator, start);
    }
    result.push_back(text.substr(start));
    return result;
}

std::vector<std::string> Vemo::toStrings(const std::vector<std::string_view> &views)
{
    std::vector<std::string> result;
    result.reserve(views.size());
    for (const auto &v : views) {
        result.emplace_back(v);
    }
    return result;
}

std::optional<int> Vemo::svToInt(std::string_view text)
{
    int value = 0;
    const char *const begin = text.data();
    const char *const end = text.data() + text.size();
    // from_chars takes a leading '-' but no '+' or leading blanks, so " 5" and "+5" fail here.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Covers no digits at all (including empty text) and values out of int range, such as
    // "99999999999".
    if (ec != std::errc()) {
        qCDebug(vemoLogCategory) << __func__ << "Error: Failed to convert"
                                 << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) << "to int ("
                                 << std::make_error_condition(ec).message().c_str() << ")";
        return std::nullopt;
    }
    // Trailing bytes make it fail as well: "12a" stops at position 2.
    if (ptr != end) {
        qCDebug(vemoLogCategory) << __func__ << "Error: Failed to convert"
                                 << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                 << "to int ( invalid character at position" << (ptr - begin) << ")";
        return std::nullopt;
    }
    return value;
}
