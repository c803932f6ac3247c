#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/filters/expirycheckersettings.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QDate>
#include <QFlags>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <gpgme++/key.h>

#include <chrono>
#include <memory>
#include <vector>

namespace Vemo {

// The clock of the expiry checker. Tests hand the checker one of their own
// (ExpiryChecker::setTimeProviderForTest); the library itself only calls it. An implementation
// must agree with itself: currentDate() is the date of currentTime() in timeZone(), or the day
// counts go wrong.
class VEMO_EXPORT TimeProvider
{
public:
    virtual ~TimeProvider();
    // Now, in seconds since 1970-01-01 UTC.
    virtual qint64 currentTime() const = 0;
    // Today.
    virtual QDate currentDate() const = 0;
    // The zone in which expiry times become dates.
    virtual QTimeZone timeZone() const = 0;
};

// Tells whether a key or certificate about to be used has expired or expires soon, for an S/MIME
// certificate optionally also each certificate of its issuer chain (taken from the key cache).
// Every key found expired or expiring soon is announced through expiryMessage() with a
// ready-to-show, translated rich text. Each checker remembers the certificates it has warned about.
class VEMO_EXPORT ExpiryChecker : public QObject
{
    Q_OBJECT

public:
    enum CheckFlag {
        EncryptionKey = 0x01,
        SigningKey = 0x02,
        CertificationKey = 0x04,
        OwnKey = 0x08,
        OwnEncryptionKey = OwnKey | EncryptionKey,
        OwnSigningKey = OwnKey | SigningKey,
        CheckChain = 0x10,
        UsageMask = EncryptionKey | SigningKey | CertificationKey,
    };
    Q_DECLARE_FLAGS(CheckFlags, CheckFlag)
    Q_FLAG(CheckFlags)

    enum ExpirationStatus {
        NotNearExpiry = 0,
        ExpiresSoon = 1,
        Expired = 2,
        NoSuitableSubkey = 3,
        InvalidKey = 4,
        InvalidCheckFlags = 5,
    };
    Q_ENUM(ExpirationStatus)

    enum ExpiryInformation {
        OwnKeyExpired = 0,
        OwnKeyNearExpiry = 1,
        OtherKeyExpired = 2,
        OtherKeyNearExpiry = 3,
    };
    Q_ENUM(ExpiryInformation)

    struct KeyExpiration
    {
        GpgME::Key certificate;
        ExpirationStatus status = NotNearExpiry;
        // Days until the expiry date (ExpiresSoon, and an ExpiresSoon beyond the threshold that
        // became NotNearExpiry), days since it (Expired), else 0.
        std::chrono::days duration {0};
    };

    struct Result
    {
        CheckFlags checkFlags;
        KeyExpiration expiration;
        // The issuers, nearest first, whose status is not NotNearExpiry.
        std::vector<KeyExpiration> chainExpiration;
    };

    explicit ExpiryChecker(const ExpiryCheckerSettings &settings, QObject *parent = nullptr);
    ~ExpiryChecker() override;

    ExpiryCheckerSettings settings() const;

    // flags must hold at least one usage bit (UsageMask). Emits expiryMessage() for the key and for
    // every checked issuer that expired or expires soon, in chain order, before it returns. With
    // CheckChain it may wait for the key cache's first listing.
    Result checkKey(const GpgME::Key &key, CheckFlags flags) const;

    // Takes now, today and the time zone from provider; an empty pointer brings back the system
    // clock and the local time zone.
    void setTimeProviderForTest(const std::shared_ptr<TimeProvider> &provider);

Q_SIGNALS:
    // msg is rich text; isNewMessage is false when this checker warned about key before.
    void expiryMessage(
        const GpgME::Key &key, QString msg, Vemo::ExpiryChecker::ExpiryInformation info, bool isNewMessage) const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::ExpiryChecker::CheckFlags)
