// Short state words and sentences: owner trust, validity, kind, usage, origin and trust signatures.

#include <Vemo/filters/formatting.h>

#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QRegularExpression>
#include <QStringList>

using namespace Vemo;

namespace {

// Owner trust and user-ID validity share their numbers.
QString trustWord(int value)
{
    switch (value) {
    case GpgME::Key::Unknown:
        return tvi18nc("unknown trust level", "unknown");
    case GpgME::Key::Undefined:
        return tvi18nc("undefined trust", "undefined");
    case GpgME::Key::Never:
        return tvi18n("untrusted");
    case GpgME::Key::Marginal:
        return tvi18nc("marginal trust", "marginal");
    case GpgME::Key::Full:
        return tvi18nc("full trust", "full");
    case GpgME::Key::Ultimate:
        return tvi18nc("ultimate trust", "ultimate");
    default:
        // Values outside the listed levels give an empty string.
        return {};
    }
}

QString signerKeyState(const GpgME::UserID::Signature &signature, KeyCacheWait wait)
{
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    // Without waiting, an uninitialised cache is treated as not holding the signer, and no lookup
    // is made.
    if (wait == KeyCacheWait::DoNotWait && !cache->initialized()) {
        return tvi18n("no public key");
    }
    // A copy: the reference points into the cache, which dies with this function when the
    // application holds none.
    const GpgME::Key signer = cache->findByKeyIDOrFingerprint(signature.signerKeyID());
    if (signer.isNull()) {
        return tvi18n("no public key");
    }
    // The states are checked in this order, so a signer that is both disabled and revoked reads
    // "key disabled".
    if (signer.isDisabled()) {
        return tvi18n("key disabled");
    }
    if (signer.isRevoked()) {
        return tvi18n("key revoked");
    }
    if (signer.isExpired()) {
        return tvi18n("key expired");
    }
    // A signer that is found and usable falls through to this literal.
    return QStringLiteral("unknown");
}

} // namespace

QString Formatting::ownerTrustShort(GpgME::Key::OwnerTrust trust)
{
    return trustWord(trust);
}

QString Formatting::ownerTrustShort(const GpgME::Key &key)
{
    return ownerTrustShort(key.ownerTrust());
}

QString Formatting::validityShort(const GpgME::Subkey &subkey)
{
    // The first matching state wins: disabled, then revoked, expired and invalid.
    if (subkey.isDisabled()) {
        return tvi18n("disabled");
    }
    if (subkey.isRevoked()) {
        return tvi18n("revoked");
    }
    if (subkey.isExpired()) {
        return tvi18n("expired");
    }
    if (subkey.isInvalid()) {
        return tvi18n("invalid");
    }
    return tvi18nc("as in 'this subkey is ok'", "OK");
}

QString Formatting::validityShort(const GpgME::UserID &userID)
{
    // Revoked and invalid take precedence over the validity level, which trustWord renders and
    // which may be empty for unlisted values.
    if (userID.isRevoked()) {
        return tvi18n("revoked");
    }
    if (userID.isInvalid()) {
        return tvi18n("invalid");
    }
    return trustWord(userID.validity());
}

QString Formatting::validityShort(const GpgME::UserID::Signature &signature)
{
    // Passing Wait means a key-cache lookup is always made for signatures without a public key.
    return validityShort(signature, KeyCacheWait::Wait);
}

QString Formatting::validityShort(const GpgME::UserID::Signature &signature, KeyCacheWait wait)
{
    switch (signature.status()) {
    case GpgME::UserID::Signature::NoError:
        if (!signature.isInvalid()) {
            const unsigned int certClass = signature.certClass();
            // OpenPGP signature classes 0x10 to 0x13 are user-ID certifications, and 0x30 revokes
            // one. Any other class is shown by number, for example "class 31" for 0x1F.
            if (certClass >= 0x10 && certClass <= 0x13) {
                return tvi18n("valid");
            }
            if (certClass == 0x30) {
                return tvi18n("revoked");
            }
            return tvi18n("class %1", certClass);
        }
        return tvi18n("invalid");
    case GpgME::UserID::Signature::SigExpired:
        return tvi18n("expired");
    case GpgME::UserID::Signature::KeyExpired:
        return tvi18n("certificate expired");
    case GpgME::UserID::Signature::BadSignature:
        return tvi18nc("fake/invalid signature", "bad");
    case GpgME::UserID::Signature::NoPublicKey:
        // Only a missing public key triggers a key-cache lookup of the signer.
        return signerKeyState(signature, wait);
    case GpgME::UserID::Signature::GeneralError:
        return tvi18n("invalid");
    }
    return {};
}

QString Formatting::validity(const GpgME::UserID &userID)
{
    switch (userID.validity()) {
    case GpgME::UserID::Never:
        return tvi18n("This certificate should not be used.");
    case GpgME::UserID::Marginal:
        return tvi18n("The trust model indicates marginally that the certificate belongs to this recipient.");
    case GpgME::UserID::Full:
        return tvi18n("The certificate belongs to this recipient.");
    case GpgME::UserID::Ultimate:
        return tvi18n("The certificate is marked as your own.");
    // Unknown, Undefined and any other value share the fallback sentence.
    default:
        return tvi18n("There is no indication that this certificate belongs to this recipient.");
    }
}

QString Formatting::type(const GpgME::Key &key)
{
    return displayName(key.protocol());
}

QString Formatting::type(const GpgME::Subkey &subkey)
{
    return QString::fromUtf8(subkey.publicKeyAlgorithmAsString());
}

// Every group gets the same word; the group itself is not inspected.
QString Formatting::type(const KeyGroup &)
{
    return tvi18nc("a group of keys/certificates", "Group");
}

QString Formatting::usageString(const GpgME::Subkey &subkey)
{
    QStringList usages;
    if (subkey.canCertify()) {
        usages << tvi18n("Certify");
    }
    if (subkey.canSign()) {
        usages << tvi18n("Sign");
    }
    if (subkey.canEncrypt()) {
        usages << tvi18n("Encrypt");
    }
    if (subkey.canAuthenticate()) {
        usages << tvi18n("Authenticate");
    }
    // The additional decryption subkey capability is queried through the compatibility layer
    // rather than on the subkey directly.
    if (Compat::canRenc(subkey)) {
        usages << tvi18nc("Means 'Additional Decryption Subkey'; Don't try translating that, though.", "ADSK");
    }
    return usages.join(QStringLiteral(", "));
}

QString Formatting::origin(int origin)
{
    switch (origin) {
    case GpgME::Key::OriginKS:
        return tvi18n("Keyserver");
    case GpgME::Key::OriginDane:
        return QStringLiteral("DANE");
    case GpgME::Key::OriginWKD:
        return QStringLiteral("WKD");
    case GpgME::Key::OriginURL:
        return QStringLiteral("URL");
    case GpgME::Key::OriginFile:
        return tvi18n("File import");
    case GpgME::Key::OriginSelf:
        return tvi18n("Generated");
    // Origins not listed here give an empty string.
    default:
        return {};
    }
}

QString Formatting::trustSignatureDomain(const GpgME::UserID::Signature &signature)
{
    // gpg writes a domain limit as the regular expression "<[^>]+[@.]example\.org>$".
    const QString prefix = QStringLiteral("<[^>]+[@.]");
    const QString suffix = QStringLiteral(">$");

    // A scope that does not match the gpg domain form is returned unchanged.
    QString scope = QString::fromUtf8(signature.trustScope());
    if (scope.startsWith(prefix) && scope.endsWith(suffix)) {
        // The 10-character prefix and 2-character suffix are cut off. "<[^>]+[@.]example\.org>$"
        // leaves "example\.org".
        scope = scope.mid(prefix.size(), scope.size() - prefix.size() - suffix.size());
        // Compiled only for a domain: few certifications have one.
        scope.replace(QRegularExpression(QStringLiteral("\\\\([^0-9A-Za-z])")), QStringLiteral("\\1"));
    }
    return scope;
}

QString Formatting::trustSignature(const GpgME::UserID::Signature &signature)
{
    // Only complete and partial trust signatures yield a sentence; every other trust value gives
    // an empty string.
    switch (signature.trustValue()) {
    case GpgME::TrustSignatureTrust::Complete:
        return tvi18nc("Certifies this key as fully trusted introducer for 'domain name'.",
            "Certifies this key as fully trusted introducer for '%1'.", trustSignatureDomain(signature));
    case GpgME::TrustSignatureTrust::Partial:
        return tvi18nc("Certifies this key as partially trusted introducer for 'domain name'.",
            "Certifies this key as partially trusted introducer for '%1'.", trustSignatureDomain(signature));
    default:
        return {};
    }
}
