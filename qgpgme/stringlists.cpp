/*
 * Converts between the bytes of configuration values and QString so that no byte is lost.
 * fromStoredBytes() scans the bytes with sequenceLength(), decodes each run of well-formed UTF-8
 * in one call and turns every other byte into a code unit from U+DC80 to U+DCFF. storedBytes()
 * walks the text back, encoding the runs as UTF-8 and turning each lone mark back into its byte.
 * toStdStrings() converts each string to UTF-8 on its own.
 */
#include <Vemo/qgpgme/stringlists_p.h>

namespace {

// Bytes below 0x80 always form a sequence of their own, so only bytes 0x80 to 0xFF are ever
// marked, which fills exactly these 128 code units.
constexpr char16_t firstByteMark = 0xDC80;
constexpr char16_t lastByteMark = 0xDCFF;

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at bytes[i] (no overlong form, no surrogate, at most
// U+10FFFF), 0 when there is none.
std::size_t sequenceLength(const std::string &bytes, std::size_t i)
{
    const auto at = [&bytes](std::size_t j) { return static_cast<unsigned char>(bytes[j]); };
    const unsigned char c = at(i);
    const std::size_t left = bytes.size() - i;
    if (c < 0x80) {
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        return left >= 2 && isContinuation(at(i + 1)) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(at(i + 1)) || !isContinuation(at(i + 2))) {
            return 0;
        }
        const unsigned char d = at(i + 1);
        // E0 followed by a byte below A0 would be overlong, and ED followed by A0 or above would
        // encode a surrogate.
        return (c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(at(i + 1)) || !isContinuation(at(i + 2)) || !isContinuation(at(i + 3))) {
            return 0;
        }
        const unsigned char d = at(i + 1);
        // F0 followed by a byte below 90 is overlong, and F4 followed by 90 or above lies past
        // U+10FFFF.
        return (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90) ? 0 : 4;
    }
    return 0;
}

} // namespace

std::vector<std::string> QGpgME::toStdStrings(const QStringList &list)
{
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const QString &s : list) {
        result.push_back(s.toStdString());
    }
    return result;
}

QString QGpgME::fromStoredBytes(const std::string &bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    std::size_t run = 0; // start of the well-formed bytes not yet decoded
    std::size_t i = 0;
    const auto flush = [&] { text += QString::fromUtf8(bytes.data() + run, qsizetype(i - run)); };
    while (i < bytes.size()) {
        if (const std::size_t length = sequenceLength(bytes, i)) {
            i += length;
            continue;
        }
        flush();
        // Example: a lone Latin-1 byte 0xE9 becomes U+DC80 + 0x69 = U+DCE9, and the next run
        // starts after it.
        text += QChar(char16_t(firstByteMark + (static_cast<unsigned char>(bytes[i]) - 0x80)));
        run = ++i;
    }
    flush();
    return text;
}

std::string QGpgME::storedBytes(const QString &text)
{
    std::string bytes;
    bytes.reserve(std::size_t(text.size()));
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A byte mark stands alone; the low half of a surrogate pair follows its high half.
        if (c < firstByteMark || c > lastByteMark || (i > 0 && text.at(i - 1).isHighSurrogate())) {
            continue;
        }
        bytes += QStringView(text).mid(run, i - run).toUtf8().toStdString();
        // Reverses the mark, so U+DCE9 gives back 0x80 + 0x69 = 0xE9.
        bytes += static_cast<char>(0x80 + (c - firstByteMark));
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8().toStdString();
    return bytes;
}
