#pragma once

#include "vemo_export.h"

#include <QFlags>
#include <QObject>

#include <gpgme++/global.h>
#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <memory>
#include <vector>

namespace Vemo {

class FileSystemWatcher;
class KeyCacheAutoRefreshSuspension;
class KeyGroupConfig;

namespace Tests {
class KeyCacheIndexes;
}

// The process-wide cache of every OpenPGP key and X.509 certificate the engine knows, kept in
// sorted indexes so that look-ups never ask the engine.
//
// The cache lives as long as somebody holds a pointer from instance() or mutableInstance(); the
// next call after the last holder let go builds a new, empty cache. Use it on the GUI thread
// only. Reads that need keys (keys(), secretKeys()) wait for the first listing in a nested
// event loop, so any slot of the application may run meanwhile.
class VEMO_EXPORT KeyCache : public QObject
{
    Q_OBJECT

    struct PrivateTag
    {
        explicit PrivateTag() = default;
    };

public:
    enum KeyUsage {
        AnyUsage = 0,
        SignUsage = 1,
        EncryptUsage = 2,
        CertifyUsage = 3,
        AuthenticationUsage = 4,
    };

    enum Option {
        RecursiveSearch = 1,
        IncludeSubject = 2,
    };
    Q_DECLARE_FLAGS(Options, Option)

    enum ReloadOption {
        // A refresh already running goes on and no new one starts.
        NormalReload = 0,
        // A refresh already running is cancelled and a new one started.
        ForceReload = 1,
    };

    enum Notifications {
        NoNotification = 0,
        Notify = 1,
    };

    class RefreshKeysJob;

    static std::shared_ptr<const KeyCache> instance();
    static std::shared_ptr<KeyCache> mutableInstance();

    // Only mutableInstance() can make the tag.
    explicit KeyCache(PrivateTag);
    ~KeyCache() override;

    KeyCache(const KeyCache &) = delete;
    KeyCache &operator=(const KeyCache &) = delete;

    // Adds keys; a cached key with the fingerprint of an added key is replaced. Keys without a
    // primary fingerprint are left out. Emits keysMayHaveChanged() once, whatever was added.
    void insert(const std::vector<GpgME::Key> &keys);
    void insert(const GpgME::Key &key);
    void remove(const GpgME::Key &key, Notifications notifications);
    void remove(const std::vector<GpgME::Key> &keys, Notifications notifications);
    // Replaces the whole key content.
    void refresh(const std::vector<GpgME::Key> &keys);
    // For applications that supply the keys themselves: replaces the key content, marks the cache
    // as listed (emitting keyListingDone()) and stops automatic refreshing.
    void setKeys(const std::vector<GpgME::Key> &keys);

    // All cached keys by fingerprint; waits for the first listing. The reference follows every
    // later change of the cache: do not keep iterators across a call that may wait.
    const std::vector<GpgME::Key> &keys() const;
    std::vector<GpgME::Key> secretKeys() const;

    bool initialized() const;
    // No key of another protocol than OpenPGP was ever inserted.
    bool pgpOnly() const;

    void setGroupsEnabled(bool enabled);
    void setGroupConfig(const std::shared_ptr<KeyGroupConfig> &config);

    // The interval of the automatic refresh in hours; 0 stops it. Values the timer cannot hold
    // are clamped (0 to 596).
    void setRefreshInterval(int hours);
    int refreshInterval() const;

    // Later listings also fetch key signatures with their notations (the remarks).
    void enableRemarks(bool enable);
    bool remarksEnabled() const;

    // Pauses the timer and the file-system watchers while the returned object is held; every
    // caller shares one suspension.
    static std::shared_ptr<KeyCacheAutoRefreshSuspension> suspendAutoRefresh();

public Q_SLOTS:
    void clear();
    void startKeyListing(GpgME::Protocol proto);
    void startKeyListing();
    // proto has no effect: a refresh always lists both protocols.
    void reload(GpgME::Protocol proto = GpgME::UnknownProtocol, Vemo::KeyCache::ReloadOption option = NormalReload);
    void cancelKeyListing();

Q_SIGNALS:
    void keyListingDone(const GpgME::KeyListResult &result);
    void keysMayHaveChanged();

private:
    class Private;
    std::unique_ptr<Private> d;

    friend class KeyCacheAutoRefreshSuspension;
    friend class Tests::KeyCacheIndexes;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::KeyCache::Options)
