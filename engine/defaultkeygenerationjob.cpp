#include <Vemo/engine/defaultkeygenerationjob.h>

#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/protocol.h>

#include <QEvent>
#include <QPointer>

#include <gpg-error.h>

using namespace Vemo;

namespace {

// Overwrites a text that may hold the passphrase before it is let go. A text still shared with
// somebody else (the caller's own string, the inner job's copy) is theirs: it is only let go.
void wipe(QString &s)
{
    if (s.isDetached()) {
        s.fill(QChar(u'\0'));
    }
    s = QString();
}

} // namespace

class DefaultKeyGenerationJob::Private
{
public:
    ~Private() { wipe(passphrase); }

    QString passphrase;
    QPointer<QGpgME::KeyGenerationJob> job;
};

DefaultKeyGenerationJob::DefaultKeyGenerationJob(QObject *parent) : QGpgME::Job(parent), d(new Private) { }

DefaultKeyGenerationJob::~DefaultKeyGenerationJob()
{
    if (d->job) {
        d->job->deleteLater();
    }
}

void DefaultKeyGenerationJob::setPassphrase(const QString &passphrase)
{
    wipe(d->passphrase);
    // A null string would mean "ask"; once set, it means "no protection".
    d->passphrase = passphrase.isNull() ? QLatin1String("") : passphrase;
}

namespace {

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

// gpg trims exactly these from a parameter's value; other (Unicode) spaces stay part of it.
bool isTrimmedByEngine(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

GpgME::Error DefaultKeyGenerationJob::start(const QString &email, const QString &name)
{
    // The values go verbatim into a line-oriented parameter block.
    if (hasLineBreak(email) || hasLineBreak(name) || hasLineBreak(d->passphrase)) {
        qCWarning(vemoLogCategory) << "DefaultKeyGenerationJob::start: refusing a passphrase, address or name"
                                   << "with a line break";
        return GpgME::Error::fromCode(GPG_ERR_INV_VALUE);
    }
    if (!d->passphrase.isEmpty()
        && (isTrimmedByEngine(d->passphrase.front()) || isTrimmedByEngine(d->passphrase.back()))) {
        qCWarning(vemoLogCategory) << "DefaultKeyGenerationJob::start: refusing a passphrase that starts or ends"
                                   << "with a blank or a tab (the engine would remove it)";
        return GpgME::Error::fromCode(GPG_ERR_INV_PASSPHRASE);
    }
    const QGpgME::Protocol *const backend = QGpgME::openpgp();
    QGpgME::KeyGenerationJob *const job = backend ? backend->keyGenerationJob() : nullptr;
    if (!job) {
        qCWarning(vemoLogCategory) << "DefaultKeyGenerationJob::start: no OpenPGP key-generation job";
        return GpgME::Error::fromCode(GPG_ERR_NOT_SUPPORTED);
    }

    // Both hold the passphrase: wiped once the inner job has made its own copy.
    QString passphraseLine;
    if (d->passphrase.isNull()) {
        passphraseLine = QStringLiteral("%ask-passphrase");
    } else if (d->passphrase.isEmpty()) {
        passphraseLine = QStringLiteral("%no-protection");
    } else {
        passphraseLine = QLatin1String("passphrase: ") + d->passphrase;
    }

    // Concatenated rather than substituted, so that a "%2" in a value stays as it is.
    QString parameters = QLatin1String("<GnupgKeyParms format=\"internal\">\n"
                                       "key-type:      RSA\n"
                                       "key-length:    2048\n"
                                       "key-usage:     sign\n"
                                       "subkey-type:   RSA\n"
                                       "subkey-length: 2048\n"
                                       "subkey-usage:  encrypt\n")
        + passphraseLine + QLatin1String("\nname-email:    ") + email + QLatin1String("\nname-real:     ") + name
        + QLatin1String("\n</GnupgKeyParms>");

    d->job = job;
    // Keeps the inner job (and its audit log) alive for as long as this job lives.
    job->installEventFilter(this);
    connect(job, &QGpgME::KeyGenerationJob::result, this, &DefaultKeyGenerationJob::result);
    connect(job, &QGpgME::Job::done, this, &QGpgME::Job::done);
    connect(job, &QGpgME::Job::done, this, &QObject::deleteLater);
    const GpgME::Error error = job->start(parameters);
    wipe(passphraseLine);
    wipe(parameters);
    return error;
}

bool DefaultKeyGenerationJob::eventFilter(QObject *watched, QEvent *event)
{
    if (d->job && watched == d->job.data() && event->type() == QEvent::DeferredDelete) {
        return true;
    }
    return QGpgME::Job::eventFilter(watched, event);
}

QString DefaultKeyGenerationJob::auditLogAsHtml() const
{
    return d->job ? d->job->auditLogAsHtml() : QString();
}

GpgME::Error DefaultKeyGenerationJob::auditLogError() const
{
    return d->job ? d->job->auditLogError() : GpgME::Error();
}

void DefaultKeyGenerationJob::slotCancel()
{
    if (d->job) {
        d->job->slotCancel();
    }
}
