#pragma once

#include <Vemo/vemo_export.h>

#include <QFlags>

#include <memory>

namespace Vemo {

// A set of key capabilities. The flag values are fixed: key-generation parameters and the
// selection widgets take them as they stand.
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
