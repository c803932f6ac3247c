#include <Vemo/qgpgme/quickjob.h>

#include <Vemo/qgpgme/job_p.h>

#include <gpgme++/context.h>
#include <gpgme++/data.h>

#include <gpg-error.h>

using namespace QGpgME;

namespace {

class QuickJobPrivate : public JobPrivate
{
public:
    using JobPrivate::JobPrivate;
    // Written by the worker, read after it has been joined.
    GpgME::Error error;
};

} // namespace

QuickJob::QuickJob(std::unique_ptr<GpgME::Context> context, QObject *parent)
    : Job(*new QuickJobPrivate(std::move(context)), parent)
{ }

QuickJob::~QuickJob() = default;

GpgME::Error QuickJob::startCreate(
    const QString &uid, const QByteArray &algo, const QDateTime &expires, const GpgME::Key &key, unsigned int flags)
{
    auto *const d = jobPrivate<QuickJobPrivate>(this);
    // GPGME takes the lifetime in seconds from now; 0 asks for the engine's default.
    unsigned long seconds = 0;
    GpgME::Error invalid;
    if (uid.trimmed().isEmpty()) {
        invalid = GpgME::Error::fromCode(GPG_ERR_INV_USER_ID);
    } else if (expires.isValid()) {
        const qint64 delta = QDateTime::currentDateTimeUtc().secsTo(expires);
        if (delta <= 0) {
            invalid = GpgME::Error::fromCode(GPG_ERR_INV_VALUE);
        } else {
            seconds = static_cast<unsigned long>(delta);
        }
    }
    // gpgme++ 1.18 answers keyGenerationResult() only after a key-generation start, not after
    // createKey(). A start without parameters fails at once (no engine call) and makes the context
    // report the generation result that createKey() then fills. Done before anything else, so
    // that after a failed start or an early cancel the context reports an error, never a success
    // without a key.
    if (GpgME::Context *context = d->context.get(); context && !d->started) {
        GpgME::Data none {GpgME::Data::null};
        (void)context->startKeyGeneration(nullptr, none);
    }
    const std::string utf8Uid = uid.toStdString();
    const std::string algorithm = algo.toStdString();
    const auto failed = [this](const GpgME::Error &error) { Q_EMIT result(error, QString(), auditLogError()); };
    return d->run(
        [d, utf8Uid, algorithm, seconds, key, flags](GpgME::Context *context) {
            d->error = context->createKey(
                utf8Uid.c_str(), algorithm.empty() ? nullptr : algorithm.c_str(), 0, seconds, key, flags);
        },
        [this, d] {
            if (d->isCanceled() && !d->error) {
                d->error = GpgME::Error::fromCode(GPG_ERR_CANCELED);
            }
            Q_EMIT result(d->error, auditLogAsHtml(), auditLogError());
        },
        failed, invalid);
}
