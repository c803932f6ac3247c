#pragma once

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {
class KeyCache;
}

namespace Vemo::Test {

// For the time it lives, the test holds no key cache, as an application may not: every call that
// looks keys up then builds a cache of its own, lists the engine's keys into it (in a nested event
// loop) and drops it again when the call's statement ends. The test's pointer is emptied and
// taken again, holding the given keys, when the scope ends, also after a failed comparison.
//
//     Vemo::Test::WithoutCache without(m_cache, Vemo::Test::fixtureKeys());
//     QVERIFY(without.noCacheAlive());
class WithoutCache
{
public:
    WithoutCache(std::shared_ptr<KeyCache> &cache, std::vector<GpgME::Key> keysAfterwards);
    ~WithoutCache();
    WithoutCache(const WithoutCache &) = delete;
    WithoutCache &operator=(const WithoutCache &) = delete;

    // False when somebody else kept the cache, so that the test would not show the situation.
    bool noCacheAlive() const;

private:
    std::shared_ptr<KeyCache> &m_cache;
    std::vector<GpgME::Key> m_keysAfterwards;
    std::weak_ptr<KeyCache> m_released;
};

} // namespace Vemo::Test
