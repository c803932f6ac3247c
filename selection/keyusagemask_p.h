#pragma once

// Private to the key selection widgets and the resolver; not installed.

#include <gpgme++/key.h>

namespace Vemo::Selection {

// Whether a subkey with the capability can do the work now: one that is neither expired, revoked
// nor disabled, and not invalid when judgeInvalid (the flag means something only after a
// validating listing). The engine refuses a key without such a subkey ("Unusable public key"),
// however good the key itself is.
bool hasUsableSubkey(const GpgME::Key &key, bool (GpgME::Subkey::*capability)() const, bool judgeInvalid);

} // namespace Vemo::Selection
