/*
 * Chooses the GnuPG home a benchmark runs in and exports it as GNUPGHOME: the test runner's, a
 * folder named with --homedir, or a fresh temporary folder, reporting the choice on stderr. The
 * constructor fills a private record with whether a home was found, whether it was named, and
 * whether an agent must be stopped. The destructor reads those flags to kill every daemon of a
 * temporary home, or only the agent of a named home when none was running at the start.
 */
#include "benchhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using Bench::BenchHome;

class BenchHome::Private
{
public:
    // Set only for a temporary home. QTemporaryDir removes its folder when destroyed, which
    // happens after the destructor body has killed the daemons there.
    std::unique_ptr<QTemporaryDir> own;
    bool valid = false;
    bool given = false;
    // The given home had no agent when the benchmark began: the one running at its end is ours.
    bool stopAgent = false;
};

namespace {
// Asks an already running agent for its pid without starting one; data lines of the reply begin
// with "D ". A probe that does not end within 30 s counts as no agent.
bool agentRuns(const QString &home)
{
    QProcess probe;
    probe.start(QStringLiteral("gpg-connect-agent"),
        {QStringLiteral("--homedir"), home, QStringLiteral("--no-autostart"), QStringLiteral("GETINFO pid"),
            QStringLiteral("/bye")});
    probe.closeWriteChannel();
    const bool ended = probe.waitForFinished(30000); // not scaled: only a run by hand with --homedir asks
    // Without an agent the tool says so on its error channel, but its status is 0 all the same.
    return ended && probe.readAllStandardOutput().startsWith("D ");
}
} // namespace

BenchHome::BenchHome(const char *program, Source source, const QString &given) : d(std::make_unique<Private>())
{
    QString home;
    // GNUPGHOME is already set, so nothing is exported; own stays null and stopAgent false, so the
    // destructor stops nothing.
    if (source == TestRunner) {
        home = qEnvironmentVariable("GNUPGHOME");
        std::fprintf(stderr, "%s: the test runner's GnuPG home %s\n", program, qPrintable(home));
        d->valid = !home.isEmpty();
        return;
    }
    if (!given.isEmpty()) {
        if (!QFileInfo(given).isDir()) {
            std::fprintf(stderr, "%s: --homedir %s is no folder\n", program, qPrintable(given));
            return;
        }
        // Made absolute so the exported GNUPGHOME does not depend on the working directory.
        home = QFileInfo(given).absoluteFilePath();
        d->given = true;
        d->stopAgent = !agentRuns(home);
        std::fprintf(stderr, "%s: the GnuPG home %s (--homedir)\n", program, qPrintable(home));
    } else if (source == Given) {
        std::fprintf(stderr,
            "%s: --homedir DIR is needed (see bench/keycache/make-bench-home.sh); $GNUPGHOME and ~/.gnupg "
            "are never used\n",
            program);
        return;
    } else {
        // Short: the agent's sockets live in the home.
        const QString temp = QDir::tempPath().size() <= 60 ? QDir::tempPath() : QStringLiteral("/tmp");
        // QTemporaryDir replaces the trailing X's with a unique suffix.
        d->own = std::make_unique<QTemporaryDir>(temp + QStringLiteral("/vemo-bench.XXXXXX"));
        if (!d->own->isValid()) {
            std::fprintf(stderr, "%s: cannot make a GnuPG home: %s\n", program, qPrintable(d->own->errorString()));
            return;
        }
        home = d->own->path();
        std::fprintf(stderr, "%s: hand-made keys, in an empty GnuPG home of its own %s\n", program, qPrintable(home));
    }
    // Exported before valid is set, so an invalid home never changes the environment.
    qputenv("GNUPGHOME", QFile::encodeName(home));
    d->valid = true;
}

BenchHome::~BenchHome()
{
    if (d->own && d->own->isValid()) {
        QProcess::execute(QStringLiteral("gpgconf"),
            {QStringLiteral("--homedir"), d->own->path(), QStringLiteral("--kill"), QStringLiteral("all")});
    } else if (d->stopAgent) {
        // Private keeps no path for a named home, so it is read back from the variable the
        // constructor exported.
        const QString home = qEnvironmentVariable("GNUPGHOME");
        QProcess::execute(QStringLiteral("gpgconf"),
            {QStringLiteral("--homedir"), home, QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    }
}

bool BenchHome::isValid() const
{
    return d->valid;
}

bool BenchHome::isGiven() const
{
    return d->given;
}
