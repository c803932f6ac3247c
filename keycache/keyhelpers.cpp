/*
 * Answers questions about keys, user IDs and certifications from the gpgme++ objects alone,
 * without the key cache. The validity helpers fold the user IDs' validities into a minimum or a
 * maximum. The revocation and expiry checks look at the user ID, at its key and at its newest
 * self-signature, which lastSelfSignature picks. The capability checks scan the subkeys or the
 * primary subkey's secret flag, and userIDsAreEqual combines the key fingerprint, the user ID
 * string and the time of the first self-signature.
 */
#include <Vemo/keycache/keyhelpers.h>

#include <Vemo/keycache/keyorder.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gpgmecompat.h>

#include <QByteArray>

#include <algorithm>

using namespace Vemo;

namespace {

// The user ID's newest self-signature by the engine's ordering of certifications; null when it
// has none.
GpgME::UserID::Signature lastSelfSignature(const GpgME::UserID &userId)
{
    std::vector<GpgME::UserID::Signature> selfSignatures;
    for (const GpgME::UserID::Signature &signature : userId.signatures()) {
        if (isSelfSignature(signature)) {
            selfSignatures.push_back(signature);
        }
    }
    if (selfSignatures.empty()) {
        return {};
    }
    // Only the local copy is sorted, with the Signature type's own operator<; the user ID's list
    // stays as it is.
    std::sort(selfSignatures.begin(), selfSignatures.end());
    return selfSignatures.back();
}

} // namespace

GpgME::UserID::Validity Vemo::minimalValidityOfNotRevokedUserIDs(const GpgME::Key &key)
{
    // One above Ultimate, so that "no user ID counted" is recognisable.
    int minimum = GpgME::UserID::Ultimate + 1;
    for (const GpgME::UserID &userId : key.userIDs()) {
        if (!userId.isRevoked()) {
            // Revoked user IDs are ignored: validities Full and Marginal give Marginal.
            minimum = std::min(minimum, static_cast<int>(userId.validity()));
        }
    }
    // A key without user IDs, or with revoked ones only, maps to Unknown.
    return minimum <= GpgME::UserID::Ultimate ? static_cast<GpgME::UserID::Validity>(minimum) : GpgME::UserID::Unknown;
}

GpgME::UserID::Validity Vemo::maximalValidityOfUserIDs(const GpgME::Key &key)
{
    // A key without user IDs yields Unknown.
    int maximum = GpgME::UserID::Unknown;
    for (const GpgME::UserID &userId : key.userIDs()) {
        maximum = std::max(maximum, static_cast<int>(userId.validity()));
    }
    return static_cast<GpgME::UserID::Validity>(maximum);
}

bool Vemo::allUserIDsHaveFullValidity(const GpgME::Key &key)
{
    // Unknown, the answer when no user ID was counted, is below Full, so such a key fails.
    return minimalValidityOfNotRevokedUserIDs(key) >= GpgME::UserID::Full;
}

bool Vemo::isSelfSignature(const GpgME::UserID::Signature &signature)
{
    // A self-signature when the signer key ID equals the key ID of the key owning the user ID; two
    // null IDs also compare equal here.
    return _detail::compareNullFirst(signature.parent().parent().keyID(), signature.signerKeyID()) == 0;
}

bool Vemo::isRevokedOrExpired(const GpgME::UserID &userId)
{
    // A revoked user ID or an expired key answers at once, without scanning the signatures.
    if (userId.isRevoked() || userId.parent().isExpired()) {
        return true;
    }
    const GpgME::UserID::Signature selfSignature = lastSelfSignature(userId);
    // A user ID without any self-signature counts as neither revoked nor expired.
    return !selfSignature.isNull() && (selfSignature.isRevokation() || selfSignature.isExpired());
}

bool Vemo::isExpired(const GpgME::UserID &userId)
{
    if (userId.parent().isExpired()) {
        return true;
    }
    const GpgME::UserID::Signature selfSignature = lastSelfSignature(userId);
    // Like isRevokedOrExpired, but a revocation does not count.
    return !selfSignature.isNull() && selfSignature.isExpired();
}

bool Vemo::canCreateCertifications(const GpgME::Key &key)
{
    // Subkey 0 is the primary key; its secret part must be present.
    return keyHasCertify(key) && key.subkey(0).isSecret();
}

bool Vemo::canBeUsedForSecretKeyOperations(const GpgME::Key &key)
{
    return key.subkey(0).isSecret();
}

bool Vemo::isSecretKeyStoredInKeyRing(const GpgME::Key &key)
{
    const GpgME::Subkey primary = key.subkey(0);
    // A secret primary key held on a card does not count.
    return primary.isSecret() && !primary.isCardKey();
}

bool Vemo::canBeCertified(const GpgME::Key &key)
{
    // Only OpenPGP keys that are not bad; one user ID that is neither revoked nor expired is then
    // enough.
    if (key.protocol() != GpgME::OpenPGP || key.isBad()) {
        return false;
    }
    const auto userIds = key.userIDs();
    return std::any_of(
        userIds.cbegin(), userIds.cend(), [](const GpgME::UserID &userId) { return !isRevokedOrExpired(userId); });
}

bool Vemo::canBeUsedForEncryption(const GpgME::Key &key)
{
    // The key-level check comes first; after that, one usable encryption subkey is enough.
    if (key.isBad()) {
        return false;
    }
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(),
        [](const GpgME::Subkey &subkey) { return subkey.canEncrypt() && !subkey.isBad(); });
}

bool Vemo::canBeUsedForSigning(const GpgME::Key &key)
{
    if (key.isBad()) {
        return false;
    }
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(),
        [](const GpgME::Subkey &subkey) { return subkey.canSign() && !subkey.isBad() && subkey.isSecret(); });
}

bool Vemo::canRevokeUserID(const GpgME::UserID &userId)
{
    // Null user IDs and keys of other protocols are refused.
    if (userId.isNull() || userId.parent().protocol() != GpgME::OpenPGP) {
        return false;
    }
    if (isRevokedOrExpired(userId)) {
        // A user ID that is already revoked or expired can always be revoked, because doing so
        // leaves the count of valid ones unchanged.
        return true;
    }
    const auto userIds = userId.parent().userIDs();
    const auto validUserIds = std::count_if(
        userIds.cbegin(), userIds.cend(), [](const GpgME::UserID &other) { return !isRevokedOrExpired(other); });
    // This user ID is valid here, so the count is at least 1: two valid IDs give true, a single
    // one gives false.
    return validUserIds != 1;
}

bool Vemo::userIDBelongsToKey(const GpgME::UserID &userId, const GpgME::Key &key)
{
    // The fingerprints are compared case-insensitively.
    return qstricmp(userId.parent().primaryFingerprint(), key.primaryFingerprint()) == 0;
}

namespace {

unsigned long firstSelfSignatureTime(const GpgME::UserID &userId)
{
    // The first self-signature in the engine's list order, not the newest; 0 when there is none.
    for (unsigned int i = 0; i < userId.numSignatures(); ++i) {
        const GpgME::UserID::Signature signature = userId.signature(i);
        if (isSelfSignature(signature)) {
            return signature.creationTime();
        }
    }
    return 0;
}

} // namespace

bool Vemo::userIDsAreEqual(const GpgME::UserID &lhs, const GpgME::UserID &rhs)
{
    // The same user ID string created anew on the same key differs by the time of its first
    // self-signature.
    return _detail::compareNullFirst(lhs.parent().primaryFingerprint(), rhs.parent().primaryFingerprint()) == 0
        && _detail::compareNullFirst(lhs.id(), rhs.id()) == 0
        && firstSelfSignatureTime(lhs) == firstSelfSignatureTime(rhs);
}

KeyUsage Vemo::keyUsage(const GpgME::Key &key)
{
    // The capability flags come from the key-level aggregates; the group-key flag comes from the
    // primary subkey alone.
    KeyUsage usage;
    usage.setCanCertify(key.canCertify());
    usage.setCanSign(key.canSign());
    usage.setCanEncrypt(key.canEncrypt());
    usage.setCanAuthenticate(key.canAuthenticate());
    usage.setIsGroupKey(Compat::isGroupOwned(key.subkey(0)));
    return usage;
}

KeyUsage Vemo::keyUsage(const GpgME::Subkey &subkey)
{
    KeyUsage usage;
    usage.setCanCertify(subkey.canCertify());
    usage.setCanSign(subkey.canSign());
    usage.setCanEncrypt(subkey.canEncrypt());
    usage.setCanAuthenticate(subkey.canAuthenticate());
    // The subkey's own flags only.
    usage.setIsGroupKey(Compat::isGroupOwned(subkey));
    return usage;
}
