#pragma once

#include <Vemo/vemo_export.h>

#include <QDialog>

#include <memory>

namespace Vemo {
class KeyParameters;

// "Create OpenPGP Certificate": the user enters a name and an e-mail address, and may protect the
// key with a passphrase, choose the key algorithm, set or remove the expiration date and mark the
// key for shared use in a team. The dialog only collects the settings (keyParameters()); it starts
// no engine work.
//
// Required fields, labels, hints, patterns, the validity rules and the presets come from the group
// "CertificateCreationWizard" of the application's configuration (see
// OpenPGPCertificateCreationConfig, and "PGPKeyType" and "RSAKeySizes" for the algorithms).
// OK accepts only when every field passes its check; otherwise the problems are shown.
//
// Team keys (primary key usage "cert group") are made only by a GnuPG that knows the group usage;
// GnuPG 2.2 (Debian 12's 2.2.40) does not. The dialog asks the installed engine itself, with a
// trial run of gpg that generates nothing, when the option is first shown or checked. Where the
// engine refuses such keys, the option cannot be chosen and its tool tip says why; a team key
// preset with setKeyParameters() stays checked (isTeamKey(), keyParameters()), and OK refuses it
// with that reason and leaves the dialog open until the user unchecks it.
class VEMO_EXPORT OpenPGPCertificateCreationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OpenPGPCertificateCreationDialog(QWidget *parent = nullptr, Qt::WindowFlags f = {});
    ~OpenPGPCertificateCreationDialog() override;

    void setName(const QString &name);
    QString name() const;
    void setEmail(const QString &email);
    QString email() const;
    // Empty labels give the defaults.
    void setNameLabel(const QString &label);
    void setEmailLabel(const QString &label);

    // The text above the fields, as plain text: shown as written, a long word wrapped.
    void setInfoText(const QString &text);

    void setProtectKeyWithPassword(bool protectKey);
    bool protectKeyWithPassword() const;

    // The option for team keys is hidden at first. Shown, it can be checked only where the engine
    // makes team keys (see above).
    void showTeamKeyOption(bool show);
    bool isTeamKey() const;

    // The chosen algorithm ("rsa3072", "curve25519", ...).
    QString algoString() const;

    void setKeyParameters(const KeyParameters &parameters);
    // OpenPGP parameters; the passphrase option is not part of them. Their toString() is the
    // parameter block that QGpgME::openpgp()->keyGenerationJob() takes, and it lets the engine ask
    // for a passphrase: for a key the user chose not to protect (protectKeyWithPassword() false),
    // add "%no-protection" first, or the engine asks anyway (without a display, the job fails):
    //
    //     KeyParameters parameters = dialog->keyParameters();
    //     if (!dialog->protectKeyWithPassword()) {
    //         parameters.setControlStatements({QStringLiteral("%no-protection")});
    //     }
    //     job->start(parameters.toString());
    //
    // The key cache lists the new key at its next listing (KeyCache::reload()).
    KeyParameters keyParameters() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
