#include <Vemo/qgpgme/listallkeysjob.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/keylisting_p.h>

#include <gpgme++/context.h>

#include <gpg-error.h>

using namespace QGpgME;

namespace {

class ListAllKeysJobPrivate : public JobPrivate
{
public:
    using JobPrivate::JobPrivate;
    bool includeSigs = false;
    bool validate = false;
    unsigned int options = 0;
    // Written by the worker, read after it has been joined.
    GpgME::KeyListResult result;
    std::vector<GpgME::Key> keys;
};

} // namespace

ListAllKeysJob::ListAllKeysJob(
    std::unique_ptr<GpgME::Context> context, bool includeSigs, bool validate, QObject *parent)
    : Job(*new ListAllKeysJobPrivate(std::move(context)), parent)
{
    auto *const d = jobPrivate<ListAllKeysJobPrivate>(this);
    d->includeSigs = includeSigs;
    d->validate = validate;
}

ListAllKeysJob::~ListAllKeysJob() = default;

void ListAllKeysJob::setOptions(unsigned int options)
{
    jobPrivate<ListAllKeysJobPrivate>(this)->options = options;
}

unsigned int ListAllKeysJob::options() const
{
    return jobPrivate<ListAllKeysJobPrivate>(this)->options;
}

GpgME::Error ListAllKeysJob::start(bool mergeKeys)
{
    auto *const d = jobPrivate<ListAllKeysJobPrivate>(this);
    if (GpgME::Context *context = d->context.get()) {
        // Keygrips and secret status are not in the default mode; modes added through
        // context() before start are kept.
        unsigned int mode = context->keyListMode() | GpgME::Local | GpgME::WithKeygrip | GpgME::WithSecret;
        if (d->validate) {
            mode |= GpgME::Validate;
        }
        if (d->includeSigs) {
            mode |= GpgME::Signatures;
        }
        context->setKeyListMode(mode);
    }
    return d->run(
        [d, mergeKeys](GpgME::Context *context) {
            const auto canceled = [d] { return d->isCanceled(); };
            d->result = listKeys(context, {}, false, d->keys, canceled);
            sortByFingerprint(d->keys);
            if (!mergeKeys && !d->result.error() && !canceled()) {
                // The secret keys once more as entries of their own, after the public ones.
                std::vector<GpgME::Key> secret;
                d->result.mergeWith(listKeys(context, {}, true, secret, canceled));
                sortByFingerprint(secret);
                d->keys.insert(d->keys.end(), secret.begin(), secret.end());
            }
        },
        [this, d] {
            // A cancel answers with the cancel error and no keys, also when it came too late
            // to stop the engine: the listing may be incomplete.
            if (d->isCanceled() || d->result.error().isCanceled()) {
                d->result = GpgME::KeyListResult(GpgME::Error::fromCode(GPG_ERR_CANCELED));
                d->keys.clear();
            }
            Q_EMIT result(d->result, d->keys);
        });
}
