#pragma once

#include <Vemo/keycache/keycache.h>

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <gpgme++/error.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vemo {

class KeyCache::Private
{
public:
    explicit Private(KeyCache *owner);
    ~Private();

    // Waits in a nested event loop until the refresh that is running (or that this starts)
    // ends, however it ends: with keyListingDone(), or cancelled.
    void ensureCachePopulated() const;
    void refreshJobDone(const GpgME::KeyListResult &result);
    void restartTimer();
    void enableFileSystemWatchers(bool enable);
    void cancelRefresh();
    // Behind findSigningKeysByMailbox (sign) and findEncryptionKeysByMailbox.
    std::vector<GpgME::Key> find_mailbox(const QString &mb, bool sign) const;

    // Key groups (keycache_groups.cpp). updateGroupCache() is the re-read at the end of a listing.
    void updateGroupCache();
    void readGroupsFromGpgConf();
    void readGroupsFromGroupsConfig();
    KeyGroup writeGroupToGroupsConfig(const KeyGroup &group);
    bool removeGroupFromGroupsConfig(const KeyGroup &group);
    bool insert(const KeyGroup &group);
    bool update(const KeyGroup &group);
    bool remove(const KeyGroup &group);

    // Smart-card locations (keycache_cards.cpp): rebuilt from all keys given to an insert.
    void rebuildCardInfo(const std::vector<GpgME::Key> &keys);

    KeyCache *const owner;
    QPointer<RefreshKeysJob> refreshJob;
    std::vector<std::shared_ptr<FileSystemWatcher>> watchers;
    QTimer autoRefreshTimer;
    int refreshIntervalHours = 1;

    std::vector<GpgME::Key> keysByFingerprint;
    std::vector<GpgME::Key> keysByKeyID;
    std::vector<GpgME::Key> keysByChainID;
    std::vector<std::pair<std::string, GpgME::Key>> keysByEmail;
    std::vector<GpgME::Subkey> subkeysByFingerprint;
    std::vector<GpgME::Subkey> subkeysByKeyID;
    std::vector<GpgME::Subkey> subkeysByKeygrip;

    bool initialized = false;
    bool pgpOnly = true;
    bool remarksEnabled = false;
    bool groupsEnabled = false;
    std::shared_ptr<KeyGroupConfig> groupConfig;
    std::vector<KeyGroup> keyGroups;
    QHash<QByteArray, std::vector<SmartCardKeyInfo>> cardInfo;
};

// One refresh of the cache: lists OpenPGP and then CMS, replaces the cache's keys once and
// reports done(), or canceled() after cancel(). Deletes itself later in every case.
class KeyCache::RefreshKeysJob : public QObject
{
    Q_OBJECT
public:
    RefreshKeysJob(KeyCache *cache, QObject *parent = nullptr);
    ~RefreshKeysJob() override;

    void start();
    void cancel();

Q_SIGNALS:
    void done(const GpgME::KeyListResult &result);
    void canceled();

private:
    class Private;
    std::unique_ptr<Private> d;
};

// The e-mail addresses of a key as the cache indexes them: one per user ID that has one,
// sorted and without duplicates, both compared without regard to case.
VEMO_TESTS_EXPORT std::vector<std::string> keyCacheEmails(const GpgME::Key &key);

namespace Testing {

// Read access to the indexes for tests.
class VEMO_TESTS_EXPORT KeyCacheIndexes
{
public:
    explicit KeyCacheIndexes(const KeyCache &cache);

    const std::vector<GpgME::Key> &keysByFingerprint() const;
    const std::vector<GpgME::Key> &keysByKeyID() const;
    const std::vector<GpgME::Key> &keysByChainID() const;
    const std::vector<std::pair<std::string, GpgME::Key>> &keysByEmail() const;
    const std::vector<GpgME::Subkey> &subkeysByFingerprint() const;
    const std::vector<GpgME::Subkey> &subkeysByKeyID() const;
    const std::vector<GpgME::Subkey> &subkeysByKeygrip() const;
    bool refreshRunning() const;
    // The timer's interval in milliseconds and whether it runs.
    int timerInterval() const;
    bool timerActive() const;

private:
    const KeyCache::Private *d;
};

} // namespace Testing
} // namespace Vemo
