/*
 * Checks single e-mail addresses by scanning them one character at a time. splitAddress walks the
 * text once. It reads quoted strings and nested parenthesised comments whole and sorts everything
 * else into a display name, an angle-bracket address and a list of comments. The bare address that
 * results then goes through checkAddrSpec, which finds the one unquoted "@" and passes the two
 * halves to isValidLocalPart and isValidDomain. isValidSimpleAddress runs only that last step,
 * after refusing blanks and controls. The helpers share no state, and the first rule that fails
 * decides the code returned.
 */
#include <Vemo/platform/tvemailaddress.h>

#include <QStringList>

using namespace TvEmailAddress;

namespace {

bool isControl(QChar c)
{
    // Tab is the only C0 control let through, because isSpace counts it as a blank; DEL is the
    // only control above that range treated as one.
    return c.unicode() < 0x20 ? c != QLatin1Char('\t') : c.unicode() == 0x7f;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads a quoted string starting at the quote at `i`; leaves `i` after the closing quote.
bool readQuoted(const QString &s, qsizetype &i, QString &content)
{
    // The loop starts by stepping over the opening quote. A backslash makes the next character
    // literal, so an escaped quote does not close the string. For the characters "x\"y" (outer
    // quotes included), content becomes x"y and i ends just past the last quote. A trailing
    // backslash or a missing closing quote returns false, which the caller reports as
    // UnbalancedQuote.
    for (++i; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i >= s.size())
                return false;
            content += s.at(i);
        } else if (c == QLatin1Char('"')) {
            ++i;
            return true;
        } else {
            content += c;
        }
    }
    return false;
}

// Reads a (possibly nested) comment starting at the parenthesis at `i`.
bool readComment(const QString &s, qsizetype &i, QString &content)
{
    // Unlike readQuoted, the loop begins on the opening parenthesis itself so that it is counted.
    // depth drops the outermost pair from content but keeps inner pairs, so "(a (b) c)" yields "a
    // (b) c".
    int depth = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\')) {
            if (++i >= s.size())
                return false;
            content += s.at(i);
        } else if (c == QLatin1Char('(')) {
            if (depth++ > 0)
                content += c;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                ++i;
                return true;
            }
            content += c;
        } else {
            content += c;
        }
    }
    return false;
}

bool isAtext(QChar c)
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static const QString &specials = *new QString(QStringLiteral("!#$%&'*+-/=?^_`{|}~"));
    // Characters at or above 0x80 count as atext unless they are spaces, so local parts in other
    // scripts pass; below that, only ASCII letters, digits and the listed specials count.
    return (c.unicode() >= 0x80 && !c.isSpace()) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || specials.contains(c);
}

bool isValidLocalPart(QStringView local)
{
    if (local.isEmpty())
        return false;
    // A local part wrapped in quotes is checked as a quoted string and the dot rules below do not
    // apply to it. A backslash pair is accepted whatever it escapes; a bare inner quote or a
    // control is refused.
    if (local.size() >= 2 && local.startsWith(QLatin1Char('"')) && local.endsWith(QLatin1Char('"'))) {
        const QStringView inner = local.sliced(1, local.size() - 2);
        for (qsizetype i = 0; i < inner.size(); ++i) {
            const QChar c = inner.at(i);
            if (isControl(c))
                return false;
            if (c == QLatin1Char('\\')) {
                if (++i >= inner.size())
                    return false;
            } else if (c == QLatin1Char('"')) {
                return false;
            }
        }
        return true;
    }
    // An unquoted local part is a dot-atom: dots may stand only between atext runs, so ".a", "a."
    // and "a..b" fail.
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(u".."))
        return false;
    for (QChar c : local) {
        if (c != QLatin1Char('.') && !isAtext(c))
            return false;
    }
    return true;
}

bool isValidDomain(QStringView domain)
{
    if (domain.isEmpty())
        return false;
    // An address literal is checked only for its characters (digits, letters a to z, dots and
    // colons), not for being a well-formed address; "[]" fails the size test.
    if (domain.startsWith(QLatin1Char('['))) {
        if (!domain.endsWith(QLatin1Char(']')) || domain.size() < 3)
            return false;
        for (QChar c : domain.sliced(1, domain.size() - 2)) {
            if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('z'))
                    || c == QLatin1Char('.') || c == QLatin1Char(':')))
                return false;
        }
        return true;
    }
    // Each dot-separated label must hold 1 to 63 characters and have no hyphen at either end. A
    // leading, trailing or doubled dot makes an empty label, so "a..b" and "a.b." are refused.
    for (QStringView label : domain.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const bool ascii = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('-');
            // Internationalised names are written in their own letters.
            if (!ascii && !(c.unicode() >= 0x80 && (c.isLetterOrNumber() || c.isMark())))
                return false;
        }
    }
    return true;
}

// Checks the bare address: one "@" outside quotes with a local part before and a domain after.
EmailParseResult checkAddrSpec(const QString &spec)
{
    // Counts the "@" signs outside quotes and keeps the position of the last one; inside quotes,
    // the character after a backslash is skipped. For the text "a@b"@c.d (quotes included), the
    // first "@" is quoted, so ats is 1 and at is 5.
    qsizetype at = -1;
    int ats = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < spec.size(); ++i) {
        const QChar c = spec.at(i);
        if (c == QLatin1Char('\\') && quoted) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('@') && !quoted) {
            ++ats;
            at = i;
        }
    }
    if (ats == 0)
        return TooFewAts;
    if (ats > 1)
        return TooManyAts;
    // These checks come before the part checks so that an "@" at either end gets the more specific
    // code.
    if (at == 0)
        return MissingLocalPart;
    if (at == spec.size() - 1)
        return MissingDomainPart;
    // Every fault inside either part is reported as DisallowedChar, dot and label-length faults
    // included.
    if (!isValidLocalPart(QStringView(spec).first(at)) || !isValidDomain(QStringView(spec).sliced(at + 1)))
        return DisallowedChar;
    return AddressOk;
}

} // namespace

EmailParseResult TvEmailAddress::splitAddress(
    const QString &address, QString &displayName, QString &addrSpec, QString &comment)
{
    // The outputs are cleared first so that every error return leaves them empty.
    displayName.clear();
    addrSpec.clear();
    comment.clear();
    if (address.trimmed().isEmpty())
        return AddressEmpty;

    // Line breaks and other controls could start a new header line wherever the address goes.
    for (QChar c : address) {
        if (isControl(c))
            return DisallowedChar;
    }

    QString name; // text outside the angle brackets, quotes resolved
    QString bare; // the same text with quotes kept: the address when there are no brackets
    // angle collects the text between "<" and ">", keeping quoted strings with their quotes and
    // dropping blanks.
    QString angle;
    QStringList comments;
    // where records the position relative to the one angle-bracket pair allowed; each character
    // below is judged by it.
    enum { Before, Inside, After } where = Before;

    for (qsizetype i = 0; i < address.size();) {
        const QChar c = address.at(i);
        // A quoted string is consumed whole before the comma check. That is why "\"Last, First\"
        // <a@b>" yields the name Last, First and does not fail as a list. angle and bare keep the
        // quotes, while name gets only the content.
        if (c == QLatin1Char('"')) {
            QString content;
            const qsizetype start = i;
            if (!readQuoted(address, i, content))
                return UnbalancedQuote;
            if (where == After)
                return UnexpectedText;
            if (where == Inside) {
                angle += QStringView(address).sliced(start, i - start);
            } else {
                name += content;
                bare += QStringView(address).sliced(start, i - start);
            }
            continue;
        }
        // Comments are removed wherever they stand, even inside the brackets, and their trimmed
        // text is collected. bare gets a blank in their place, so "a(x)b" does not run together
        // into "ab" but fails the blank test below.
        if (c == QLatin1Char('(')) {
            QString content;
            if (!readComment(address, i, content))
                return UnbalancedParens;
            comments.append(content.trimmed());
            bare += QLatin1Char(' ');
            continue;
        }
        // A closing parenthesis outside a comment has nothing to close.
        if (c == QLatin1Char(')'))
            return UnbalancedParens;
        if (c == QLatin1Char(','))
            return UnexpectedComma;
        // A second "<" inside the brackets counts as a stray character; one after ">" counts as a
        // second address.
        if (c == QLatin1Char('<')) {
            if (where == Inside)
                return DisallowedChar;
            if (where == After)
                return TooManyAddresses;
            where = Inside;
        } else if (c == QLatin1Char('>')) {
            if (where != Inside)
                return UnopenedAngleAddr;
            where = After;
        } else if (where == Inside) {
            if (!isSpace(c))
                angle += c;
        } else if (where == After) {
            if (!isSpace(c))
                return UnexpectedText;
        } else {
            name += c;
            bare += c;
        }
        ++i;
    }
    if (where == Inside)
        return UnclosedAngleAddr;

    QString spec;
    // With brackets, the text before them is the display name and the bracketed text is the
    // address. Without brackets, the whole trimmed text is the address, there is no name, and
    // blanks are allowed only inside quotes.
    if (where == After) {
        spec = angle;
    } else {
        spec = bare.trimmed();
        name.clear();
        bool quoted = false;
        for (qsizetype i = 0; i < spec.size(); ++i) {
            const QChar c = spec.at(i);
            if (c == QLatin1Char('\\') && quoted)
                ++i;
            else if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (isSpace(c) && !quoted)
                return UnexpectedText; // "Name local@domain" needs angle brackets
        }
    }
    // Reached with empty brackets "<>" or with a text made only of comments, such as "(x)".
    if (spec.isEmpty())
        return MissingLocalPart;
    const EmailParseResult result = checkAddrSpec(spec);
    if (result != AddressOk)
        return result;

    // The comments are joined in the order they appeared, whichever side of the address they stood
    // on.
    displayName = name.trimmed();
    addrSpec = spec;
    comment = comments.join(QStringLiteral(", "));
    return AddressOk;
}

bool TvEmailAddress::isValidSimpleAddress(const QString &address)
{
    // Any Unicode blank is refused here. A quoted local part such as "a b"@c.d therefore fails,
    // although checkAddrSpec alone would accept it.
    for (QChar c : address) {
        if (isControl(c) || c.isSpace())
            return false;
    }
    return checkAddrSpec(address) == AddressOk;
}
