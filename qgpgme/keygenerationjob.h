#pragma once

#include <Vemo/qgpgme/job.h>

#include <QByteArray>

#include <gpgme++/keygenerationresult.h>

namespace QGpgME {

// Creates a key from an engine parameter block ("<GnupgKeyParms format=\"internal\">...").
// The block can hold a passphrase: it is never logged and is wiped from memory after use.
class QGPGME_EXPORT KeyGenerationJob : public Job
{
    Q_OBJECT
public:
    ~KeyGenerationJob() override;

    // A start error is returned at once; the job then emits done() only and deletes itself.
    virtual GpgME::Error start(const QString &parameters);

Q_SIGNALS:
    void result(const GpgME::KeyGenerationResult &result, const QByteArray &pubkeyData, const QString &auditLogAsHtml,
        const GpgME::Error &auditLogError);

protected:
    explicit KeyGenerationJob(std::unique_ptr<GpgME::Context> context, QObject *parent = nullptr);
    friend class ProtocolBackend;
};

} // namespace QGpgME
