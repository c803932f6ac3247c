#include <Vemo/qgpgme/keygenerationjob.h>

#include <Vemo/qgpgme/dataprovider.h>
#include <Vemo/qgpgme/job_p.h>

#include <gpgme++/context.h>
#include <gpgme++/data.h>

#include <gpg-error.h>

#include <algorithm>

using namespace QGpgME;

namespace {

class KeyGenerationJobPrivate : public JobPrivate
{
public:
    using JobPrivate::JobPrivate;
    // Written by the worker, read after it has been joined.
    GpgME::KeyGenerationResult result;
    QByteArray pubkeyData;
};

} // namespace

KeyGenerationJob::KeyGenerationJob(std::unique_ptr<GpgME::Context> context, QObject *parent)
    : Job(*new KeyGenerationJobPrivate(std::move(context)), parent)
{ }

KeyGenerationJob::~KeyGenerationJob() = default;

GpgME::Error KeyGenerationJob::start(const QString &parameters)
{
    auto *const d = jobPrivate<KeyGenerationJobPrivate>(this);
    // The block may hold a passphrase: keep one copy only, wiped after use, and never log it.
    auto block = std::make_shared<QByteArray>(parameters.toUtf8());
    return d->run(
        [d, block](GpgME::Context *context) {
            if (context->protocol() == GpgME::CMS) {
                // gpgsm writes the certificate request into the data object.
                QByteArrayDataProvider provider;
                GpgME::Data out(&provider);
                d->result = context->generateKey(block->constData(), out);
                d->pubkeyData = provider.data();
            } else {
                // gpg writes no request: it takes only the null data object here.
                GpgME::Data none {GpgME::Data::null};
                d->result = context->generateKey(block->constData(), none);
            }
            std::fill(block->begin(), block->end(), '\0');
        },
        [this, d] {
            if (d->isCanceled()) {
                d->result = GpgME::KeyGenerationResult(GpgME::Error::fromCode(GPG_ERR_CANCELED));
            }
            Q_EMIT result(d->result, d->pubkeyData, auditLogAsHtml(), auditLogError());
        });
}
