#pragma once

#include <Vemo/keycache/preferences.h>
#include <Vemo/vemo_export.h>

#include <QDialog>
#include <QString>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {

// Shows the sender's own keys and, for every recipient, the keys that will be used and the
// recipient's encryption preference, and lets the user change both before a message is
// encrypted. The caller reads items(), senderKeys() and preferencesChanged() after acceptance.
class VEMO_EXPORT KeyApprovalDialog : public QDialog
{
    Q_OBJECT
public:
    struct Item
    {
        Item() = default;
        Item(const QString &address, const std::vector<GpgME::Key> &keys,
            EncryptionPreference pref = EncryptionPreferenceUnset)
            : address(address), keys(keys), pref(pref)
        { }
        QString address;
        std::vector<GpgME::Key> keys;
        EncryptionPreference pref = EncryptionPreferenceUnset;
    };

    KeyApprovalDialog(
        const std::vector<Item> &recipients, const std::vector<GpgME::Key> &sender, QWidget *parent = nullptr);
    ~KeyApprovalDialog() override;

    std::vector<Item> items() const;
    std::vector<GpgME::Key> senderKeys() const;
    // True once the user has picked an entry of a preference box, even the current one.
    bool preferencesChanged() const;

private Q_SLOTS:
    void slotPrefsChanged();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
