/*
 * Splits a command line into words in one left-to-right scan, tracking whether a word is open,
 * where it began and its text so far. Quoting, backslashes, tilde expansion and the AbortOnMeta
 * checks all happen inside that one loop, and every error leaves through fail, which sets err and
 * returns an empty list. The public splitArgs looks home folders up in the system's user database,
 * while the overload takes any lookup function.
 */
#include <Vemo/platform/tvshell.h>
#include <Vemo/platform/tvshell_p.h>

#include <QDir>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace {

bool isWordBreak(QChar c)
{
    // Only space, tab and newline separate words; other whitespace, such as a carriage return,
    // stays inside a word.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

bool isMeta(QChar c)
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static const QString &meta = *new QString(QStringLiteral("|&;<>()$`*?[\n"));
    // '#' is not in this set: it only counts at the start of a word, so "a#b" passes.
    return meta.contains(c);
}

bool isLoginNameChar(QChar c)
{
    // Only ASCII letters, digits, '.', '_' and '-' count, so "~bob/x" looks up "bob", while "~b@x"
    // expands nothing.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('_')
        || c == QLatin1Char('-');
}

// The home folder of `user` (the caller's own for an empty name), or a null string.
QString systemHomeFolder(const QString &user)
{
    if (user.isEmpty())
        return QDir::homePath();
#ifdef Q_OS_UNIX
    const QByteArray name = user.toLocal8Bit();
    // sysconf gives -1 when there is no set limit, and 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd pw;
    struct passwd *result = nullptr;
    // An unknown user, a failed lookup or a missing home field all give a null string, which
    // leaves the tilde as it is.
    if (getpwnam_r(name.constData(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return QFile::decodeName(result->pw_dir);
#endif
    return QString();
}

} // namespace

QStringList TvShell::splitArgs(const QString &cmd, Options flags, Errors *err)
{
    return splitArgs(cmd, flags, err, systemHomeFolder);
}

QStringList TvShell::splitArgs(const QString &cmd, Options flags, Errors *err, HomeFolderLookup homeOf)
{
    const bool abortOnMeta = flags & AbortOnMeta;
    QStringList words;
    QString word;
    bool inWord = false;
    qsizetype wordStart = 0;
    auto fail = [&](Errors e) {
        if (err)
            *err = e;
        return QStringList();
    };

    const qsizetype n = cmd.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = cmd.at(i);
        if (!inWord) {
            // With AbortOnMeta a newline is no separator; it falls through to the meta check below
            // and fails there.
            if (isWordBreak(c) && !(abortOnMeta && c == QLatin1Char('\n'))) {
                ++i;
                continue;
            }
            if (abortOnMeta && c == QLatin1Char('#'))
                return fail(FoundMeta); // a shell would drop the rest as a comment
            inWord = true;
            wordStart = i;
            // Only a tilde that starts an unquoted word expands, and only when the name ends at
            // the end of the input, at a slash or at a separator: "~/a" becomes the home folder
            // followed by "/a".
            if ((flags & TildeExpand) && c == QLatin1Char('~')) {
                qsizetype j = i + 1;
                while (j < n && isLoginNameChar(cmd.at(j)))
                    ++j;
                if (j == n || cmd.at(j) == QLatin1Char('/') || isWordBreak(cmd.at(j))) {
                    const QString home = homeOf(cmd.mid(i + 1, j - i - 1));
                    // On a null result i stays put, so the '~' and the name are read below as
                    // ordinary characters.
                    if (!home.isNull()) {
                        word += home;
                        // Jumping to j leaves the slash or separator for the next pass.
                        i = j;
                        continue;
                    }
                }
            }
        }
        if (isWordBreak(c) && !(abortOnMeta && c == QLatin1Char('\n'))) {
            // An open word is kept even when empty, so '' or "" gives an empty word.
            words.append(word);
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            // Single quotes end at the very next quote, with no escapes, so 'a\b' keeps its
            // backslash.
            const qsizetype close = cmd.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                return fail(BadQuoting);
            word += QStringView(cmd).sliced(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('"')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = cmd.at(i);
                if (q == QLatin1Char('"')) {
                    closed = true;
                    ++i;
                    break;
                }
                if (q == QLatin1Char('\\')) {
                    if (i + 1 >= n)
                        return fail(BadQuoting);
                    const QChar e = cmd.at(i + 1);
                    if (e == QLatin1Char('\n')) {
                        i += 2; // a line continuation
                        continue;
                    }
                    // Only these four characters lose the backslash; any other, as in "a\x", keeps
                    // both the backslash and the character.
                    if (e == QLatin1Char('"') || e == QLatin1Char('\\') || e == QLatin1Char('$')
                        || e == QLatin1Char('`')) {
                        word += e;
                    } else {
                        word += q;
                        word += e;
                    }
                    i += 2;
                    continue;
                }
                // The check comes after the escape handling, so \$ inside double quotes passes
                // AbortOnMeta.
                if (abortOnMeta && (q == QLatin1Char('$') || q == QLatin1Char('`')))
                    return fail(FoundMeta);
                word += q;
                ++i;
            }
            if (!closed)
                return fail(BadQuoting);
            continue;
        }
        if (c == QLatin1Char('\\')) {
            // A lone backslash at the very end is an error, not a literal character.
            if (i + 1 >= n)
                return fail(BadQuoting);
            // Any escaped character is kept as a literal, meta characters included, so \; passes
            // AbortOnMeta.
            if (cmd.at(i + 1) != QLatin1Char('\n'))
                word += cmd.at(i + 1);
            else if (i == wordStart)
                inWord = false; // a line continuation between words starts none
            i += 2;
            continue;
        }
        if (abortOnMeta && isMeta(c))
            return fail(FoundMeta);
        word += c;
        ++i;
    }
    // A word still open at the end is kept; words followed by a separator were appended already.
    if (inWord)
        words.append(word);
    // err is set here only on success; fail sets it on each error path.
    if (err)
        *err = NoError;
    return words;
}
