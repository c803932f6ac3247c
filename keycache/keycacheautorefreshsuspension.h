#pragma once

#include <Vemo/vemo_export.h>

#include <memory>

namespace Vemo {

// While alive, the key cache's refresh timer is stopped and its file-system watchers are off;
// at the end both come back (the timer with its full interval) without starting a refresh.
// Get it from KeyCache::suspendAutoRefresh().
class VEMO_EXPORT KeyCacheAutoRefreshSuspension
{
public:
    ~KeyCacheAutoRefreshSuspension();
    KeyCacheAutoRefreshSuspension(const KeyCacheAutoRefreshSuspension &) = delete;
    KeyCacheAutoRefreshSuspension &operator=(const KeyCacheAutoRefreshSuspension &) = delete;

private:
    KeyCacheAutoRefreshSuspension();
    friend class KeyCache;

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
