#pragma once

#include <Vemo/vemo_export.h>

#include <gpgme++/key.h>

namespace Vemo {

// How far a key or user ID is trusted, from 0 (not at all) to 4 (fully).
using TrustLevel = int;

// From the user ID's validity: marginal gives 0 to 2 by its TOFU history (2 without TOFU data),
// full gives 4 when a certifying key in the key cache has ultimate owner trust and 3 otherwise,
// ultimate gives 4, everything else 0. A fully valid user ID needs the key cache: the first one
// waits for its first listing and keeps the cache alive from then on.
VEMO_EXPORT TrustLevel trustLevel(const GpgME::UserID &uid);
// The highest level of the key's user IDs; 0 without user IDs.
VEMO_EXPORT TrustLevel trustLevel(const GpgME::Key &key);

} // namespace Vemo
