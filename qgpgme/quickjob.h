#pragma once

#include <Vemo/qgpgme/job.h>

#include <QByteArray>
#include <QDateTime>

#include <gpgme++/key.h>

namespace QGpgME {

// Quick key operations; here: creating an OpenPGP key for a user ID.
class QGPGME_EXPORT QuickJob : public Job
{
    Q_OBJECT
public:
    ~QuickJob() override;

    // Creates a key for uid. An empty algo means the engine's default algorithm; an invalid
    // expires means the engine's default lifetime; flags are GPGME's GPGME_CREATE_* flags.
    // The key's fingerprint is in keyGenerationResult() of Job::context(job) when result()
    // arrives. Unlike the listing jobs, result() follows also after a failed start, with the
    // start error, so a caller that ignores the returned error still gets its answer.
    virtual GpgME::Error startCreate(const QString &uid, const QByteArray &algo = {}, const QDateTime &expires = {},
        const GpgME::Key &key = {}, unsigned int flags = 0);

Q_SIGNALS:
    void result(const GpgME::Error &error, const QString &auditLogAsHtml = {}, const GpgME::Error &auditLogError = {});

protected:
    explicit QuickJob(std::unique_ptr<GpgME::Context> context, QObject *parent = nullptr);
    friend class ProtocolBackend;
};

} // namespace QGpgME
