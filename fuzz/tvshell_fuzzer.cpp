// Command lines come from configuration files: splitting must stay in bounds, never hang, and the
// words it returns must be what a shell would pass on.

#include <Vemo/platform/tvshell.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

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
        const QStringList words = TvShell::splitArgs(input, TvShell::Options(flags), &error);
        if (error != TvShell::NoError && !words.isEmpty())
            std::abort();
        if (error == TvShell::FoundMeta && !(flags & TvShell::AbortOnMeta))
            std::abort();
        if (error != TvShell::NoError)
            continue;
        // Quoting every word and splitting again gives the same words, also under AbortOnMeta.
        QStringList quoted;
        for (const QString &word : words)
            quoted.append(singleQuoted(word));
        TvShell::Errors again = TvShell::NoError;
        if (TvShell::splitArgs(quoted.join(QLatin1Char(' ')), TvShell::AbortOnMeta, &again) != words
            || again != TvShell::NoError)
            std::abort();
    }
    return 0;
}
