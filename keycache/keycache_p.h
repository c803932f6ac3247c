#pragma once

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/mailboxrank_p.h>
#include <Vemo/keycache/sortedindex_p.h>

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

namespace _detail {

// An index ordered by one string member of its entries, without tie-break.
template<typename T, const char *(T::*Member)() const>
struct ByMember
{
    static const char *sortString(const T &entry) { return (entry.*Member)(); }
    static constexpr bool folded = false;
    static int tieBreak(const T &, const T &) { return 0; }
};

using ByPrimaryFingerprint = ByMember<GpgME::Key, &GpgME::Key::primaryFingerprint>;
using ByKeyID = ByMember<GpgME::Key, &GpgME::Key::keyID>;
using BySubkeyFingerprint = ByMember<GpgME::Subkey, &GpgME::Subkey::fingerprint>;
using BySubkeyKeyID = ByMember<GpgME::Subkey, &GpgME::Subkey::keyID>;
using ByKeygrip = ByMember<GpgME::Subkey, &GpgME::Subkey::keyGrip>;

struct ByChainIDThenFingerprint
{
    static const char *sortString(const GpgME::Key &key) { return key.chainID(); }
    static constexpr bool folded = false;
    static int tieBreak(const GpgME::Key &lhs, const GpgME::Key &rhs)
    {
        return compareNullFirst(lhs.primaryFingerprint(), rhs.primaryFingerprint());
    }
};

using EmailEntry = std::pair<std::string, GpgME::Key>;

struct ByEmail
{
    static const char *sortString(const EmailEntry &entry) { return entry.first.c_str(); }
    static constexpr bool folded = true;
    static int tieBreak(const EmailEntry &, const EmailEntry &) { return 0; }

    // findBestByMailBox ranks the candidates of an address from these.
    using Summary = MailboxRank;
    static MailboxRank summarize(const EmailEntry &entry);
};

} // namespace _detail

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

    // Every index is empty.
    bool indexesEmpty() const;
    // remove() of one key, without signal.
    void removeFromIndexes(const GpgME::Key &key);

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

    _detail::SortedIndex<GpgME::Key, _detail::ByPrimaryFingerprint> keysByFingerprint;
    _detail::SortedIndex<GpgME::Key, _detail::ByKeyID> keysByKeyID;
    _detail::SortedIndex<GpgME::Key, _detail::ByChainIDThenFingerprint> keysByChainID;
    _detail::SortedIndex<_detail::EmailEntry, _detail::ByEmail> keysByEmail;
    _detail::SortedIndex<GpgME::Subkey, _detail::BySubkeyFingerprint> subkeysByFingerprint;
    _detail::SortedIndex<GpgME::Subkey, _detail::BySubkeyKeyID> subkeysByKeyID;
    _detail::SortedIndex<GpgME::Subkey, _detail::ByKeygrip> subkeysByKeygrip;

    bool initialized = false;
    bool pgpOnly = true;
    bool remarksEnabled = false;
    bool groupsEnabled = false;
    bool deliveringListing = false;
    std::shared_ptr<KeyGroupConfig> groupConfig;
    // The re-reads without a group configuration said so already; setGroupConfig() clears it.
    bool missingGroupConfigReported = false;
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

    // True while a listing's keys go into the cache, so during the keysMayHaveChanged() of a
    // listing's end: the groups are read again after that signal, before keyListingDone().
    static bool isDelivering(const KeyCache &cache);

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
// The address under which the cache indexes one user ID; empty when it has none.
std::string keyCacheEmail(const GpgME::UserID &userID);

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
