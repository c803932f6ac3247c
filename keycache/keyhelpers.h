#pragma once

// Questions the widgets, models, filters and the recipient resolution ask about a key, a user ID
// or a certification. All are free functions without state; the ones that consult the key cache
// (noted below) wait for its first listing and may therefore run a nested event loop.

#include <Vemo/vemo_export.h>

#include <Vemo/engine/keyusage.h>

#include <QString>

#include <gpgme++/key.h>

#include <set>
#include <vector>

namespace Vemo {

enum CertificationRevocability {
    CertificationCanBeRevoked = 0,
    CertificationNotMadeByUser,
    CertificationIsSelfSignature,
    CertificationIsRevocation,
    CertificationIsExpired,
    CertificationIsInvalid,
    CertificationKeyNotOk,
};

// The key IDs of certifiers (status "no public key") that the key cache does not hold; consults
// the cache.
VEMO_EXPORT std::set<QString> getMissingSignerKeyIds(const std::vector<GpgME::UserID> &userIds);
VEMO_EXPORT std::set<QString> getMissingSignerKeyIds(const std::vector<GpgME::Key> &keys);

// Listed from a keyserver only, or unknown to the key cache; consults the cache.
VEMO_EXPORT bool isRemoteKey(const GpgME::Key &key);
// Whether a look-up may wait for the key cache's first listing.
enum class KeyCacheWait {
    Wait,
    // Answers at once: while the cache has not listed, only a key listed from a keyserver counts
    // as remote. For item models, which must not run a nested event loop while a view asks them.
    DoNotWait,
};
VEMO_EXPORT bool isRemoteKey(const GpgME::Key &key, KeyCacheWait wait);

VEMO_EXPORT GpgME::UserID::Validity minimalValidityOfNotRevokedUserIDs(const GpgME::Key &key);
VEMO_EXPORT GpgME::UserID::Validity maximalValidityOfUserIDs(const GpgME::Key &key);
VEMO_EXPORT bool allUserIDsHaveFullValidity(const GpgME::Key &key);

VEMO_EXPORT bool isSelfSignature(const GpgME::UserID::Signature &signature);
// Revoked, of an expired key, or whose newest self-signature is a revocation or has expired.
VEMO_EXPORT bool isRevokedOrExpired(const GpgME::UserID &userId);
VEMO_EXPORT bool isExpired(const GpgME::UserID &userId);

VEMO_EXPORT bool canCreateCertifications(const GpgME::Key &key);
VEMO_EXPORT bool canBeUsedForSecretKeyOperations(const GpgME::Key &key);
VEMO_EXPORT bool canBeCertified(const GpgME::Key &key);
VEMO_EXPORT bool canBeUsedForEncryption(const GpgME::Key &key);
VEMO_EXPORT bool canBeUsedForSigning(const GpgME::Key &key);
// False for the last user ID of a key that is neither revoked nor expired.
VEMO_EXPORT bool canRevokeUserID(const GpgME::UserID &userId);
VEMO_EXPORT bool isSecretKeyStoredInKeyRing(const GpgME::Key &key);

// These consult the key cache.
VEMO_EXPORT bool userHasCertificationKey();
VEMO_EXPORT CertificationRevocability userCanRevokeCertification(const GpgME::UserID::Signature &certification);
VEMO_EXPORT bool userCanRevokeCertifications(const GpgME::UserID &userId);
VEMO_EXPORT bool userIDIsCertifiedByUser(const GpgME::UserID &userId);

VEMO_EXPORT bool userIDBelongsToKey(const GpgME::UserID &userId, const GpgME::Key &key);
VEMO_EXPORT bool userIDsAreEqual(const GpgME::UserID &lhs, const GpgME::UserID &rhs);

VEMO_EXPORT KeyUsage keyUsage(const GpgME::Key &key);
VEMO_EXPORT KeyUsage keyUsage(const GpgME::Subkey &subkey);

} // namespace Vemo
