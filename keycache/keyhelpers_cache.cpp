// The predicates that ask the key cache. Each holds the cache for the duration
// of its call; the look-ups wait for the cache's first listing.

#include <Vemo/keycache/keyhelpers.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyorder.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/qgpgme/enginetext_p.h>

#include <QDebug>

using namespace Vemo;

namespace {

// The Extern key-list mode alone: listed from a keyserver only.
constexpr unsigned int externListMode = 0x2;

// Both callers only log and carry on, so a user ID without signatures gives false.
void warnSignaturesNotAvailable(const char *function, const GpgME::UserID &userId)
{
    qCWarning(vemoLogCategory) << function << "- Error: Signatures of user ID"
                               << QGpgME::fromEngineText(userId.id() ? userId.id() : "") << "not available";
}

} // namespace

std::set<QString> Vemo::getMissingSignerKeyIds(const std::vector<GpgME::UserID> &userIds)
{
    std::set<QString> missing;
    const auto cache = KeyCache::instance();
    for (const GpgME::UserID &userId : userIds) {
        // Bad user IDs are skipped.
        if (userId.isBad()) {
            continue;
        }
        for (const GpgME::UserID::Signature &signature : userId.signatures()) {
            // Only certifications whose status says the signer's public key was missing.
            if (signature.status() != GpgME::UserID::Signature::NoPublicKey) {
                continue;
            }
            const char *signer = signature.signerKeyID();
            // A certification without signer ID names nobody to fetch.
            if (signer && *signer && cache->findByKeyIDOrFingerprint(signer).isNull()) {
                // The set removes duplicates: a signer certifying several user IDs appears once.
                missing.insert(QString::fromLatin1(signer));
            }
        }
    }
    return missing;
}

std::set<QString> Vemo::getMissingSignerKeyIds(const std::vector<GpgME::Key> &keys)
{
    std::set<QString> missing;
    for (const GpgME::Key &key : keys) {
        if (!key.isBad()) {
            // merge moves the nodes of the temporary set; signers shared by several keys are kept
            // once.
            missing.merge(getMissingSignerKeyIds(key.userIDs()));
        }
    }
    return missing;
}

bool Vemo::isRemoteKey(const GpgME::Key &key)
{
    // The list mode must equal Extern exactly; a key with further mode bits falls through to the
    // cache look-up.
    if (key.keyListMode() == externListMode) {
        return true;
    }
    // Not found in the cache means remote; this look-up waits for the first listing.
    return KeyCache::instance()->findByFingerprint(key.primaryFingerprint()).isNull();
}

bool Vemo::isRemoteKey(const GpgME::Key &key, KeyCacheWait wait)
{
    if (wait == KeyCacheWait::Wait) {
        return isRemoteKey(key);
    }
    if (key.keyListMode() == externListMode) {
        return true;
    }
    const auto cache = KeyCache::instance();
    // Before the cache has listed, the answer is false: a locally listed key then counts as local.
    return cache->initialized() && cache->findByFingerprint(key.primaryFingerprint()).isNull();
}

bool Vemo::userHasCertificationKey()
{
    // Any OpenPGP secret key that can certify and has its secret primary key is enough.
    const auto secretKeys = KeyCache::instance()->secretKeys();
    return std::any_of(secretKeys.cbegin(), secretKeys.cend(), [](const GpgME::Key &key) {
        return key.protocol() == GpgME::OpenPGP && keyHasCertify(key) && key.subkey(0).isSecret();
    });
}

CertificationRevocability Vemo::userCanRevokeCertification(const GpgME::UserID::Signature &certification)
{
    const GpgME::Key signer = KeyCache::instance()->findByKeyIDOrFingerprint(certification.signerKeyID());
    // The checks run in this order and the first match wins; a signer without a secret part is not
    // the user's.
    if (!signer.hasSecret()) {
        return CertificationNotMadeByUser;
    }
    // An expired self-signature by the user's own key reports CertificationIsSelfSignature, not
    // CertificationIsExpired.
    if (_detail::compareNullFirst(certification.parent().parent().keyID(), certification.signerKeyID()) == 0) {
        return CertificationIsSelfSignature;
    }
    if (certification.isRevokation()) {
        return CertificationIsRevocation;
    }
    if (certification.isExpired()) {
        return CertificationIsExpired;
    }
    if (certification.isInvalid()) {
        return CertificationIsInvalid;
    }
    // The signer key must still be able to certify with its secret primary key.
    if (!keyHasCertify(signer) || !signer.subkey(0).isSecret()) {
        return CertificationKeyNotOk;
    }
    return CertificationCanBeRevoked;
}

bool Vemo::userCanRevokeCertifications(const GpgME::UserID &userId)
{
    if (userId.numSignatures() == 0) {
        warnSignaturesNotAvailable("userCanRevokeCertifications", userId);
    }
    // One revocable certification is enough.
    const auto signatures = userId.signatures();
    return std::any_of(signatures.cbegin(), signatures.cend(), [](const GpgME::UserID::Signature &signature) {
        return userCanRevokeCertification(signature) == CertificationCanBeRevoked;
    });
}

bool Vemo::userIDIsCertifiedByUser(const GpgME::UserID &userId)
{
    if (userId.parent().protocol() != GpgME::OpenPGP) {
        qCWarning(vemoLogCategory) << "userIDIsCertifiedByUser"
                                   << "not called with OpenPGP key";
        return false;
    }
    if (userId.numSignatures() == 0) {
        warnSignaturesNotAvailable("userIDIsCertifiedByUser", userId);
    }
    const auto cache = KeyCache::instance();
    for (unsigned int i = 0; i < userId.numSignatures(); ++i) {
        const GpgME::UserID::Signature signature = userId.signature(i);
        // Exportable certifications of the classes 0x10 to 0x13 only.
        if (signature.status() != GpgME::UserID::Signature::NoError || signature.isBad() || !signature.isExportable()
            || (signature.certClass() & ~0x3u) != 0x10) {
            continue;
        }
        // A certification counts only when its signer key has ultimate owner trust.
        if (cache->findByKeyIDOrFingerprint(signature.signerKeyID()).ownerTrust() == GpgME::Key::Ultimate) {
            return true;
        }
    }
    return false;
}
