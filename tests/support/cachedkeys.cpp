/*
 * Fills the shared mutable key cache with keys a test picks and returns it, and later empties and
 * drops it.
 */
#include "support/cachedkeys.h"

#include <Vemo/keycache/keycache.h>

std::shared_ptr<Vemo::KeyCache> Vemo::Test::fillKeyCache(const std::vector<GpgME::Key> &keys)
{
    std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    cache->setKeys(keys);
    return cache;
}

void Vemo::Test::emptyKeyCache(std::shared_ptr<KeyCache> &cache)
{
    if (cache) {
        cache->setKeys({});
    }
    cache.reset();
}
