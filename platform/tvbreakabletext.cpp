#include <Vemo/platform/tvbreakabletext_p.h>

namespace {

constexpr QChar zeroWidthSpace(0x200B);
// Longer words may not fit on a line of a message: they get break opportunities.
constexpr int longWord = 30;
// A stretch of a long word without a separator, longer than this, may break at every character.
constexpr int longStretch = 20;

// Where a long word reads best broken: after the parts of a path and after a hyphen.
bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('-');
}

// One piece of the text: a visible character (or an entity, in rich text), a tag, or white space.
struct Piece
{
    qsizetype from = 0;
    qsizetype length = 1;
    bool visible = true;
    bool space = false;
};

Piece pieceAt(const QString &text, qsizetype at, bool richText)
{
    const QChar c = text.at(at);
    if (c.isSpace()) {
        return {at, 1, false, true};
    }
    if (richText && c == QLatin1Char('<')) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), at);
        return {at, (end < 0 ? text.size() : end + 1) - at, false, false};
    }
    if (richText && c == QLatin1Char('&')) {
        const qsizetype end = text.indexOf(QLatin1Char(';'), at);
        if (end > at + 1 && end - at <= 10) {
            return {at, end + 1 - at, true, false};
        }
    }
    // A surrogate pair and the marks that combine with a character stay with it.
    qsizetype end = at + 1;
    if (c.isHighSurrogate() && end < text.size() && text.at(end).isLowSurrogate()) {
        ++end;
    }
    while (end < text.size() && (text.at(end).isMark() || text.at(end) == QChar(0x200D))) {
        ++end;
    }
    return {at, end - at, true, false};
}

// Writes one word (its pieces, tags included) to out with the break opportunities it needs.
void appendWord(QString &out, const QString &text, const std::vector<Piece> &word)
{
    int visible = 0;
    for (const Piece &piece : word) {
        visible += piece.visible;
    }
    if (visible <= longWord) {
        for (const Piece &piece : word) {
            out += QStringView(text).mid(piece.from, piece.length);
        }
        return;
    }
    // Each stretch up to and including a separator: a short one breaks only after its separator,
    // a long one anywhere.
    std::size_t stretchStart = 0;
    while (stretchStart < word.size()) {
        std::size_t stretchEnd = stretchStart;
        int stretchLength = 0;
        while (stretchEnd < word.size()) {
            const Piece &piece = word[stretchEnd++];
            stretchLength += piece.visible;
            if (piece.visible && piece.length == 1 && isSeparator(text.at(piece.from))) {
                break;
            }
        }
        const bool anywhere = stretchLength > longStretch;
        for (std::size_t i = stretchStart; i < stretchEnd; ++i) {
            const Piece &piece = word[i];
            out += QStringView(text).mid(piece.from, piece.length);
            if (piece.visible && (anywhere || i + 1 == stretchEnd) && i + 1 < word.size()) {
                out += zeroWidthSpace;
            }
        }
        stretchStart = stretchEnd;
    }
}

} // namespace

QString tvBreakableText(const QString &text, bool richText)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    std::vector<Piece> word;
    qsizetype at = 0;
    while (at < text.size()) {
        const Piece piece = pieceAt(text, at, richText);
        at += piece.length;
        if (piece.space) {
            appendWord(out, text, word);
            word.clear();
            out += text.at(piece.from);
        } else {
            word.push_back(piece);
        }
    }
    appendWord(out, text, word);
    return out;
}
