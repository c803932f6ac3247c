#include "support/withoutcache.h"

#include <Vemo/keycache/keycache.h>

namespace Vemo::Test {

WithoutCache::WithoutCache(std::shared_ptr<KeyCache> &cache, std::vector<GpgME::Key> keysAfterwards)
    : m_cache(cache), m_keysAfterwards(std::move(keysAfterwards)), m_released(cache)
{
    if (m_cache) {
        // Emptied first: handles set by the test must not live on in a cache somebody else keeps.
        m_cache->setKeys({});
        m_cache.reset();
    }
}

WithoutCache::~WithoutCache()
{
    m_cache = KeyCache::mutableInstance();
    m_cache->setKeys(m_keysAfterwards);
}

bool WithoutCache::noCacheAlive() const
{
    return m_released.expired();
}

} // namespace Vemo::Test
