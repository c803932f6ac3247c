#pragma once

#include <Vemo/vemo_export.h>

#include <QFlags>

#include <memory>

namespace Vemo {

// A set of key capabilities. The flag values are fixed: key-generation parameters and the
// selection widgets take them as they stand.
//
// Two types are named KeyUsage. This one, Vemo::KeyUsage (flags such as KeyUsage::Encrypt, which
// can be combined), is what KeyParameters::setKeyUsage() and setSubkeyUsage(), Vemo::keyUsage()
// of a key or subkey (<Vemo/keycache/keyhelpers.h>), Formatting::IconProvider and the
// constructors of KeySelectionCombo and UserIDSelectionCombo take. The key cache's look-ups
// KeyCache::findBestByMailBox() and KeyCache::findGroup() take the other one, the enum
// Vemo::KeyCache::KeyUsage of <Vemo/keycache/keycache.h>, one capability at a time:
//
//     cache->findBestByMailBox("alice@example.org", GpgME::OpenPGP, Vemo::KeyCache::EncryptUsage);
//     Vemo::KeySelectionCombo combo(Vemo::KeyUsage::Encrypt);
//
// The key selection dialog and the key requesters take a third kind, the unsigned mask of
// KeySelectionKeyUsage (KeySelectionDialog::UseEncryption and the like).
class VEMO_EXPORT KeyUsage
{
public:
    enum Flag {
        None = 0,
        Certify = 1,
        Sign = 2,
        Encrypt = 4,
        Authenticate = 8,
        Group = 16,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    KeyUsage();
    KeyUsage(Flags flags);
    KeyUsage(const KeyUsage &other);
    KeyUsage(KeyUsage &&other) noexcept;
    KeyUsage &operator=(const KeyUsage &other);
    KeyUsage &operator=(KeyUsage &&other) noexcept;
    ~KeyUsage();

    Flags value() const;
    void setValue(Flags flags);

    bool canCertify() const;
    bool canSign() const;
    bool canEncrypt() const;
    bool canAuthenticate() const;
    bool isGroupKey() const;

    void setCanCertify(bool on);
    void setCanSign(bool on);
    void setCanEncrypt(bool on);
    void setCanAuthenticate(bool on);
    void setIsGroupKey(bool on);

    bool operator==(const KeyUsage &other) const;
    bool operator!=(const KeyUsage &other) const { return !operator==(other); }

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::KeyUsage::Flags)
