// The file-system watchers that the application hands to the cache: a change they report starts a
// refresh, and they are off while one runs so that the engine's own writes start no second one.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include <Vemo/engine/filesystemwatcher.h>

using namespace Vemo;

void KeyCache::Private::enableFileSystemWatchers(bool enable)
{
    for (const std::shared_ptr<FileSystemWatcher> &watcher : watchers) {
        watcher->setEnabled(enable);
    }
}

void KeyCache::addFileSystemWatcher(const std::shared_ptr<FileSystemWatcher> &watcher)
{
    if (!watcher) {
        return;
    }
    d->watchers.push_back(watcher);
    // Each report is a new request; reload() drops it while a refresh runs.
    connect(watcher.get(), &FileSystemWatcher::directoryChanged, this, [this] { reload(); });
    connect(watcher.get(), &FileSystemWatcher::fileChanged, this, [this] { reload(); });
    watcher->setEnabled(!d->refreshJob);
}

void KeyCache::enableFileSystemWatcher(bool enable)
{
    d->enableFileSystemWatchers(enable);
}
