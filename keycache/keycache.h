#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/smartcardkeyinfo.h>

#include <QFlags>
#include <QObject>

#include <gpgme++/global.h>
#include <gpgme++/key.h>
#include <gpgme++/keylistresult.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace GpgME {
class DecryptionResult;
class Signature;
class VerificationResult;
} // namespace GpgME

namespace Vemo {

class FileSystemWatcher;
class KeyCacheAutoRefreshSuspension;
class KeyGroupConfig;

namespace Testing {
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
    // One capability that findBestByMailBox() and findGroup() ask of keys. Not the flag set
    // Vemo::KeyUsage of <Vemo/engine/keyusage.h> (Vemo::KeyUsage::Encrypt and the like), which
    // the key parameters, keyUsage() of the key helpers and the selection combo boxes take:
    // inside KeyCache the name KeyUsage means this enum, so write KeyCache::EncryptUsage there.
    //
    // Fixed to int: callers pass usages they read from settings, and a value beyond the named
    // ones must reach the look-ups as a number they refuse, not as undefined behaviour.
    enum KeyUsage : int {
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

    // Look-ups. All answer from the sorted indexes and wait for the first listing (except where
    // noted). Matches by fingerprint, key ID and keygrip are exact and case-sensitive; e-mail
    // addresses compare without regard to case. A returned reference points into the cache (or
    // to a shared null handle on a miss) and is valid until the next change of the cache.
    const GpgME::Key &findByFingerprint(const char *fpr) const;
    const GpgME::Key &findByFingerprint(const std::string &fpr) const;
    // In the given order; an unknown fingerprint is left out (with a debug line). An empty
    // vector returns at once.
    std::vector<GpgME::Key> findByFingerprint(const std::vector<std::string> &fprs) const;
    // A full primary fingerprint or a primary key ID.
    const GpgME::Key &findByKeyIDOrFingerprint(const char *id) const;
    const GpgME::Key &findByKeyIDOrFingerprint(const std::string &id) const;
    // In fingerprint order, each key once.
    std::vector<GpgME::Key> findByKeyIDOrFingerprint(const std::vector<std::string> &ids) const;
    std::vector<GpgME::Key> findByEMailAddress(const char *email) const;
    std::vector<GpgME::Key> findByEMailAddress(const std::string &email) const;
    // UnknownProtocol: any protocol.
    const GpgME::Subkey &findSubkeyByKeyGrip(const char *grip, GpgME::Protocol protocol) const;
    const GpgME::Subkey &findSubkeyByKeyGrip(const std::string &grip, GpgME::Protocol protocol) const;
    std::vector<GpgME::Subkey> findSubkeysByKeyGrip(const char *grip, GpgME::Protocol protocol) const;
    std::vector<GpgME::Subkey> findSubkeysByKeyGrip(const std::string &grip, GpgME::Protocol protocol) const;
    std::vector<GpgME::Subkey> findSubkeysByKeyID(const std::vector<std::string> &ids) const;
    const GpgME::Subkey &findSubkeyByFingerprint(const std::string &fpr) const;
    const GpgME::Subkey &findSubkeyByKeyID(const std::string &id) const;

    // The cached keys of a result's recipients, in fingerprint order.
    std::vector<GpgME::Key> findRecipients(const GpgME::DecryptionResult &result) const;
    // Does not wait when the signature carries its key or nothing to search by.
    GpgME::Key findSigner(const GpgME::Signature &signature) const;
    // One entry per signature, a null key where the signer is not cached.
    std::vector<GpgME::Key> findSigners(const GpgME::VerificationResult &result) const;

    // The usable keys for a mailbox; every rejected key is named in a debug line.
    std::vector<GpgME::Key> findSigningKeysByMailbox(const QString &mb) const;
    std::vector<GpgME::Key> findEncryptionKeysByMailbox(const QString &mb) const;

    // The certificates issued by the given ones, in fingerprint order.
    std::vector<GpgME::Key> findSubjects(const GpgME::Key &key, Options options) const;
    std::vector<GpgME::Key> findSubjects(const std::vector<GpgME::Key> &keys, Options options) const;
    // The chain of issuers above a certificate, from the certificate up towards the root.
    std::vector<GpgME::Key> findIssuers(const GpgME::Key &key, Options options) const;

    // The best key of a protocol and usage for an address ("<...>" and letter case do not
    // matter): good user IDs first, then the higher validity, then the newer usable subkey.
    // usage is a KeyCache::KeyUsage (KeyCache::EncryptUsage), not a Vemo::KeyUsage flag.
    GpgME::Key findBestByMailBox(const char *addr, GpgME::Protocol protocol, KeyUsage usage) const;

    // Key groups are off until the application turns them on: until setGroupsEnabled(true) the
    // cache has no group, and the engine's "group" option is not read. Turned on, the groups are
    // those of the engine's "group" option (gpg.conf, read-only), unless the application also
    // sets a group configuration file of its own: then they are that file's groups instead, and
    // only that file's groups can be edited (insert(), update(), remove(),
    // saveConfigurableGroups()). Set the configuration first: turning groups on reads them at
    // once on a cache that has listed, and a configuration set later counts from the next
    // listing:
    //
    //     const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
    //     cache->setGroupConfig(std::make_shared<Vemo::KeyGroupConfig>(QStringLiteral("myapp-groupsrc")));
    //     cache->setGroupsEnabled(true);
    //     cache->startKeyListing();
    //
    // Without a group configuration the engine's groups serve, and the cache says so once (until
    // a configuration is set again) with a warning on the library's logging category ("group
    // config not set"); the edits then fail.
    void setGroupsEnabled(bool enabled);
    // Used from the next listing on (and at once by the edits); null goes back to the engine's
    // groups.
    void setGroupConfig(const std::shared_ptr<KeyGroupConfig> &config);

    // Key groups: those of the group configuration when one is set, else the engine's "group"
    // option; re-read at the end of every listing. groups() and findGroup() wait for the first
    // listing, the others answer at once.
    KeyGroup group(const QString &id) const;
    std::vector<KeyGroup> groups() const;
    std::vector<KeyGroup> configurableGroups() const;
    // The first group of that name whose keys all fit the protocol (UnknownProtocol: any) and usage
    // (a KeyCache::KeyUsage, as for findBestByMailBox()).
    KeyGroup findGroup(const QString &name, GpgME::Protocol protocol, KeyUsage usage) const;
    // The keys of every group of that name, by fingerprint, each once.
    std::vector<GpgME::Key> getGroupKeys(const QString &name) const;
    // Replaces the list as given; nothing is written.
    void setGroups(const std::vector<KeyGroup> &groups);
    // Application groups only: written to the group configuration first, then announced.
    bool insert(const KeyGroup &group);
    bool update(const KeyGroup &group);
    bool remove(const KeyGroup &group);
    // Makes the application groups equal to the given ones (removes, updates, then adds).
    void saveConfigurableGroups(const std::vector<KeyGroup> &groups);

    // A change reported by a watcher starts a refresh; the watchers are off while one runs.
    void addFileSystemWatcher(const std::shared_ptr<FileSystemWatcher> &watcher);
    void enableFileSystemWatcher(bool enable);

    // The smart cards that hold the secret subkey, as read at the last insert; does not wait.
    std::vector<SmartCardKeyInfo> cardsForSubkey(const GpgME::Subkey &subkey) const;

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
    void groupAdded(const Vemo::KeyGroup &group);
    void groupUpdated(const Vemo::KeyGroup &group);
    void groupRemoved(const Vemo::KeyGroup &group);

private:
    class Private;
    std::unique_ptr<Private> d;

    friend class KeyCacheAutoRefreshSuspension;
    friend class Testing::KeyCacheIndexes;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::KeyCache::Options)
