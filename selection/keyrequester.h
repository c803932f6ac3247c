#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

class QPushButton;

namespace GpgME {
class KeyListResult;
}

namespace Vemo {

// A one-line form field for keys: the key IDs of the chosen keys (their owners in the tool tip),
// a button that clears the choice and "Change...", which opens the key selection dialog for the
// requester's key usage mask. A choice preset by fingerprints is looked up with key-list jobs of
// the requester's own; the buttons are disabled until that listing has ended.
class VEMO_EXPORT KeyRequester : public QWidget
{
    Q_OBJECT
public:
    explicit KeyRequester(unsigned int allowedKeys, bool multipleKeys = false, QWidget *parent = nullptr);
    explicit KeyRequester(QWidget *parent = nullptr);
    ~KeyRequester() override;

    // Picks the back-ends and replaces the dialog caption and message by the mask's defaults.
    void setAllowedKeys(unsigned int mask);
    unsigned int allowedKeys() const;

    // Programmatic choices; they do not emit changed().
    void setKey(const GpgME::Key &key);
    void setKeys(const std::vector<GpgME::Key> &keys);
    GpgME::Key key() const;
    const std::vector<GpgME::Key> &keys() const;

    void setFingerprint(const QString &fingerprint);
    void setFingerprints(const QStringList &fingerprints);
    QString fingerprint() const;
    QStringList fingerprints() const;

    void setMultipleKeysEnabled(bool enable);
    bool isMultipleKeysEnabled() const;

    void setDialogCaption(const QString &caption);
    void setDialogMessage(const QString &message);
    void setInitialQuery(const QString &query);
    QString initialQuery() const;

    QPushButton *dialogButton();
    QPushButton *eraseButton();

Q_SIGNALS:
    // The user changed the choice (cleared it, or accepted the selection dialog).
    void changed();

protected:
    void updateKeys();
    void startKeyListJob(const QStringList &fingerprints);

private Q_SLOTS:
    void slotNextKey(const GpgME::Key &key);
    void slotKeyListResult(const GpgME::KeyListResult &result);
    void slotDialogButtonClicked();
    void slotEraseButtonClicked();

private:
    class Private;
    std::unique_ptr<Private> d;
};

// A requester for keys that can encrypt. proto: bit 0 OpenPGP, bit 1 S/MIME.
class VEMO_EXPORT EncryptionKeyRequester : public KeyRequester
{
    Q_OBJECT
public:
    EncryptionKeyRequester(bool multipleKeys, unsigned int proto = 3, QWidget *parent = nullptr,
        bool onlyTrusted = true, bool onlyValid = true);
    explicit EncryptionKeyRequester(QWidget *parent = nullptr);
    ~EncryptionKeyRequester() override;

    void setAllowedKeys(unsigned int proto, bool onlyTrusted = true, bool onlyValid = true);
};

// A requester for secret keys that can sign. proto: bit 0 OpenPGP, bit 1 S/MIME.
class VEMO_EXPORT SigningKeyRequester : public KeyRequester
{
    Q_OBJECT
public:
    SigningKeyRequester(bool multipleKeys, unsigned int proto = 3, QWidget *parent = nullptr, bool onlyTrusted = true,
        bool onlyValid = true);
    explicit SigningKeyRequester(QWidget *parent = nullptr);
    ~SigningKeyRequester() override;

    void setAllowedKeys(unsigned int proto, bool onlyTrusted = true, bool onlyValid = true);
};

} // namespace Vemo
