#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/qgpgme/job.h>

#include <QByteArray>
#include <QString>

#include <gpgme++/error.h>
#include <gpgme++/keygenerationresult.h>

#include <memory>

namespace Vemo {

// Creates a standard OpenPGP key pair (RSA 2048 for signing, an RSA 2048 subkey for encryption)
// for one address and name through the OpenPGP back-end's key-generation job, whose signals it
// passes on. It deletes itself after done().
class VEMO_EXPORT DefaultKeyGenerationJob : public QGpgME::Job
{
    Q_OBJECT
public:
    explicit DefaultKeyGenerationJob(QObject *parent = nullptr);
    ~DefaultKeyGenerationJob() override;

    // Once set, the engine never asks: an empty (or null) passphrase leaves the key unprotected.
    void setPassphrase(const QString &passphrase);

    // Starts the generation. Refuses (without starting anything) a passphrase, address or name
    // with a line break (GPG_ERR_INV_VALUE), a passphrase with white space at either end
    // (GPG_ERR_INV_PASSPHRASE: the engine would trim it and protect the key with another
    // passphrase than the one typed), and a missing OpenPGP back-end (GPG_ERR_NOT_SUPPORTED).
    GpgME::Error start(const QString &email, const QString &name);

    bool eventFilter(QObject *watched, QEvent *event) override;

    QString auditLogAsHtml() const override;
    GpgME::Error auditLogError() const override;

public Q_SLOTS:
    void slotCancel() override;

Q_SIGNALS:
    void result(const GpgME::KeyGenerationResult &result, const QByteArray &pubkeyData, const QString &auditLogAsHtml,
        const GpgME::Error &auditLogError);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
