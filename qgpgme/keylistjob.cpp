#include <Vemo/qgpgme/keylistjob.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/keylisting_p.h>

#include <gpgme++/context.h>

#include <gpg-error.h>

using namespace QGpgME;

class KeyListJob::Private
{
public:
    unsigned int mode = 0;
    // Written by the worker, read after it has been joined.
    GpgME::KeyListResult result;
    std::vector<GpgME::Key> keys;
};

KeyListJob::KeyListJob(
    std::unique_ptr<GpgME::Context> context, bool remote, bool includeSigs, bool validate, QObject *parent)
    : Job(std::move(context), parent), d(std::make_unique<Private>())
{
    d->mode = remote ? GpgME::Extern : GpgME::Local;
    if (includeSigs) {
        d->mode |= GpgME::Signatures;
    }
    if (validate) {
        d->mode |= GpgME::Validate;
    }
}

KeyListJob::~KeyListJob()
{
    jobPrivate()->stopWorker();
}

GpgME::Error KeyListJob::start(const QStringList &patterns, bool secretOnly)
{
    Job::Private *const jd = jobPrivate();
    if (GpgME::Context *context = jd->context.get()) {
        context->addKeyListMode(d->mode);
        if (d->mode & GpgME::Extern) {
            context->setKeyListMode((context->keyListMode() & ~unsigned(GpgME::Local)) | GpgME::Extern);
        }
    }
    std::vector<std::string> utf8Patterns;
    for (const QString &pattern : patterns) {
        utf8Patterns.push_back(pattern.toStdString());
    }
    return jd->run(
        [this, jd, utf8Patterns, secretOnly](GpgME::Context *context) {
            d->result = listKeys(
                context, utf8Patterns, secretOnly, d->keys, [jd] { return jd->isCanceled(); },
                [this, jd](const GpgME::Key &key) { jd->post([this, key] { Q_EMIT nextKey(key); }); });
        },
        [this, jd] {
            if (jd->isCanceled()) {
                d->result = GpgME::KeyListResult(GpgME::Error::fromCode(GPG_ERR_CANCELED));
            }
            Q_EMIT result(d->result, d->keys, auditLogAsHtml(), auditLogError());
        });
}
