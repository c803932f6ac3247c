// Command lines come from configuration files: splitting must stay in bounds, never hang, and the
// words it returns must be what a shell would pass on. "~" and "~user" go through a made-up user
// database, so that the target does not wait for the system's.

#include <Vemo/platform/tvshell.h>
#include <Vemo/platform/tvshell_p.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every user whose name does not start with "x" exists; home folders hold blanks and quotes, which
// must not split or unquote anything.
QString madeUpHome(const QString &user)
{
    if (user.startsWith(QLatin1Char('x')))
        return QString();
    return QStringLiteral("/home dir/'") + user;
}

QString singleQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int flags = 0; flags < 4; ++flags) {
        TvShell::Errors error = TvShell::NoError;
        const QStringList words = TvShell::splitArgs(input, TvShell::Options(flags), &error, madeUpHome);
        check(error == TvShell::NoError || words.isEmpty());
        check(error != TvShell::FoundMeta || (flags & TvShell::AbortOnMeta));
        if (error != TvShell::NoError)
            continue;
        // Without "~" in the input, expansion changes nothing.
        if ((flags & TvShell::TildeExpand) && !input.contains(QLatin1Char('~'))) {
            TvShell::Errors plain = TvShell::NoError;
            check(
                TvShell::splitArgs(input, TvShell::Options(flags & ~TvShell::TildeExpand), &plain, madeUpHome) == words
                && plain == TvShell::NoError);
        }
        // Quoting every word and splitting again gives the same words, also under AbortOnMeta.
        QStringList quoted;
        for (const QString &word : words)
            quoted.append(singleQuoted(word));
        TvShell::Errors again = TvShell::NoError;
        check(TvShell::splitArgs(
                  quoted.join(QLatin1Char(' ')), TvShell::TildeExpand | TvShell::AbortOnMeta, &again, madeUpHome)
                == words
            && again == TvShell::NoError);
    }
    return 0;
}
