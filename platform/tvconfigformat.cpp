/*
 * Reads and writes the INI configuration form line by line. parse sorts each line into a group
 * header, an entry or other text and keeps its exact bytes, and serialize writes the lines back,
 * so setEntry, deleteEntry and deleteGroup change only the lines they touch. Keys, group names and
 * values stay escaped in the line text and in Line::raw. The escape helpers convert between that
 * form and plain bytes, and splitList and joinList handle comma-separated lists.
 * TvConfigLayer::rebuildIndex builds the group and key tables from a layer's document, so it has
 * to run again after each edit of that document.
 */
#include <Vemo/platform/tvconfig_p.h>

#include <QStringDecoder>

// Never destroyed, unlike Q_LOGGING_CATEGORY's: objects that go at the end of the process still log.
const QLoggingCategory &tvConfigLog()
{
    // The category's default threshold is QtInfoMsg, so debug messages stay off unless logging
    // rules turn them on.
    static const QLoggingCategory *const category = new QLoggingCategory("org.travo.nimbe.tvf6.config", QtInfoMsg);
    return *category;
}

namespace TvConfigFormat {

namespace {

// The UTF-8 bytes of U+FEFF. Used as a C string, its length is the three bytes before the
// terminator.
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

// Only space and tab count as blanks. A "\r" is not one, which is why parse strips the carriage
// return itself.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns a view into the same buffer, with no copy. Input made only of blanks gives an empty
// view, so " \tab " becomes "ab".
QByteArrayView trimmedView(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

// Index of the first `wanted` that is not escaped by a backslash, or -1.
qsizetype findUnescaped(QByteArrayView v, char wanted, qsizetype from = 0)
{
    for (qsizetype i = from; i < v.size(); ++i) {
        if (v[i] == '\\') {
            ++i;
            continue;
        }
        if (v[i] == wanted)
            return i;
    }
    return -1;
}

// Returns -1 for a non-hex character, so callers must check for >= 0 before using the value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Always writes two lowercase digits: byte 0x1b becomes \x1b.
void appendHex(QByteArray &out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    out += '\\';
    out += 'x';
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

// Length of the valid UTF-8 sequence starting at i, or 0 when the byte starts none.
qsizetype utf8SequenceLength(QByteArrayView v, qsizetype i)
{
    // A continuation byte (0x80–0xBF) or a byte from 0xF8 up cannot start a sequence and ends in
    // the final else branch. A sequence cut off by the end of the view returns 0. For C3 A9, cp =
    // (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length is 2. For C0 80 the result
    // is 0, which is overlong, so 0 is returned.
    const auto c = static_cast<unsigned char>(v[i]);
    if (c < 0x80)
        return 1;
    qsizetype len = 0;
    char32_t cp = 0;
    if ((c & 0xe0) == 0xc0) {
        len = 2;
        cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        len = 3;
        cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > v.size())
        return 0;
    for (qsizetype k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(v[i + k]);
        if ((cc & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff
        || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return len;
}

// Escapes control characters, backslashes, invalid UTF-8 and the given specials; protects blanks at
// both ends so that trimming the line cannot take them away.
QByteArray escapeBytes(QByteArrayView v, QByteArrayView specials, bool escapeLeadingHash)
{
    // Works byte by byte. A valid multi-byte sequence is copied whole, and each invalid byte
    // becomes its own \xNN, so unescape gives back the same bytes.
    QByteArray out;
    out.reserve(v.size() + 8);
    for (qsizetype i = 0; i < v.size();) {
        const char c = v[i];
        const auto uc = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (uc < 0x20 || uc == 0x7f) {
            appendHex(out, uc);
        } else if (uc >= 0x80) {
            const qsizetype len = utf8SequenceLength(v, i);
            if (len == 0) {
                appendHex(out, uc);
            } else if (v.sliced(i, len) == QByteArrayView(byteOrderMark)) {
                // Written raw it would read as a byte order mark at the start of the file (and
                // editors hide it anywhere).
                for (qsizetype k = 0; k < len; ++k)
                    appendHex(out, static_cast<unsigned char>(v[i + k]));
                i += len;
                continue;
            } else {
                out.append(v.sliced(i, len));
                i += len;
                continue;
            }
        } else if (specials.contains(c) || (escapeLeadingHash && i == 0 && c == '#')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
        ++i;
    }
    // parse trims blanks around the value, so only the space at each end needs protecting; inner
    // spaces are kept by the outer ones. " a " becomes "\sa\s", and a single " " becomes "\s" and
    // is not changed again by the end check. Tabs were already written as \t.
    if (out.startsWith(' '))
        out.replace(0, 1, "\\s");
    if (out.endsWith(' '))
        out.replace(out.size() - 1, 1, "\\s");
    return out;
}

// Accepts names such as "de", "pt_BR" or "sr@latin". An empty name is rejected, so "key[]=" is not
// an entry.
bool isLocaleName(QByteArrayView v)
{
    if (v.isEmpty())
        return false;
    for (char c : v) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '@'
                || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// Rebuilds the whole line from its parts. The key is escaped here and the locale is written as it
// is. `raw` must already be in escaped form, because it is copied unchanged.
QByteArray entryLineText(const Line &line)
{
    QByteArray text = escapeKey(line.key);
    if (!line.locale.isEmpty())
        text += '[' + line.locale.toUtf8() + ']';
    if (line.locked)
        text += "[$i]";
    text += '=';
    text += line.raw;
    return text;
}

// Writes no "[$i]" marker, even for a group that a header elsewhere locks.
QByteArray headerLineText(const QString &group)
{
    return '[' + escapeGroupName(group) + ']';
}

// Parses "key[de][$i]" into its parts; false when the form is not one we know.
bool parseKeyPart(QByteArrayView keyPart, Line &line)
{
    const qsizetype bracket = findUnescaped(keyPart, '[');
    const QByteArrayView keyRaw = trimmedView(bracket < 0 ? keyPart : keyPart.first(bracket));
    // A line that starts with "=" has no key and is rejected.
    if (keyRaw.isEmpty())
        return false;
    line.key = decodeText(unescape(keyRaw));
    // A key such as "\e" unescapes to nothing, so it is rejected too.
    if (line.key.isEmpty())
        return false;
    // With no bracket, pos is -1 and the option loop is skipped.
    qsizetype pos = bracket;
    while (pos >= 0 && pos < keyPart.size()) {
        if (keyPart[pos] != '[')
            return false;
        const qsizetype close = keyPart.indexOf(']', pos);
        if (close < 0)
            return false;
        const QByteArrayView option = keyPart.sliced(pos + 1, close - pos - 1);
        if (option.startsWith('$')) {
            if (option.contains('i'))
                line.locked = true;
        } else if (isLocaleName(option) && line.locale.isEmpty()) {
            line.locale = QString::fromLatin1(option);
        } else {
            return false;
        }
        pos = close + 1;
        while (pos < keyPart.size() && isBlank(keyPart[pos]))
            ++pos;
    }
    return true;
}

} // namespace

// A lone backslash at the end is kept as it is. For \x, the check needs both hex digits present:
// \x7f gives 7*16+15 = 127, while \xg keeps "\x" and reads "g" as normal text. The ++i at the end
// of the loop, plus i += 2 for hex, steps over the whole escape.
QByteArray unescape(QByteArrayView raw)
{
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const char n = raw[i + 1];
        switch (n) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        case 'e': // an empty element: stands for nothing
            break;
        case ',':
        case '=':
        case '[':
        case ']':
        case '#':
            out += n;
            break;
        case 'x':
            if (i + 3 < raw.size() && hexValue(raw[i + 2]) >= 0 && hexValue(raw[i + 3]) >= 0) {
                out += static_cast<char>(hexValue(raw[i + 2]) * 16 + hexValue(raw[i + 3]));
                i += 2;
                break;
            }
            out += "\\x";
            break;
        default:
            // Unknown escapes stay as written, so a hand-written "\." in a regular expression survives.
            out += '\\';
            out += n;
            break;
        }
        ++i;
    }
    return out;
}

// ConvertInitialBom keeps a leading mark as the character U+FEFF instead of dropping it. Stateless
// makes each call start fresh.
QString decodeText(QByteArrayView utf8)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(utf8);
}

// "=" and "[" need no escape in a value, because parse splits the line at the first unescaped "="
// and takes the rest as the value. Commas matter only inside list elements.
QByteArray escapeValue(QByteArrayView bytes, bool listElement)
{
    return escapeBytes(bytes, listElement ? QByteArrayView(",") : QByteArrayView(), false);
}

// "=" would end the key, "[" would start an option, and a leading "#" would turn the whole line
// into a comment.
QByteArray escapeKey(const QString &key)
{
    return escapeBytes(key.toUtf8(), "=[]", true);
}

// "]" would close the header early. A leading "#" needs no escape, because the line starts with
// "[".
QByteArray escapeGroupName(const QString &name)
{
    return escapeBytes(name.toUtf8(), "[]", false);
}

// The elements stay escaped. A blank value gives an empty list, "a,,b" gives three elements with
// an empty one in the middle, "a," ends in an empty element, and "a\,b, c" gives "a\,b" and "c".
QList<QByteArray> splitList(QByteArrayView raw)
{
    QList<QByteArray> result;
    raw = trimmedView(raw);
    if (raw.isEmpty())
        return result;
    qsizetype start = 0;
    while (true) {
        const qsizetype comma = findUnescaped(raw, ',', start);
        const qsizetype end = comma < 0 ? raw.size() : comma;
        result.append(trimmedView(raw.sliced(start, end - start)).toByteArray());
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return result;
}

QByteArray joinList(const QStringList &list)
{
    // Written out, a single empty element would be an empty value, which splitList reads as no
    // elements at all. "\e" keeps it as one empty element. An empty list gives empty bytes.
    if (list.size() == 1 && list.first().isEmpty())
        return "\\e";
    QByteArray out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        out += escapeValue(list.at(i).toUtf8(), true);
    }
    return out;
}

// `group` carries over from line to line, and entries before any header belong to the nameless
// group. When the text ends in "\n", the loop stops with start equal to the size and no empty last
// line is added. serialize then adds "\n" back after every line, so "a\n" round-trips and a file
// without a final line feed gains one.
Document parse(const QByteArray &text, const QString &origin)
{
    Document doc;
    QString group;
    qsizetype start = 0;
    // Some editors start UTF-8 files with a byte order mark; it is kept but not parsed.
    if (text.startsWith(byteOrderMark)) {
        doc.byteOrderMark = true;
        start = 3;
    }
    int lineNumber = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView lineView = QByteArrayView(text).sliced(start, end - start);
        start = end + 1;
        ++lineNumber;
        Line line;
        // The text keeps a line end of "\r\n": written back, an untouched line stays what it was,
        // and a value that ends in a raw "\r" keeps it.
        line.text = lineView.toByteArray();
        if (lineView.endsWith('\r'))
            lineView.chop(1);
        const QByteArrayView t = trimmedView(lineView);
        // A line counts as a comment only when "#" is its first character after blanks. A "#"
        // later in a line is part of the value.
        if (t.isEmpty() || t.startsWith('#')) {
            doc.lines.push_back(std::move(line));
            continue;
        }
        if (t.startsWith('[')) {
            // The search starts after "[", so an escaped "\]" inside the name is skipped. close is
            // -1 when there is no unescaped "]".
            const qsizetype close = findUnescaped(t, ']', 1);
            bool ok = close > 0;
            if (ok) {
                const QByteArrayView rest = trimmedView(t.sliced(close + 1));
                // After the name, only one "[$...]" option may follow. "[g] [$i]" locks the group,
                // "[g] [$x]" is accepted without locking, and "[g] x" is invalid.
                if (rest.startsWith("[$") && rest.endsWith(']') && rest.indexOf(']') == rest.size() - 1)
                    line.locked = rest.contains('i');
                else if (!rest.isEmpty())
                    ok = false;
            }
            if (!ok) {
                qCWarning(tvConfigLog).nospace()
                    << "TvConfig: " << origin << ":" << lineNumber << ": invalid group header, line ignored";
                doc.lines.push_back(std::move(line));
                continue;
            }
            line.kind = Line::GroupHeader;
            // "[]" gives an empty name, which opens another section of the nameless group.
            line.group = decodeText(unescape(t.sliced(1, close - 1)));
            group = line.group;
            doc.lines.push_back(std::move(line));
            continue;
        }
        const qsizetype eq = findUnescaped(t, '=');
        if (eq < 0 || !parseKeyPart(t.first(eq), line)) {
            qCWarning(tvConfigLog).nospace()
                << "TvConfig: " << origin << ":" << lineNumber << ": invalid entry, line ignored";
            QByteArray text = std::move(line.text);
            // parseKeyPart may have filled in the key or locale before it failed. The reset leaves
            // only the text, so the line stays Other.
            line = Line();
            line.text = std::move(text);
            doc.lines.push_back(std::move(line));
            continue;
        }
        line.kind = Line::Entry;
        // An invalid header does not change `group`, so entries under it join the previous group.
        line.group = group;
        // Blanks around "=" are dropped, and escapes are resolved only when the value is read.
        line.raw = trimmedView(t.sliced(eq + 1)).toByteArray();
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

QByteArray serialize(const Document &doc)
{
    QByteArray out;
    // A line that starts with the mark's bytes (a key spelt with a raw U+FEFF further down, which
    // became the first line when the lines above it went) would lose them to the reader: the mark
    // in front keeps the line as it is.
    if (doc.byteOrderMark || (!doc.lines.empty() && doc.lines.front().text.startsWith(byteOrderMark)))
        out += byteOrderMark;
    for (const Line &line : doc.lines) {
        out += line.text;
        out += '\n';
    }
    return out;
}

// Searches from the end, so the last plain line of the key is the one updated, which is the one
// rebuildIndex lets win. Earlier duplicates and localized lines are left as they are.
void setEntry(Document &doc, const QString &group, const QString &key, const QByteArray &raw)
{
    auto &lines = doc.lines;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->kind == Line::Entry && it->group == group && it->key == key && it->locale.isEmpty()) {
            it->raw = raw;
            it->text = entryLineText(*it);
            return;
        }
    }
    Line line;
    line.kind = Line::Entry;
    line.group = group;
    line.key = key;
    line.raw = raw;
    line.text = entryLineText(line);

    // After the last entry (or the header) of the group's last section.
    qsizetype insertAt = -1;
    if (group.isEmpty()) {
        // A header "[]" opens another section of the nameless group: after its last entry too.
        insertAt = 0;
        // Lines before any header are nameless, so the scan starts inside a section. An entry
        // there sets insertAt to at least 1, so 0 afterwards means the nameless group has no entry
        // yet.
        bool inSection = true;
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            if (lines[i].kind == Line::GroupHeader)
                inSection = lines[i].group.isEmpty();
            else if (inSection && lines[i].kind == Line::Entry)
                insertAt = i + 1;
        }
        if (insertAt == 0) {
            // No entries without a group yet: in front of the first header.
            insertAt = qsizetype(lines.size());
            for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
                if (lines[i].kind == Line::GroupHeader) {
                    insertAt = i;
                    break;
                }
            }
        }
    } else {
        // Ends after the header or after the last entry of the group's last section. For "[a]",
        // "x=1", "", "[b]", a new a/y goes to index 2, in front of the blank line.
        bool inSection = false;
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            if (lines[i].kind == Line::GroupHeader) {
                inSection = lines[i].group == group;
                if (inSection)
                    insertAt = i + 1;
            } else if (inSection && lines[i].kind == Line::Entry) {
                insertAt = i + 1;
            }
        }
    }
    if (insertAt < 0) {
        // Without a header of this name a new section is added at the end, with a blank line in
        // front of it when the file's last line is not blank.
        if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
            lines.push_back(Line());
        Line header;
        header.kind = Line::GroupHeader;
        header.group = group;
        header.text = headerLineText(group);
        lines.push_back(std::move(header));
        lines.push_back(std::move(line));
        return;
    }
    lines.insert(lines.begin() + insertAt, std::move(line));
}

void deleteEntry(Document &doc, const QString &group, const QString &key)
{
    // Removes every line of the key in that group, including all locales and duplicates.
    std::erase_if(doc.lines, [&](const Line &l) { return l.kind == Line::Entry && l.group == group && l.key == key; });
}

void deleteGroup(Document &doc, const QString &group)
{
    std::vector<Line> kept;
    kept.reserve(doc.lines.size());
    // The nameless group starts at the top of the file, so its lines before the first header go as
    // well. Every line inside a removed section goes, including comments and blank lines, until
    // the next header of another group.
    bool inGroup = group.isEmpty();
    for (Line &l : doc.lines) {
        if (l.kind == Line::GroupHeader)
            inGroup = l.group == group;
        if (!inGroup)
            kept.push_back(std::move(l));
    }
    doc.lines = std::move(kept);
}

} // namespace TvConfigFormat

// Reads only `doc`, after clearing both tables. A group gets a table as soon as its header is
// seen, even with no entries. The nameless group is never put in groupOrder. A group is locked
// when any of its headers is. keyOrder also takes keys that appear only with a locale.
void TvConfigLayer::rebuildIndex()
{
    groupOrder.clear();
    groups.clear();
    for (const auto &line : doc.lines) {
        if (line.kind == TvConfigFormat::Line::Other)
            continue;
        auto it = groups.find(line.group);
        if (it == groups.end()) {
            it = groups.insert(line.group, Group());
            if (!line.group.isEmpty())
                groupOrder.append(line.group);
        }
        if (line.kind == TvConfigFormat::Line::GroupHeader) {
            it->locked = it->locked || line.locked;
            continue;
        }
        if (!it->keyOrder.contains(line.key))
            it->keyOrder.append(line.key);
        // A later line of the same key wins, within one file.
        if (line.locale.isEmpty())
            it->plain.insert(line.key, Entry {line.raw, line.locked});
        else
            it->localized[line.key].insert(line.locale, Entry {line.raw, line.locked});
    }
}
