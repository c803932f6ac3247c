/*
 * Decides whether a key has expired or expires within a configured number of days, and for S/MIME
 * certificates optionally does the same for each issuer up the chain. It turns each such case into
 * a translated rich-text warning. checkKey() validates its arguments and hands off to
 * Private::checkExpiryChain(), which walks from the key to issuers found in the key cache. For
 * each certificate, keyExpiration() picks the subkey whose expiry counts, and subkeyExpiration()
 * counts calendar days against the system clock or a test TimeProvider. Warnings are emitted
 * through expiryMessage() as they are found, with text built from the MessageTexts tables, and the
 * Private object remembers warned certificates across calls so that repeats are flagged as not
 * new.
 */
#include <Vemo/filters/expirychecker.h>

#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keydebug.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/enginetext_p.h>

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <set>

using namespace Vemo;

namespace {

// The six endings of one audience's texts, in this order.
struct MessageTexts
{
    // Yesterday/DaysAgo and Tomorrow/InDays are the singular and plural forms of one message,
    // chosen by the day count. The Today texts stand alone and are used only when the count is 0.
    const char *expiredToday;
    const char *expiredYesterday;
    const char *expiredDaysAgo;
    const char *expiresToday;
    const char *expiresTomorrow;
    const char *expiresInDays;
};

// Each group: signing, encryption, another person's key. The texts are complete so that
// translators see each sentence whole.
// clang-format off
constexpr MessageTexts openPgpTexts[3] = {
    {
        "<p>Your OpenPGP signing key</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>Your OpenPGP signing key</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>Your OpenPGP signing key</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>Your OpenPGP signing key</p><p align=center>%1</p><p>expires today.</p>",
        "<p>Your OpenPGP signing key</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>Your OpenPGP signing key</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>Your OpenPGP encryption key</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>Your OpenPGP encryption key</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>Your OpenPGP encryption key</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>Your OpenPGP encryption key</p><p align=center>%1</p><p>expires today.</p>",
        "<p>Your OpenPGP encryption key</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>Your OpenPGP encryption key</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The OpenPGP key for</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The OpenPGP key for</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The OpenPGP key for</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The OpenPGP key for</p><p align=center>%1</p><p>expires today.</p>",
        "<p>The OpenPGP key for</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The OpenPGP key for</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
};

// Unlike the OpenPGP table, the "expires today" texts here place the description at %2. This
// matches smimeExpiryMessage, which passes the day count first in that case.
constexpr MessageTexts smimeTexts[3] = {
    {
        "<p>Your S/MIME signing certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>Your S/MIME signing certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>Your S/MIME signing certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>Your S/MIME signing certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>Your S/MIME signing certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>Your S/MIME signing certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>Your S/MIME encryption certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>Your S/MIME encryption certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>Your S/MIME encryption certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>Your S/MIME encryption certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>Your S/MIME encryption certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>Your S/MIME encryption certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The S/MIME certificate for</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The S/MIME certificate for</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The S/MIME certificate for</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The S/MIME certificate for</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The S/MIME certificate for</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The S/MIME certificate for</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
};

// Chain texts name two certificates: the described end certificate and, in bold, the expiring
// issuer. In the "expired less than a day ago" text these are %1 and %2; in every other text they
// are %2 and %3, with %1 the day count.
constexpr MessageTexts rootTexts[3] = {
    {
        "<p>The root certificate</p><p align=center><b>%2</b></p><p>for your S/MIME signing certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The root certificate</p><p align=center><b>%2</b></p><p>for your S/MIME encryption certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The root certificate</p><p align=center><b>%2</b></p><p>for S/MIME certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The root certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
};

// Same placeholder layout as rootTexts. smimeExpiryMessage picks this table when the expiring
// chain certificate is not a root.
constexpr MessageTexts intermediateTexts[3] = {
    {
        "<p>The intermediate CA certificate</p><p align=center><b>%2</b></p><p>for your S/MIME signing certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME signing certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The intermediate CA certificate</p><p align=center><b>%2</b></p><p>for your S/MIME encryption certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for your S/MIME encryption certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
    {
        "<p>The intermediate CA certificate</p><p align=center><b>%2</b></p><p>for S/MIME certificate</p><p align=center>%1</p><p>expired less than a day ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expired yesterday.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expired %1 days ago.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires today.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires tomorrow.</p>",
        "<p>The intermediate CA certificate</p><p align=center><b>%3</b></p><p>for S/MIME certificate</p><p align=center>%2</p><p>expires in %1 days.</p>",
    },
};
// clang-format on

enum Audience {
    // The values index the three rows of every MessageTexts table, so their order must match the
    // order of the rows.
    Signing = 0,
    Encryption = 1,
    Other = 2,
};

// SigningKey is tested first, so it wins over OwnKey. For example, OwnSigningKey (0x0A) gives
// Signing, OwnEncryptionKey (0x09) gives Encryption, and a plain EncryptionKey (0x01) without
// OwnKey gives Other.
Audience audienceOf(ExpiryChecker::CheckFlags flags)
{
    if (flags & ExpiryChecker::SigningKey) {
        return Signing;
    }
    if (flags & ExpiryChecker::OwnKey) {
        return Encryption;
    }
    return Other;
}

// The engine's times are unsigned 32-bit counts; gpgme hands them on in a signed long, so those
// after 2038 may arrive negative.
std::uint32_t engineTime(qint64 time)
{
    // The cast wraps modulo 2^32, so -1 becomes 4294967295. A time that arrived negative therefore
    // compares later than any time that arrived non-negative.
    return static_cast<std::uint32_t>(time);
}

qint64 expirationSeconds(const GpgME::Subkey &subkey)
{
    const qint64 time = subkey.expirationTime();
    // Only negative values are reinterpreted; non-negative seconds pass through unchanged to the
    // date conversion in subkeyExpiration.
    return time < 0 ? qint64(engineTime(time)) : time;
}

// Key material goes into rich text: escaped, so that "Name <address>" shows whole and nothing in
// a user ID can add markup.
QString escapedText(const char *s)
{
    return QGpgME::fromEngineText(s).toHtmlEscaped();
}

QString escapedLatin1(const char *s)
{
    // Used for key IDs and issuer serial numbers, which are read as Latin-1 instead of going
    // through the engine text conversion used for user IDs.
    return QString::fromLatin1(s).toHtmlEscaped();
}

QString prettyDNOf(const GpgME::Key &key)
{
    const char *id = key.userID(0).id();
    // A null first user ID gives an empty string, so prettyDN is never called with a null pointer.
    return id ? Formatting::prettyDN(id).toHtmlEscaped() : QString();
}

void logExpiry(const char *what, const ExpiryChecker::KeyExpiration &e)
{
    // duration holds days since expiry for Expired and days until it otherwise, so both branches
    // log the same number with opposite wording.
    const auto days = static_cast<qint64>(e.duration.count());
    if (e.status == ExpiryChecker::Expired) {
        qCDebug(vemoLogCategory) << what << e.certificate << "expired" << days << "days ago";
    } else {
        qCDebug(vemoLogCategory) << what << e.certificate << "expires in" << days << "days";
    }
}

QString openPgpExpiryMessage(const ExpiryChecker::KeyExpiration &e, ExpiryChecker::CheckFlags flags)
{
    logExpiry("Key", e);
    const GpgME::Key &key = e.certificate;
    // The description is built once and passed as the description argument to every variant, so
    // the user ID and key ID always appear in the same form.
    const QString description = tvi18nc("<b>User ID of key</b> (Key ID key ID of key in hex notation)",
        "<b>%1</b> (Key ID 0x%2)", escapedText(key.userID(0).id()), escapedLatin1(key.keyID()));
    const MessageTexts &texts = openPgpTexts[audienceOf(flags)];
    const auto days = static_cast<qint64>(e.duration.count());
    // A count of 0 takes the standalone "today" text; otherwise the singular/plural pair is chosen
    // by days. For example, 1 gives "expired yesterday" and 5 gives "expired 5 days ago".
    if (e.status == ExpiryChecker::Expired) {
        return days == 0 ? tvi18n(texts.expiredToday, description)
                         : tvi18np(texts.expiredYesterday, texts.expiredDaysAgo, days, description);
    }
    return days == 0 ? tvi18n(texts.expiresToday, description)
                     : tvi18np(texts.expiresTomorrow, texts.expiresInDays, days, description);
}

QString smimeExpiryMessage(const GpgME::Key &orig, const ExpiryChecker::KeyExpiration &e,
    ExpiryChecker::CheckFlags flags, bool isChainCertificate)
{
    logExpiry("Certificate", e);
    // orig is the key checkKey was asked about. For chain entries it keeps the description on that
    // end certificate while e.certificate is the issuer. A null orig falls back to the certificate
    // itself.
    const GpgME::Key &described = orig.isNull() ? e.certificate : orig;
    const QString description = tvi18nc("<b>User ID of certificate</b> (serial number serial no. of certificate)",
        "<b>%1</b> (serial number %2)", prettyDNOf(described), escapedLatin1(described.issuerSerial()));
    const auto days = static_cast<qint64>(e.duration.count());
    const bool expired = e.status == ExpiryChecker::Expired;
    const Audience audience = audienceOf(flags);

    // The end certificate uses the plain S/MIME table. Issuers use the root or intermediate
    // tables, which also name the issuer.
    if (!isChainCertificate) {
        const MessageTexts &texts = smimeTexts[audience];
        if (expired) {
            return days == 0 ? tvi18n(texts.expiredToday, description)
                             : tvi18np(texts.expiredYesterday, texts.expiredDaysAgo, days, description);
        }
        // The "today" text names the description as %2 only; %1 (the days) stays unused.
        return days == 0 ? tvi18n(texts.expiresToday, days, description)
                         : tvi18np(texts.expiresTomorrow, texts.expiresInDays, days, description);
    }

    const MessageTexts &texts = e.certificate.isRoot() ? rootTexts[audience] : intermediateTexts[audience];
    // Fills the bold slot that names the expiring issuer; it always follows the description in the
    // argument list.
    const QString chainName = prettyDNOf(e.certificate);
    if (expired) {
        return days == 0 ? tvi18n(texts.expiredToday, description, chainName)
                         : tvi18np(texts.expiredYesterday, texts.expiredDaysAgo, days, description, chainName);
    }
    return days == 0 ? tvi18n(texts.expiresToday, days, description, chainName)
                     : tvi18np(texts.expiresTomorrow, texts.expiresInDays, days, description, chainName);
}

} // namespace

TimeProvider::~TimeProvider() = default;

class ExpiryChecker::Private
{
public:
    // settings is a copy that stays fixed for the checker's lifetime; settings() returns it.
    Private(ExpiryChecker *qq, const ExpiryCheckerSettings &s) : q(qq), settings(s) { }

    KeyExpiration subkeyExpiration(const GpgME::Subkey &subkey) const;
    KeyExpiration keyExpiration(const GpgME::Key &key, std::chrono::days threshold, CheckFlags usage) const;
    Result checkExpiryChain(const GpgME::Key &key, CheckFlags flags);

    // Back pointer, used so that checkExpiryChain can emit expiryMessage on the owning checker.
    ExpiryChecker *const q;
    const ExpiryCheckerSettings settings;
    // First-subkey fingerprints of the certificates warned about so far.
    std::set<QByteArray> warned;
    // Empty unless a test sets it, in which case subkeyExpiration reads the system clock and the
    // local time zone.
    std::shared_ptr<TimeProvider> timeProvider;
};

// A subkey with no expiry reports NotNearExpiry with 0 days. Every result names the subkey's
// parent key, so callers see the whole key even when a secondary subkey decided.
ExpiryChecker::KeyExpiration ExpiryChecker::Private::subkeyExpiration(const GpgME::Subkey &subkey) const
{
    if (subkey.neverExpires()) {
        return {subkey.parent(), NotNearExpiry, std::chrono::days {0}};
    }
    const qint64 expiry = expirationSeconds(subkey);
    qint64 now;
    QDate today;
    QDate expiryDate;
    // Now, today and the zone are taken from one source so that they agree with each other.
    if (timeProvider) {
        now = timeProvider->currentTime();
        today = timeProvider->currentDate();
        expiryDate = QDateTime::fromSecsSinceEpoch(expiry, timeProvider->timeZone()).date();
    } else {
        now = QDateTime::currentSecsSinceEpoch();
        today = QDate::currentDate();
        expiryDate = QDateTime::fromSecsSinceEpoch(expiry, Qt::LocalTime).date();
    }
    // Calendar days, so that an expiry later today counts 0 as well as one earlier today.
    if (expiry > now) {
        // Example: an expiry two calendar days ahead at 08:00, checked at 22:00, gives 2 even
        // though fewer than 36 hours remain.
        return {subkey.parent(), ExpiresSoon, std::chrono::days {today.daysTo(expiryDate)}};
    }
    // An expiry equal to now already counts as Expired. Example: a key that expired late yesterday
    // and is checked just after midnight gives 1, which selects the "yesterday" text, although
    // less than an hour has passed.
    return {subkey.parent(), Expired, std::chrono::days {expiryDate.daysTo(today)}};
}

ExpiryChecker::KeyExpiration ExpiryChecker::Private::keyExpiration(
    const GpgME::Key &key, std::chrono::days threshold, CheckFlags usage) const
{
    GpgME::Subkey chosen;
    bool found = false;
    // With usage bits, the candidates are subkeys that are not revoked, invalid or disabled. Among
    // them, the latest expiry wins, compared as unsigned engine times.
    if (usage & UsageMask) {
        const unsigned int count = key.numSubkeys();
        for (unsigned int i = 0; i < count; ++i) {
            const GpgME::Subkey subkey = key.subkey(i);
            if (subkey.isRevoked() || subkey.isInvalid() || subkey.isDisabled()) {
                continue;
            }
            // A subkey must offer every requested usage, not just one. For example,
            // EncryptionKey|SigningKey keeps only subkeys that can both encrypt and sign.
            if (((usage & EncryptionKey) && !subkey.canEncrypt()) || ((usage & SigningKey) && !subkey.canSign())
                || ((usage & CertificationKey) && !subkey.canCertify())) {
                continue;
            }
            if (subkey.neverExpires()) {
                // A usable subkey that never expires leaves the primary key's expiry to decide.
                chosen = key.subkey(0);
                found = true;
                break;
            }
            // Example: usable subkeys expiring at engine times 100 and 300 leave the one at 300
            // chosen, whichever is seen first.
            if (!found || engineTime(subkey.expirationTime()) > engineTime(chosen.expirationTime())) {
                chosen = subkey;
                found = true;
            }
        }
    } else if (key.numSubkeys() > 0) {
        // Without usage bits, as for issuers in a chain, the primary subkey decides.
        chosen = key.subkey(0);
        found = true;
    }
    // No usable subkey, or an empty primary subkey, gives NoSuitableSubkey with 0 days;
    // checkExpiryChain then stops walking the chain.
    if (!found || chosen.isNull()) {
        return {key, NoSuitableSubkey, std::chrono::days {0}};
    }
    KeyExpiration e = subkeyExpiration(chosen);
    // Example: with a 14-day threshold, 20 days left turns ExpiresSoon into NotNearExpiry but
    // keeps duration 20, while 14 days left stays ExpiresSoon. Expired is never downgraded.
    if (e.status == ExpiresSoon && e.duration > threshold) {
        e.status = NotNearExpiry;
    }
    return e;
}

ExpiryChecker::Result ExpiryChecker::Private::checkExpiryChain(const GpgME::Key &key, CheckFlags flags)
{
    // Enough for any real chain; a longer one is a loop the fingerprints did not catch.
    constexpr int maximumChainLength = 100;

    // expiration starts as NotNearExpiry for the key and is overwritten at position 0;
    // chainExpiration collects issuers only.
    Result result {flags, {key, NotNearExpiry, std::chrono::days {0}}, {}};
    // OwnKey selects both the threshold for the key itself and which pair of ExpiryInformation
    // values the signal carries.
    const bool own = flags & OwnKey;
    const ExpiryInformation expiredInfo = own ? OwnKeyExpired : OtherKeyExpired;
    const ExpiryInformation nearInfo = own ? OwnKeyNearExpiry : OtherKeyNearExpiry;
    // Primary fingerprints of every certificate reached, so an issuer that is already on the path
    // ends the walk.
    std::vector<QByteArray> visited;

    GpgME::Key certificate = key;
    for (int position = 0;; ++position) {
        visited.emplace_back(certificate.primaryFingerprint());
        // Warnings are remembered by first-subkey fingerprint. isNew is read before the insert
        // below, so the first warning for a certificate reports true and later ones report false.
        const QByteArray warnedId(certificate.subkey(0).fingerprint());
        const bool isNew = warned.find(warnedId) == warned.end();

        std::chrono::days threshold;
        CheckFlags usage;
        // Only the key itself uses the caller's usage bits and the own or other threshold. Issuers
        // keep usage empty (QFlags starts at 0), so each is judged by its primary subkey against
        // the root or chain threshold.
        if (position == 0) {
            threshold = own ? settings.ownKeyThreshold() : settings.otherKeyThreshold();
            usage = flags & UsageMask;
        } else {
            threshold = certificate.isRoot() ? settings.rootCertThreshold() : settings.chainCertThreshold();
        }

        const KeyExpiration e = keyExpiration(certificate, threshold, usage);
        if (position == 0) {
            result.expiration = e;
        } else if (e.status != NotNearExpiry) {
            result.chainExpiration.push_back(e);
        }

        // Each hit is emitted at once, in chain order, before checkKey returns.
        if (e.status == ExpiresSoon || e.status == Expired) {
            const QString message = certificate.protocol() == GpgME::OpenPGP
                ? openPgpExpiryMessage(e, flags)
                : smimeExpiryMessage(key, e, flags, position > 0);
            warned.insert(warnedId);
            Q_EMIT q->expiryMessage(certificate, message, e.status == Expired ? expiredInfo : nearInfo, isNew);
        } else if (e.status == NoSuitableSubkey) {
            // A certificate without a usable subkey stops the walk; when it is an issuer, its
            // entry was already recorded above.
            break;
        }

        // Only CMS certificates have their issuer chains walked. A root ends the walk because it
        // is its own issuer.
        if (!(flags & CheckChain) || certificate.isRoot() || certificate.protocol() != GpgME::CMS) {
            break;
        }
        // With a limit of 100, at most positions 0 to 99 are checked.
        if (position + 1 >= maximumChainLength) {
            break;
        }
        const std::vector<GpgME::Key> issuers = KeyCache::instance()->findIssuers(certificate, {});
        if (issuers.empty()) {
            break;
        }
        // When several issuers are returned, only the first is followed.
        const GpgME::Key &issuer = issuers.front();
        const QByteArray issuerFingerprint(issuer.primaryFingerprint());
        // Ends loops in the chain that never reach a root.
        if (std::find(visited.cbegin(), visited.cend(), issuerFingerprint) != visited.cend()) {
            break;
        }
        certificate = issuer;
    }
    return result;
}

// Private receives this pointer so that it can emit signals on the checker.
ExpiryChecker::ExpiryChecker(const ExpiryCheckerSettings &settings, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, settings))
{ }

ExpiryChecker::~ExpiryChecker() = default;

ExpiryCheckerSettings ExpiryChecker::settings() const
{
    return d->settings;
}

// checkKey is const, yet the warned set in d still changes, because constness does not reach
// through the pointer.
ExpiryChecker::Result ExpiryChecker::checkKey(const GpgME::Key &key, CheckFlags flags) const
{
    // Neither validation failure emits a signal or touches the warned set.
    if (key.isNull()) {
        qCWarning(vemoLogCategory) << "checkKey"
                                   << "called with null key";
        return {flags, {key, InvalidKey, std::chrono::days {0}}, {}};
    }
    // Without a usage bit there is no way to pick a subkey; for example, flags of
    // OwnKey|CheckChain alone are rejected.
    if (!(flags & UsageMask)) {
        qCWarning(vemoLogCategory) << "checkKey"
                                   << "called with invalid flags:" << flags;
        return {flags, {key, InvalidCheckFlags, std::chrono::days {0}}, {}};
    }
    return d->checkExpiryChain(key, flags);
}

void ExpiryChecker::setTimeProviderForTest(const std::shared_ptr<TimeProvider> &provider)
{
    // Takes effect on the next check; the set of warned certificates is kept.
    d->timeProvider = provider;
}
