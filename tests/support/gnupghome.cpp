/*
 * Creates a private GnuPG home for one test in a short temporary folder, either by copying the
 * fixture home or by writing a minimal gpg-agent.conf, and keeps the reason when a step fails. The
 * path is stored only after construction succeeds, so an empty path marks the object invalid and
 * keeps the destructor and killAgents() away from a home that was never made. makeCurrent() saves
 * the caller's GNUPGHOME on its first call. The destructor stops the agents, then restores
 * GNUPGHOME, and the folder itself goes away when the QTemporaryDir member is destroyed after
 * that.
 */
#include "support/gnupghome.h"
#include "support/timefactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace Vemo::Test;

// Owns the temporary folder, so the folder lives exactly as long as this object, together with the
// finished path, the error text and the saved GNUPGHOME state.
class GnupgHome::Private
{
public:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    QString error;
    bool madeCurrent = false;
    // hadPrevious tells an unset GNUPGHOME from one set to an empty value, which previous alone
    // cannot do.
    bool hadPrevious = false;
    QByteArray previous;
};

// Copies folders recursively and regular files one by one, skips symlinks, and stops at the first
// failure with *error set.
static bool copyTree(const QString &from, const QString &to, QString *error)
{
    const QDir source(from);
    const auto entries = source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) {
            continue;
        }
        if (entry.isDir()) {
            if (!QDir().mkpath(target) || !copyTree(entry.filePath(), target, error)) {
                // A nested call may already have stored a more precise message; the message is
                // empty here only when mkpath itself failed.
                if (error->isEmpty()) {
                    *error = QStringLiteral("cannot create %1").arg(target);
                }
                return false;
            }
            // Folder permissions are applied after the contents are copied, so a read-only source
            // folder does not block writing into its copy.
            QFile::setPermissions(target, entry.permissions());
        } else if (entry.isFile()) {
            // Sockets and other special files are skipped: they belong to the original's agents.
            if (!QFile::copy(entry.filePath(), target)) {
                *error = QStringLiteral("cannot copy %1").arg(entry.filePath());
                return false;
            }
        }
    }
    return true;
}

GnupgHome::GnupgHome(Kind kind) : d(std::make_unique<Private>())
{
    QString base = qEnvironmentVariable("VEMO_TEST_TMP");
    // A long base would push the agent's socket paths past the limit, so anything over 40
    // characters falls back to /tmp, giving "/tmp/h.XXXXXX" with 13 characters before the socket
    // names.
    if (base.isEmpty() || base.size() > 40) {
        base = QStringLiteral("/tmp");
    }
    d->dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/h.XXXXXX"));
    if (!d->dir->isValid()) {
        d->error = QStringLiteral("cannot create a temporary folder in %1: %2").arg(base, d->dir->errorString());
        return;
    }
    const QString path = d->dir->path();
    // The home is made owner-only, because gpg warns about a home directory that others can
    // access.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    if (kind == FixtureCopy) {
        const QString fixture = qEnvironmentVariable("VEMO_FIXTURE_HOME");
        if (fixture.isEmpty() || !QFileInfo(fixture).isDir()) {
            d->error = QStringLiteral("no fixture home (VEMO_FIXTURE_HOME is \"%1\"); register the test with GNUPG")
                           .arg(fixture);
            return;
        }
        QString error;
        if (!copyTree(fixture, path, &error)) {
            d->error = error;
            return;
        }
    } else {
        // The empty home gets only this file; it lets gpg-agent take passphrases through loopback
        // pinentry, so gpg can run without a dialog.
        QFile conf(path + QStringLiteral("/gpg-agent.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("allow-loopback-pinentry\n") < 0) {
            d->error = QStringLiteral("cannot write %1").arg(conf.fileName());
            return;
        }
    }
    // Setting the path last makes isValid() true only when every step above succeeded.
    d->path = path;
}

GnupgHome::~GnupgHome()
{
    // The agents were started from inside the folder, so they are stopped here, before the
    // QTemporaryDir member removes it.
    if (!d->path.isEmpty()) {
        killAgents();
    }
    if (d->madeCurrent) {
        if (d->hadPrevious) {
            qputenv("GNUPGHOME", d->previous);
        } else {
            qunsetenv("GNUPGHOME");
        }
    }
}

bool GnupgHome::isValid() const
{
    return !d->path.isEmpty();
}

QString GnupgHome::errorString() const
{
    return d->error;
}

QString GnupgHome::path() const
{
    return d->path;
}

void GnupgHome::makeCurrent()
{
    if (!isValid()) {
        return;
    }
    if (!d->madeCurrent) {
        // The previous value is recorded only on the first call, so a second makeCurrent() does
        // not save this home's own path as the value to restore.
        d->hadPrevious = qEnvironmentVariableIsSet("GNUPGHOME");
        d->previous = qgetenv("GNUPGHOME");
        d->madeCurrent = true;
    }
    qputenv("GNUPGHOME", QFile::encodeName(d->path));
}

void GnupgHome::killAgents() const
{
    if (d->path.isEmpty()) {
        return;
    }
    QProcess gpgconf;
    gpgconf.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The home is passed with --homedir, not through GNUPGHOME, so this works whether or not the
    // home was made current.
    gpgconf.start(QStringLiteral("gpgconf"),
        {QStringLiteral("--homedir"), d->path, QStringLiteral("--kill"), QStringLiteral("all")});
    // When gpgconf does not start within the timeout, the wait for it to finish is skipped and the
    // call returns quietly.
    if (gpgconf.waitForStarted(Vemo::Test::scaledMs(30000))) {
        gpgconf.waitForFinished(Vemo::Test::scaledMs(30000));
    }
}
