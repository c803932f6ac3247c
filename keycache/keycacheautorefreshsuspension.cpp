/*
 * Turns off the key cache's automatic refreshes for as long as the object lives. The constructor
 * turns the watchers off, saves the refresh interval and sets it to zero, then cancels any running
 * listing. The destructor brings back the watchers and the saved interval, but only if the cache
 * still exists.
 */
#include <Vemo/keycache/keycacheautorefreshsuspension.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include <Vemo/engine/vemo_debug_p.h>

using namespace Vemo;

class KeyCacheAutoRefreshSuspension::Private
{
public:
    // Only a weak pointer: a suspension must not keep the cache alive.
    std::weak_ptr<KeyCache> cache;
    int savedRefreshInterval = 0;
};

KeyCacheAutoRefreshSuspension::KeyCacheAutoRefreshSuspension() : d(std::make_unique<Private>())
{
    qCDebug(vemoLogCategory) << "KeyCacheAutoRefreshSuspension";
    const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    cache->d->enableFileSystemWatchers(false);
    d->savedRefreshInterval = cache->refreshInterval();
    cache->setRefreshInterval(0);
    // The cancel comes after the watchers are off, so no report from them can start a new refresh
    // in between.
    cache->cancelKeyListing();
    d->cache = cache;
}

KeyCacheAutoRefreshSuspension::~KeyCacheAutoRefreshSuspension()
{
    qCDebug(vemoLogCategory) << "~KeyCacheAutoRefreshSuspension";
    if (const std::shared_ptr<KeyCache> cache = d->cache.lock()) {
        cache->d->enableFileSystemWatchers(true);
        cache->setRefreshInterval(d->savedRefreshInterval);
    }
}
