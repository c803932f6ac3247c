#pragma once

// The process-wide key cache filled with the keys a test chooses, instead of an engine listing.

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {
class KeyCache;
}

namespace Vemo::Test {

// The cache holding exactly keys; it counts as listed, so nothing in it waits for the engine.
std::shared_ptr<KeyCache> fillKeyCache(const std::vector<GpgME::Key> &keys = {});

// Empties the cache and lets go of it (cache becomes null; a null one is fine), so that no key
// handle outlives the arena or listing that made it.
void emptyKeyCache(std::shared_ptr<KeyCache> &cache);

} // namespace Vemo::Test
