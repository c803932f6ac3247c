/*
 * Caches the engine's keys in seven sorted indexes (keys by fingerprint, key ID, chain ID and
 * address; subkeys by fingerprint, key ID and keygrip), which every insert and remove keeps in
 * step. reload() hands the listing to a RefreshKeysJob. The job starts a list-all-keys job for
 * OpenPGP and one for CMS, merges their keys and results, refreshes the cache and reports done.
 * refreshJobDone() then marks the cache initialized and emits keyListingDone(), and readers such
 * as keys() wait for that first listing in a nested event loop. A repeating timer reloads at the
 * configured interval, and the cache itself is a weak singleton.
 */
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include <Vemo/keycache/keycacheautorefreshsuspension.h>
#include <Vemo/keycache/keyorder.h>

#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/qgpgme/dn.h>
#include <Vemo/qgpgme/job.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocol.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <gpgme++/context.h>

#include <gpg-error.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

using namespace Vemo;

namespace {

// One hour in timer milliseconds; restartTimer() multiplies the interval in hours by it.
constexpr int millisecondsPerHour = 3600000;
// The largest hour count whose milliseconds still fit in an int: 2147483647 / 3600000 = 596, and
// 596 hours give 2145600000 ms.
constexpr int maxRefreshIntervalHours = std::numeric_limits<int>::max() / millisecondsPerHour;

using _detail::compareNullFirst;
using _detail::EmailEntry;

using _detail::lessByFingerprint;

// Two null fingerprints count as equal, and a null against a string counts as different. Two
// strings compare without regard to case.
bool sameFingerprintIgnoringCase(const char *lhs, const char *rhs)
{
    if (!lhs || !rhs) {
        return !lhs && !rhs;
    }
    return qstricmp(lhs, rhs) == 0;
}

} // namespace

// The one address a user ID is indexed under. It is the addr-spec if there is one. Otherwise it is
// the email with one pair of surrounding angle brackets dropped ("<x>" gives "x", "<>" gives an
// empty string). Failing that, it is the trimmed EMAIL attribute of the user ID read as a
// distinguished name. It is empty when all of these fail, and callers skip empty results.
std::string Vemo::keyCacheEmail(const GpgME::UserID &uid)
{
    std::string address = uid.addrSpec();
    if (!address.empty()) {
        return address;
    }
    if (const char *email = uid.email(); email && *email) {
        const size_t length = std::strlen(email);
        if (length >= 2 && email[0] == '<' && email[length - 1] == '>') {
            return std::string(email + 1, length - 2);
        }
        return std::string(email);
    }
    if (const char *id = uid.id(); id && *id) {
        return QGpgME::DN(id)[QStringLiteral("EMAIL")].trimmed().toStdString();
    }
    return {};
}

// Each address of the key appears once: empty results are skipped, then a case-blind sort brings
// spellings that differ only in case together, and std::unique keeps one of each run. std::sort is
// not stable, so which spelling survives is not fixed.
std::vector<std::string> Vemo::keyCacheEmails(const GpgME::Key &key)
{
    std::vector<std::string> emails;
    const auto uids = key.userIDs();
    emails.reserve(uids.size());
    for (const GpgME::UserID &uid : uids) {
        std::string email = keyCacheEmail(uid);
        if (!email.empty()) {
            emails.push_back(std::move(email));
        }
    }
    const auto less
        = [](const std::string &lhs, const std::string &rhs) { return qstricmp(lhs.c_str(), rhs.c_str()) < 0; };
    std::sort(emails.begin(), emails.end(), less);
    emails.erase(
        std::unique(emails.begin(), emails.end(),
            [](const std::string &lhs, const std::string &rhs) { return qstricmp(lhs.c_str(), rhs.c_str()) == 0; }),
        emails.end());
    return emails;
}

// ---------------------------------------------------------------------------------------------

KeyCache::Private::Private(KeyCache *owner) : owner(owner) { }

KeyCache::Private::~Private()
{
    // The job must neither reach the cache that goes nor keep running for it.
    if (refreshJob) {
        // Disconnecting first keeps the canceled() signal that cancel() emits from reaching the
        // lambdas that reload() connected.
        QObject::disconnect(refreshJob.data(), nullptr, owner, nullptr);
        refreshJob->cancel();
    }
}

// Returns at once after the first listing. Otherwise reload() starts a refresh, or leaves the
// running one alone. A nested loop then runs until keyListingDone(), or until that job is
// cancelled or deleted, so the first call of a reader such as keys() can block.
void KeyCache::Private::ensureCachePopulated() const
{
    if (initialized) {
        return;
    }
    owner->reload();
    QEventLoop loop;
    QObject::connect(owner, &KeyCache::keyListingDone, &loop, &QEventLoop::quit);
    // A cancelled refresh emits no keyListingDone(); the wait ends with it all the same instead
    // of waiting for a refresh that may never come.
    if (RefreshKeysJob *job = refreshJob.data()) {
        QObject::connect(job, &RefreshKeysJob::canceled, &loop, &QEventLoop::quit);
        QObject::connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    }
    // With the GLib event dispatcher a loop nested inside the delivery of a posted event (a queued
    // slot, a zero-delay single shot) delivers no further posted events, and the refresh reports
    // through posted events. Timers still fire at every depth, so one flushes them while we wait.
    QTimer flush;
    QObject::connect(&flush, &QTimer::timeout, &loop, [] { QCoreApplication::sendPostedEvents(); });
    // Every 5 ms the timer delivers posted events by hand; the timer and the loop both end when
    // the function returns.
    flush.start(5);
    qCDebug(vemoLogCategory) << "Waiting for keycache.";
    loop.exec();
    qCDebug(vemoLogCategory) << "Keycache available.";
}

// Runs for the job's done() signal and turns the watchers that reload() switched off back on.
void KeyCache::Private::refreshJobDone(const GpgME::KeyListResult &result)
{
    refreshJob.clear();
    enableFileSystemWatchers(true);
    // The first listing ran without signatures, because startKeyListing() adds them only once the
    // cache is initialized. With remarks on, a second listing is queued; by the time it runs,
    // initialized is true and the listing includes signatures and notations.
    if (!initialized && remarksEnabled) {
        KeyCache *const cache = owner;
        QMetaObject::invokeMethod(
            cache,
            [cache] {
                qCDebug(vemoLogCategory) << "Reloading keycache with remarks enabled";
                cache->reload();
            },
            Qt::QueuedConnection);
    }
    // Set before the group update and the signal, so handlers of keyListingDone() see an
    // initialized cache.
    initialized = true;
    updateGroupCache();
    Q_EMIT owner->keyListingDone(result);
}

void KeyCache::Private::restartTimer()
{
    autoRefreshTimer.stop();
    // Stopping first restarts the countdown at every call. The interval is hours times 3600000, so
    // 24 hours give 86400000 ms; 0 leaves the timer stopped, which turns automatic reloads off.
    const int interval = refreshIntervalHours * millisecondsPerHour;
    autoRefreshTimer.setInterval(interval);
    if (interval != 0) {
        autoRefreshTimer.start();
    }
}

void KeyCache::Private::cancelRefresh()
{
    if (refreshJob) {
        refreshJob->cancel();
    }
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<KeyCache> KeyCache::mutableInstance()
{
    // The cache lives only while someone holds a shared pointer. Once all holders let go, the next
    // call builds a new, uninitialized cache.
    static std::weak_ptr<KeyCache> self;
    if (std::shared_ptr<KeyCache> cache = self.lock()) {
        return cache;
    }
    auto cache = std::make_shared<KeyCache>(PrivateTag {});
    self = cache;
    return cache;
}

std::shared_ptr<const KeyCache> KeyCache::instance()
{
    return mutableInstance();
}

KeyCache::KeyCache(PrivateTag) : QObject(), d(std::make_unique<Private>(this))
{
    QGpgME::registerMetaTypes();
    d->autoRefreshTimer.setSingleShot(false);
    // Each timeout of the repeating timer reloads; restartTimer() starts the timer only for a
    // non-zero interval.
    connect(&d->autoRefreshTimer, &QTimer::timeout, this, [this] { reload(); });
    d->restartTimer();
}

KeyCache::~KeyCache() = default;

void KeyCache::insert(const GpgME::Key &key)
{
    insert(std::vector<GpgME::Key> {key});
}

void KeyCache::insert(const std::vector<GpgME::Key> &keys)
{
    std::vector<GpgME::Key> added;
    added.reserve(keys.size());
    // Keys without a primary fingerprint are left out of the indexes.
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(added), [](const GpgME::Key &key) {
        const char *fpr = key.primaryFingerprint();
        return fpr && *fpr;
    });

    // Drop what the cache holds for the new keys first, in two ways: the cached version found by
    // fingerprint (the new handle may lack subkeys, key IDs or addresses that the cached one
    // has), and whatever the new handle itself reaches (entries that an earlier remove() through
    // an older handle left behind).
    if (!d->indexesEmpty()) {
        for (const GpgME::Key &key : added) {
            // The matches are copied out before erasing, because removeFromIndexes() erases from
            // this very index and would shift the range under the loop.
            const auto [first, last] = d->keysByFingerprint.equalRange(key.primaryFingerprint());
            const std::vector<GpgME::Key> cached(
                d->keysByFingerprint.entries().begin() + first, d->keysByFingerprint.entries().begin() + last);
            for (const GpgME::Key &old : cached) {
                d->removeFromIndexes(old);
            }
            d->removeFromIndexes(key);
        }
    }

    // Each index gets a batch of its own, built from the fingerprint-sorted keys; sorted() orders
    // the batch for that index and merge() adds it.
    auto byFingerprint = decltype(d->keysByFingerprint)::sorted(std::move(added));
    const std::vector<GpgME::Key> &sortedKeys = byFingerprint.entries();
    std::vector<EmailEntry> emails;
    std::vector<GpgME::Key> byChainID;
    byChainID.reserve(sortedKeys.size());
    std::vector<GpgME::Subkey> subkeys;
    subkeys.reserve(sortedKeys.size() * 2);
    bool onlyOpenPGP = true;
    for (const GpgME::Key &key : sortedKeys) {
        for (std::string &email : keyCacheEmails(key)) {
            emails.emplace_back(std::move(email), key);
        }
        // Only keys that are not roots go into the chain ID index.
        if (!key.isRoot()) {
            byChainID.push_back(key);
        }
        for (const GpgME::Subkey &subkey : key.subkeys()) {
            // Only subkeys for which Compat::canRenc() is false are indexed.
            if (!Compat::canRenc(subkey)) {
                subkeys.push_back(subkey);
            }
        }
        // Stays true only while every added key is OpenPGP.
        onlyOpenPGP = onlyOpenPGP && key.protocol() == GpgME::OpenPGP;
    }
    // These are copies, because each subkey index sorts and keeps a vector of its own; subkeys
    // itself is moved into the last index.
    std::vector<GpgME::Key> byKeyID = sortedKeys;
    std::vector<GpgME::Subkey> subkeysByKeyID = subkeys;
    std::vector<GpgME::Subkey> subkeysByKeygrip = subkeys;

    d->keysByFingerprint.merge(std::move(byFingerprint));
    d->keysByEmail.merge(decltype(d->keysByEmail)::sorted(std::move(emails)));
    d->keysByChainID.merge(decltype(d->keysByChainID)::sorted(std::move(byChainID)));
    d->keysByKeyID.merge(decltype(d->keysByKeyID)::sorted(std::move(byKeyID)));
    d->subkeysByKeyID.merge(decltype(d->subkeysByKeyID)::sorted(std::move(subkeysByKeyID)));
    d->subkeysByKeygrip.merge(decltype(d->subkeysByKeygrip)::sorted(std::move(subkeysByKeygrip)));
    d->subkeysByFingerprint.merge(decltype(d->subkeysByFingerprint)::sorted(std::move(subkeys)));

    // pgpOnly is only ever cleared here; clear() and later OpenPGP-only inserts leave it false.
    if (!onlyOpenPGP) {
        d->pgpOnly = false;
    }
    d->rebuildCardInfo(keys);

    // Emitted once per insert call, even when no key had a fingerprint.
    Q_EMIT keysMayHaveChanged();
}

bool KeyCache::Private::indexesEmpty() const
{
    // Lets the first insert into an empty cache skip the removal pass.
    return keysByFingerprint.empty() && keysByKeyID.empty() && keysByChainID.empty() && keysByEmail.empty()
        && subkeysByFingerprint.empty() && subkeysByKeyID.empty() && subkeysByKeygrip.empty();
}

void KeyCache::Private::removeFromIndexes(const GpgME::Key &key)
{
    // Finds entries through the key's own data. It removes every entry with its fingerprint; in
    // the other indexes it removes only the entries under its key IDs, addresses and subkey values
    // whose key or parent has that fingerprint. Other keys that share a key ID or an address stay.
    const char *fpr = key.primaryFingerprint();
    if (key.isNull() || !fpr) {
        return;
    }
    // The predicate accepts everything, so every entry equal to fpr goes.
    keysByFingerprint.eraseEqual(fpr, [](const GpgME::Key &) { return true; });
    const auto sameKey
        = [fpr](const GpgME::Key &other) { return compareNullFirst(other.primaryFingerprint(), fpr) == 0; };
    if (const char *keyID = key.keyID()) {
        keysByKeyID.eraseEqual(keyID, sameKey);
    }
    // Also under the null chain ID of OpenPGP keys: skipping those left an entry behind at every
    // remove, and one more at every insert of a key already cached.
    keysByChainID.eraseEqualTo(key);
    // Addresses are recomputed from this handle, so an entry filed under an address the handle no
    // longer carries is not found here; insert() covers that by also removing through the cached
    // version.
    for (const std::string &email : keyCacheEmails(key)) {
        keysByEmail.eraseEqual(email.c_str(), [fpr](const EmailEntry &entry) {
            return sameFingerprintIgnoringCase(entry.second.primaryFingerprint(), fpr);
        });
    }
    const auto sameParent = [fpr](const GpgME::Subkey &subkey) {
        return sameFingerprintIgnoringCase(subkey.parent().primaryFingerprint(), fpr);
    };
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        if (const char *subkeyFpr = subkey.fingerprint()) {
            subkeysByFingerprint.eraseEqual(subkeyFpr, sameParent);
        }
        if (const char *keyID = subkey.keyID()) {
            subkeysByKeyID.eraseEqual(keyID, sameParent);
        }
        if (const char *grip = subkey.keyGrip()) {
            subkeysByKeygrip.eraseEqual(grip, sameParent);
        }
    }
}

void KeyCache::remove(const GpgME::Key &key, Notifications notifications)
{
    if (key.isNull() || !key.primaryFingerprint()) {
        return;
    }
    // A copy: the argument may be an entry of an index (a look-up's result), which the first
    // erase moves, and the other indexes would then be searched with another key.
    const GpgME::Key removed = key;
    d->removeFromIndexes(removed);
    // Only Notify emits keysMayHaveChanged().
    if (notifications == Notify) {
        Q_EMIT keysMayHaveChanged();
    }
}

void KeyCache::remove(const std::vector<GpgME::Key> &keys, Notifications notifications)
{
    // An empty list emits nothing.
    if (keys.empty()) {
        return;
    }
    // A copy: the argument may be keys(), which the erasing changes under the loop.
    const std::vector<GpgME::Key> removed = keys;
    for (const GpgME::Key &key : removed) {
        d->removeFromIndexes(key);
    }
    if (notifications == Notify) {
        Q_EMIT keysMayHaveChanged();
    }
}

void KeyCache::clear()
{
    // Empties the seven indexes without a signal; initialized, pgpOnly and the refresh state stay
    // as they are.
    d->keysByFingerprint.clear();
    d->keysByKeyID.clear();
    d->keysByChainID.clear();
    d->keysByEmail.clear();
    d->subkeysByFingerprint.clear();
    d->subkeysByKeyID.clear();
    d->subkeysByKeygrip.clear();
}

void KeyCache::refresh(const std::vector<GpgME::Key> &keys)
{
    // A copy: the argument may be keys(), which clear() empties.
    const std::vector<GpgME::Key> content = keys;
    clear();
    // insert() emits the single keysMayHaveChanged() of the refresh.
    insert(content);
}

void KeyCache::setKeys(const std::vector<GpgME::Key> &keys)
{
    const std::vector<GpgME::Key> content = keys;
    // Sets fixed content. Automatic reloads stop, and setting refreshIntervalHours to 0 keeps
    // later reloads from starting the timer again. Any running refresh is cancelled, and its
    // canceled() signal clears refreshJob through the lambda set in reload(). Then the keys go in,
    // the cache counts as initialized, and keyListingDone() with an empty result wakes any reader
    // waiting in ensureCachePopulated().
    d->refreshIntervalHours = 0;
    d->autoRefreshTimer.stop();
    d->autoRefreshTimer.setInterval(0);
    d->cancelRefresh();
    clear();
    insert(content);
    d->initialized = true;
    Q_EMIT keyListingDone(GpgME::KeyListResult());
}

const std::vector<GpgME::Key> &KeyCache::keys() const
{
    // May block until the first listing. The vector returned changes with every later insert,
    // remove or refresh.
    d->ensureCachePopulated();
    return d->keysByFingerprint.entries();
}

std::vector<GpgME::Key> KeyCache::secretKeys() const
{
    d->ensureCachePopulated();
    std::vector<GpgME::Key> result;
    // Copies the keys that have a secret part, in fingerprint order.
    std::copy_if(d->keysByFingerprint.entries().begin(), d->keysByFingerprint.entries().end(),
        std::back_inserter(result), [](const GpgME::Key &key) { return key.hasSecret(); });
    return result;
}

bool KeyCache::initialized() const
{
    return d->initialized;
}

bool KeyCache::pgpOnly() const
{
    return d->pgpOnly;
}

void KeyCache::setGroupsEnabled(bool enabled)
{
    d->groupsEnabled = enabled;
    // Before the first listing there is nothing to group; refreshJobDone() updates the groups at
    // that point.
    if (d->initialized) {
        d->updateGroupCache();
    }
}

void KeyCache::setGroupConfig(const std::shared_ptr<KeyGroupConfig> &config)
{
    // Only a configuration actually set ends the silence: clearing none again reports nothing new.
    if (config) {
        d->missingGroupConfigReported = false;
    }
    d->groupConfig = config;
}

void KeyCache::setRefreshInterval(int hours)
{
    // Out-of-range values are clamped with a warning: 1000 becomes 596, and -5 becomes 0.
    if (hours > maxRefreshIntervalHours || hours < 0) {
        const int clamped = std::clamp(hours, 0, maxRefreshIntervalHours);
        qCWarning(vemoLogCategory) << "setRefreshInterval" << hours << "hours is out of range; using" << clamped;
        hours = clamped;
    }
    d->refreshIntervalHours = hours;
    d->restartTimer();
}

int KeyCache::refreshInterval() const
{
    return d->refreshIntervalHours;
}

void KeyCache::enableRemarks(bool enable)
{
    const bool wasEnabled = d->remarksEnabled;
    d->remarksEnabled = enable;
    // Reloads only on a switch from off to on, for an initialized cache with no refresh running;
    // before the first listing, refreshJobDone() queues that reload instead.
    if (!wasEnabled && enable && d->initialized && !d->refreshJob) {
        qCDebug(vemoLogCategory) << "Reloading keycache with remarks enabled";
        reload();
    }
}

bool KeyCache::remarksEnabled() const
{
    return d->remarksEnabled;
}

void KeyCache::startKeyListing(GpgME::Protocol proto)
{
    reload(proto);
}

void KeyCache::startKeyListing()
{
    reload();
}

void KeyCache::reload(GpgME::Protocol proto, ReloadOption option)
{
    // Both protocols are always listed, whatever proto says.
    Q_UNUSED(proto)
    qCDebug(vemoLogCategory) << this << "reload"
                             << "option:" << static_cast<int>(option);
    // Without ForceReload the running refresh wins and this call does nothing.
    if (d->refreshJob && option != ForceReload) {
        qCDebug(vemoLogCategory) << this << "reload"
                                 << "- refresh already running";
        return;
    }
    if (d->refreshJob) {
        // The old job is cut off before it is cancelled, so its signals can neither clear
        // refreshJob nor reach refreshJobDone() once refreshJob holds the new job.
        disconnect(d->refreshJob.data(), nullptr, this, nullptr);
        d->refreshJob->cancel();
        d->refreshJob.clear();
    }
    // A reload restarts the auto-refresh countdown; file system watchers stay off until
    // refreshJobDone().
    d->restartTimer();
    d->enableFileSystemWatchers(false);

    // The job has no parent: it deletes itself with deleteLater() in doStart(), jobDone(),
    // updateKeyCache() or emitDone(), and the QPointer refreshJob becomes null then.
    auto *job = new RefreshKeysJob(this, nullptr);
    d->refreshJob = job;
    connect(job, &RefreshKeysJob::done, this, [this](const GpgME::KeyListResult &result) {
        qCDebug(vemoLogCategory) << d->refreshJob.data() << "RefreshKeysJob::done";
        d->refreshJobDone(result);
    });
    connect(job, &RefreshKeysJob::canceled, this, [this] {
        qCDebug(vemoLogCategory) << d->refreshJob.data() << "RefreshKeysJob::canceled";
        // A cancelled refresh only clears the pointer; neither refreshJobDone() nor
        // keyListingDone() follows.
        d->refreshJob.clear();
    });
    job->start();
}

void KeyCache::cancelKeyListing()
{
    d->cancelRefresh();
}

std::shared_ptr<KeyCacheAutoRefreshSuspension> KeyCache::suspendAutoRefresh()
{
    // One suspension is shared by all holders; a new one is made once every holder has let go.
    static std::weak_ptr<KeyCacheAutoRefreshSuspension> self;
    if (auto suspension = self.lock()) {
        return suspension;
    }
    std::shared_ptr<KeyCacheAutoRefreshSuspension> suspension(new KeyCacheAutoRefreshSuspension);
    self = suspension;
    return suspension;
}

// ---------------------------------------------------------------------------------------------

class KeyCache::RefreshKeysJob::Private
{
public:
    Private(RefreshKeysJob *owner, KeyCache *cache) : owner(owner), cache(cache) { }

    void doStart();
    GpgME::Error startKeyListing(GpgME::Protocol protocol);
    void listAllKeysJobDone(
        QGpgME::ListAllKeysJob *job, const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys);
    void jobDone(QGpgME::ListAllKeysJob *job, const GpgME::KeyListResult &result);
    void updateKeyCache();
    void emitDone(const GpgME::KeyListResult &result);

    RefreshKeysJob *const owner;
    // May become null while the job runs; updateKeyCache() then only deletes the job.
    QPointer<KeyCache> cache;
    // The listings still running. The QPointer turns deleted jobs into nulls, which jobDone()
    // drops.
    std::vector<QPointer<QGpgME::ListAllKeysJob>> pendingJobs;
    // The keys of every finished listing, kept in lessByFingerprint order.
    std::vector<GpgME::Key> collectedKeys;
    // Collects the start errors and the result of each listing.
    GpgME::KeyListResult mergedResult;
    // Once set, the next doStart() or jobDone() deletes the job without reporting.
    bool canceled = false;
};

KeyCache::RefreshKeysJob::RefreshKeysJob(KeyCache *cache, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, cache))
{ }

KeyCache::RefreshKeysJob::~RefreshKeysJob() = default;

void KeyCache::RefreshKeysJob::start()
{
    qCDebug(vemoLogCategory) << "KeyCache::RefreshKeysJob"
                             << "start";
    // Deferred to the event loop, so the caller can connect signals, or cancel, before anything
    // happens.
    QTimer::singleShot(0, this, [this] { d->doStart(); });
}

void KeyCache::RefreshKeysJob::cancel()
{
    d->canceled = true;
    // A copy: a cancelled job may answer synchronously and change the list.
    const auto pending = d->pendingJobs;
    for (const auto &job : pending) {
        if (job) {
            job->slotCancel();
        }
    }
    // The signal is received by the lambda that reload() connected, which clears refreshJob. It is
    // also received by the wait in ensureCachePopulated() and by the slotCancel() of each listing
    // still connected.
    Q_EMIT canceled();
}

void KeyCache::RefreshKeysJob::Private::doStart()
{
    if (canceled) {
        owner->deleteLater();
        return;
    }
    // Both listings start here. A start error enters mergedResult, and that listing is not counted
    // as pending.
    mergedResult.mergeWith(GpgME::KeyListResult(startKeyListing(GpgME::OpenPGP)));
    mergedResult.mergeWith(GpgME::KeyListResult(startKeyListing(GpgME::CMS)));
    // No listing running means none started. With a start error, that error is reported; otherwise
    // (no backend or no job for either protocol) the report is GPG_ERR_UNSUPPORTED_OPERATION. The
    // cache is not refreshed in either case, yet refreshJobDone() still marks it initialized.
    if (pendingJobs.empty()) {
        if (mergedResult.error().code() != 0) {
            emitDone(mergedResult);
        } else {
            emitDone(GpgME::KeyListResult(GpgME::Error(makeGnuPGError(GPG_ERR_UNSUPPORTED_OPERATION))));
        }
    }
}

GpgME::Error KeyCache::RefreshKeysJob::Private::startKeyListing(GpgME::Protocol protocol)
{
    const QGpgME::Protocol *backend = protocol == GpgME::OpenPGP ? QGpgME::openpgp() : QGpgME::smime();
    if (!backend) {
        // A missing backend or job is no error, just no listing.
        return {};
    }
    QGpgME::ListAllKeysJob *job = backend->listAllKeysJob(/* includeSigs */ false, /* validate */ true);
    if (!job) {
        return {};
    }
    // The first listing runs without the automatic trust-database check.
    if (cache && !cache->initialized()) {
        job->setOptions(QGpgME::ListAllKeysJob::DisableAutomaticTrustDatabaseCheck);
    }
    connect(job, &QGpgME::ListAllKeysJob::result, owner,
        [this, job](const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys) {
            listAllKeysJobDone(job, result, keys);
        });
    connect(owner, &RefreshKeysJob::canceled, job, &QGpgME::Job::slotCancel);
    // Signatures and notations are added only after the first listing; refreshJobDone() queues the
    // second listing that adds them.
    if (protocol == GpgME::OpenPGP && cache && cache->remarksEnabled() && cache->initialized()) {
        if (GpgME::Context *context = QGpgME::Job::context(job)) {
            context->addKeyListMode(GpgME::Signatures | GpgME::SignatureNotations);
        }
    }
    const GpgME::Error err = job->start(/* mergeKeys */ true);
    if (err.code() != 0) {
        return err;
    }
    // Only a job that started is awaited.
    pendingJobs.emplace_back(job);
    return {};
}

void KeyCache::RefreshKeysJob::Private::listAllKeysJobDone(
    QGpgME::ListAllKeysJob *job, const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys)
{
    if (!keys.empty()) {
        // std::merge needs both lists in lessByFingerprint order.
        if (collectedKeys.empty()) {
            collectedKeys = keys;
        } else {
            std::vector<GpgME::Key> merged;
            merged.reserve(collectedKeys.size() + keys.size());
            std::merge(std::make_move_iterator(collectedKeys.begin()), std::make_move_iterator(collectedKeys.end()),
                keys.begin(), keys.end(), std::back_inserter(merged), lessByFingerprint);
            collectedKeys = std::move(merged);
        }
    }
    jobDone(job, result);
}

void KeyCache::RefreshKeysJob::Private::jobDone(QGpgME::ListAllKeysJob *job, const GpgME::KeyListResult &result)
{
    // A cancelled job reports nothing and deletes itself at the first answer.
    if (canceled) {
        owner->deleteLater();
        return;
    }
    // Cutting both directions keeps a late result of this listing, or a later cancel(), from
    // reaching it again.
    QObject::disconnect(job, nullptr, owner, nullptr);
    QObject::disconnect(owner, nullptr, job, nullptr);
    pendingJobs.erase(
        std::remove_if(pendingJobs.begin(), pendingJobs.end(),
            [job](const QPointer<QGpgME::ListAllKeysJob> &pending) { return !pending || pending.data() == job; }),
        pendingJobs.end());
    mergedResult.mergeWith(result);
    // Only the last listing to finish refreshes the cache and reports, with the merged results of
    // all listings.
    if (!pendingJobs.empty()) {
        return;
    }
    updateKeyCache();
    emitDone(mergedResult);
}

void KeyCache::RefreshKeysJob::Private::updateKeyCache()
{
    if (!cache || canceled) {
        owner->deleteLater();
        return;
    }
    // The flag marks the keysMayHaveChanged() emitted inside refresh() as the delivery of a
    // listing, which isDelivering() reports.
    cache->d->deliveringListing = true;
    cache->refresh(collectedKeys);
    // A handler of the change may have let go of the cache.
    if (cache) {
        cache->d->deliveringListing = false;
    }
}

bool KeyCache::RefreshKeysJob::isDelivering(const KeyCache &cache)
{
    return cache.d->deliveringListing;
}

void KeyCache::RefreshKeysJob::Private::emitDone(const GpgME::KeyListResult &result)
{
    // deleteLater() takes effect only in the event loop, so the object is still alive for the
    // signal's receivers.
    owner->deleteLater();
    Q_EMIT owner->done(result);
}

// ---------------------------------------------------------------------------------------------

Testing::KeyCacheIndexes::KeyCacheIndexes(const KeyCache &cache) : d(cache.d.get()) { }

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByFingerprint() const
{
    // These test views read the indexes directly, without ensureCachePopulated(), so they never
    // wait.
    return d->keysByFingerprint.entries();
}

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByKeyID() const
{
    return d->keysByKeyID.entries();
}

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByChainID() const
{
    return d->keysByChainID.entries();
}

const std::vector<std::pair<std::string, GpgME::Key>> &Testing::KeyCacheIndexes::keysByEmail() const
{
    return d->keysByEmail.entries();
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByFingerprint() const
{
    return d->subkeysByFingerprint.entries();
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByKeyID() const
{
    return d->subkeysByKeyID.entries();
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByKeygrip() const
{
    return d->subkeysByKeygrip.entries();
}

bool Testing::KeyCacheIndexes::refreshRunning() const
{
    // True from reload() until the job's done(), its canceled() or its deletion.
    return !d->refreshJob.isNull();
}

int Testing::KeyCacheIndexes::timerInterval() const
{
    // 0 while automatic reloads are off.
    return d->autoRefreshTimer.interval();
}

bool Testing::KeyCacheIndexes::timerActive() const
{
    return d->autoRefreshTimer.isActive();
}
