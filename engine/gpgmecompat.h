#pragma once

// What the library needs from gpgme++ and 1.18 does not have yet, in one place. Every member
// here answers what the newer gpgme++ member answers; use these instead of guessing per caller.

#include <gpgme++/error.h>
#include <gpgme++/key.h>

#include <algorithm>

namespace Vemo::Compat {

// Error::isError(): a real error, neither "no error" nor a cancellation. Where a cancellation
// must count as a failure too, test err.code() != 0 instead.
inline bool isError(const GpgME::Error &err)
{
    return err.code() != 0 && !err.isCanceled();
}

// Key::hasCertify() and its siblings: some subkey has the capability. Unlike Key::canEncrypt()
// and friends (the engine's "usable right now" flags) they stay true for expired or revoked keys.
inline bool hasCertify(const GpgME::Key &key)
{
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(), [](const GpgME::Subkey &s) { return s.canCertify(); });
}

inline bool hasSign(const GpgME::Key &key)
{
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(), [](const GpgME::Subkey &s) { return s.canSign(); });
}

inline bool hasEncrypt(const GpgME::Key &key)
{
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(), [](const GpgME::Subkey &s) { return s.canEncrypt(); });
}

inline bool hasAuthenticate(const GpgME::Key &key)
{
    const auto subkeys = key.subkeys();
    return std::any_of(subkeys.cbegin(), subkeys.cend(), [](const GpgME::Subkey &s) { return s.canAuthenticate(); });
}

// Subkey::canRenc(): GnuPG 2.2 knows no additional decryption subkeys ("r" capability).
inline bool canRenc(const GpgME::Subkey &)
{
    return false;
}

// Subkey::isGroupOwned(): GnuPG 2.2 has no group-owned keys.
inline bool isGroupOwned(const GpgME::Subkey &)
{
    return false;
}

// Subkey::AlgoKyber: the post-quantum encryption algorithm of GnuPG 2.5.2 and later. 1.18 has no
// enumerator for it; the value is fixed by the OpenPGP algorithm registry.
inline constexpr GpgME::Subkey::PubkeyAlgo AlgoKyber = static_cast<GpgME::Subkey::PubkeyAlgo>(8);

} // namespace Vemo::Compat
