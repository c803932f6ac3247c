/*
 * Lists keys on a worker. The constructor turns its flags into a key list mode, start applies that
 * mode to the context and hands UTF-8 patterns to listKeys, posting one nextKey signal per key;
 * the finishing step emits result with every collected key, or a cancelled result.
 */
#include <Vemo/qgpgme/keylistjob.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/keylisting_p.h>

#include <gpgme++/context.h>

#include <gpg-error.h>

using namespace QGpgME;

namespace {

class KeyListJobPrivate : public JobPrivate
{
public:
    using JobPrivate::JobPrivate;
    unsigned int mode = 0;
    // Written by the worker, read after it has been joined.
    GpgME::KeyListResult result;
    std::vector<GpgME::Key> keys;
};

} // namespace

KeyListJob::KeyListJob(
    std::unique_ptr<GpgME::Context> context, bool remote, bool includeSigs, bool validate, QObject *parent)
    : Job(*new KeyListJobPrivate(std::move(context)), parent)
{
    auto *const d = jobPrivate<KeyListJobPrivate>(this);
    // Extern or Local is the base mode; Signatures and Validate are added on top.
    d->mode = remote ? GpgME::Extern : GpgME::Local;
    if (includeSigs) {
        d->mode |= GpgME::Signatures;
    }
    if (validate) {
        d->mode |= GpgME::Validate;
    }
}

KeyListJob::~KeyListJob() = default;

GpgME::Error KeyListJob::start(const QStringList &patterns, bool secretOnly)
{
    auto *const d = jobPrivate<KeyListJobPrivate>(this);
    if (GpgME::Context *context = d->context.get()) {
        context->addKeyListMode(d->mode);
        // addKeyListMode only adds bits, so for a remote listing Local is cleared here to leave
        // Extern alone.
        if (d->mode & GpgME::Extern) {
            context->setKeyListMode((context->keyListMode() & ~unsigned(GpgME::Local)) | GpgME::Extern);
        }
    }
    std::vector<std::string> utf8Patterns;
    for (const QString &pattern : patterns) {
        utf8Patterns.push_back(pattern.toStdString());
    }
    return d->run(
        [this, d, utf8Patterns, secretOnly](GpgME::Context *context) {
            d->result = listKeys(
                context, utf8Patterns, secretOnly, d->keys, [d] { return d->isCanceled(); },
                [this, d](const GpgME::Key &key) { d->post([this, key] { Q_EMIT nextKey(key); }); });
        },
        [this, d] {
            if (d->isCanceled()) {
                d->result = GpgME::KeyListResult(GpgME::Error::fromCode(GPG_ERR_CANCELED));
            }
            Q_EMIT result(d->result, d->keys, auditLogAsHtml(), auditLogError());
        });
}
