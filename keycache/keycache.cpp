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

constexpr int millisecondsPerHour = 3600000;
constexpr int maxRefreshIntervalHours = std::numeric_limits<int>::max() / millisecondsPerHour;

using _detail::compareNullFirst;

using _detail::lessByFingerprint;

bool lessByKeyID(const GpgME::Key &lhs, const GpgME::Key &rhs)
{
    return compareNullFirst(lhs.keyID(), rhs.keyID()) < 0;
}

bool lessByChainID(const GpgME::Key &lhs, const GpgME::Key &rhs)
{
    return compareNullFirst(lhs.chainID(), rhs.chainID()) < 0;
}

bool lessByChainIDThenFingerprint(const GpgME::Key &lhs, const GpgME::Key &rhs)
{
    const int c = compareNullFirst(lhs.chainID(), rhs.chainID());
    return c < 0 || (c == 0 && lessByFingerprint(lhs, rhs));
}

bool lessSubkeyByFingerprint(const GpgME::Subkey &lhs, const GpgME::Subkey &rhs)
{
    return compareNullFirst(lhs.fingerprint(), rhs.fingerprint()) < 0;
}

bool lessSubkeyByKeyID(const GpgME::Subkey &lhs, const GpgME::Subkey &rhs)
{
    return compareNullFirst(lhs.keyID(), rhs.keyID()) < 0;
}

bool lessSubkeyByKeygrip(const GpgME::Subkey &lhs, const GpgME::Subkey &rhs)
{
    return compareNullFirst(lhs.keyGrip(), rhs.keyGrip()) < 0;
}

using EmailEntry = std::pair<std::string, GpgME::Key>;

bool lessByEmail(const EmailEntry &lhs, const EmailEntry &rhs)
{
    return qstricmp(lhs.first.c_str(), rhs.first.c_str()) < 0;
}

// The new entries are the first range: on equal sort keys they come before the old ones.
template<typename T, typename Less>
std::vector<T> mergeInto(std::vector<T> &&added, const std::vector<T> &old, Less less)
{
    if (old.empty()) {
        return std::move(added);
    }
    std::vector<T> merged;
    merged.reserve(added.size() + old.size());
    std::merge(std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()), old.begin(), old.end(),
        std::back_inserter(merged), less);
    return merged;
}

// Erases, among the entries of index that sort equal to probe, those that match.
template<typename T, typename Less, typename Match>
void eraseEqual(std::vector<T> &index, const T &probe, Less less, Match match)
{
    const auto range = std::equal_range(index.begin(), index.end(), probe, less);
    const auto kept = std::remove_if(range.first, range.second, match);
    index.erase(kept, range.second);
}

bool sameFingerprintIgnoringCase(const char *lhs, const char *rhs)
{
    if (!lhs || !rhs) {
        return !lhs && !rhs;
    }
    return qstricmp(lhs, rhs) == 0;
}

std::string emailOfUserID(const GpgME::UserID &uid)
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

} // namespace

std::vector<std::string> Vemo::keyCacheEmails(const GpgME::Key &key)
{
    std::vector<std::string> emails;
    const auto uids = key.userIDs();
    emails.reserve(uids.size());
    for (const GpgME::UserID &uid : uids) {
        std::string email = emailOfUserID(uid);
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
        QObject::disconnect(refreshJob.data(), nullptr, owner, nullptr);
        refreshJob->cancel();
    }
}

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
    flush.start(5);
    qCDebug(vemoLogCategory) << "Waiting for keycache.";
    loop.exec();
    qCDebug(vemoLogCategory) << "Keycache available.";
}

void KeyCache::Private::refreshJobDone(const GpgME::KeyListResult &result)
{
    refreshJob.clear();
    enableFileSystemWatchers(true);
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
    initialized = true;
    updateGroupCache();
    Q_EMIT owner->keyListingDone(result);
}

void KeyCache::Private::restartTimer()
{
    autoRefreshTimer.stop();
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
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(added), [](const GpgME::Key &key) {
        const char *fpr = key.primaryFingerprint();
        return fpr && *fpr;
    });

    // Drop the cached versions first, found by fingerprint: removing only through the new
    // handle would leave the entries of subkeys, key IDs and addresses that the key no longer has.
    if (!d->keysByFingerprint.empty()) {
        for (const GpgME::Key &key : added) {
            const auto range
                = std::equal_range(d->keysByFingerprint.begin(), d->keysByFingerprint.end(), key, lessByFingerprint);
            const std::vector<GpgME::Key> cached(range.first, range.second);
            for (const GpgME::Key &old : cached) {
                remove(old, NoNotification);
            }
        }
    }

    std::sort(added.begin(), added.end(), lessByFingerprint);

    std::vector<EmailEntry> emails;
    for (const GpgME::Key &key : added) {
        for (std::string &email : keyCacheEmails(key)) {
            emails.emplace_back(std::move(email), key);
        }
    }
    std::stable_sort(emails.begin(), emails.end(), lessByEmail);

    std::vector<GpgME::Key> byChainID;
    byChainID.reserve(added.size());
    std::copy_if(
        added.begin(), added.end(), std::back_inserter(byChainID), [](const GpgME::Key &key) { return !key.isRoot(); });
    std::stable_sort(byChainID.begin(), byChainID.end(), lessByChainID);

    std::vector<GpgME::Key> byKeyID = added;
    std::sort(byKeyID.begin(), byKeyID.end(), lessByKeyID);

    std::vector<GpgME::Subkey> subkeys;
    subkeys.reserve(added.size() * 2);
    for (const GpgME::Key &key : added) {
        for (const GpgME::Subkey &subkey : key.subkeys()) {
            if (!Compat::canRenc(subkey)) {
                subkeys.push_back(subkey);
            }
        }
    }
    std::vector<GpgME::Subkey> subkeysByKeyID = subkeys;
    std::sort(subkeysByKeyID.begin(), subkeysByKeyID.end(), lessSubkeyByKeyID);
    std::vector<GpgME::Subkey> subkeysByKeygrip = subkeys;
    std::sort(subkeysByKeygrip.begin(), subkeysByKeygrip.end(), lessSubkeyByKeygrip);
    std::sort(subkeys.begin(), subkeys.end(), lessSubkeyByFingerprint);

    const bool onlyOpenPGP = std::all_of(
        added.begin(), added.end(), [](const GpgME::Key &key) { return key.protocol() == GpgME::OpenPGP; });

    d->keysByFingerprint = mergeInto(std::move(added), d->keysByFingerprint, lessByFingerprint);
    d->keysByEmail = mergeInto(std::move(emails), d->keysByEmail, lessByEmail);
    d->keysByChainID = mergeInto(std::move(byChainID), d->keysByChainID, lessByChainIDThenFingerprint);
    d->keysByKeyID = mergeInto(std::move(byKeyID), d->keysByKeyID, lessByKeyID);
    d->subkeysByKeyID = mergeInto(std::move(subkeysByKeyID), d->subkeysByKeyID, lessSubkeyByKeyID);
    d->subkeysByKeygrip = mergeInto(std::move(subkeysByKeygrip), d->subkeysByKeygrip, lessSubkeyByKeygrip);
    d->subkeysByFingerprint = mergeInto(std::move(subkeys), d->subkeysByFingerprint, lessSubkeyByFingerprint);

    if (!onlyOpenPGP) {
        d->pgpOnly = false;
    }
    d->rebuildCardInfo(keys);

    Q_EMIT keysMayHaveChanged();
}

void KeyCache::remove(const GpgME::Key &key, Notifications notifications)
{
    const char *fpr = key.primaryFingerprint();
    if (key.isNull() || !fpr) {
        return;
    }

    {
        const auto range
            = std::equal_range(d->keysByFingerprint.begin(), d->keysByFingerprint.end(), key, lessByFingerprint);
        d->keysByFingerprint.erase(range.first, range.second);
    }
    const auto sameKey
        = [fpr](const GpgME::Key &other) { return compareNullFirst(other.primaryFingerprint(), fpr) == 0; };
    if (key.keyID()) {
        eraseEqual(d->keysByKeyID, key, lessByKeyID, sameKey);
    }
    if (key.chainID()) {
        eraseEqual(d->keysByChainID, key, lessByChainID, sameKey);
    }
    for (std::string &email : keyCacheEmails(key)) {
        eraseEqual(
            d->keysByEmail, EmailEntry(std::move(email), GpgME::Key()), lessByEmail, [fpr](const EmailEntry &entry) {
                return sameFingerprintIgnoringCase(entry.second.primaryFingerprint(), fpr);
            });
    }
    const auto sameParent = [fpr](const GpgME::Subkey &subkey) {
        return sameFingerprintIgnoringCase(subkey.parent().primaryFingerprint(), fpr);
    };
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        if (subkey.fingerprint()) {
            eraseEqual(d->subkeysByFingerprint, subkey, lessSubkeyByFingerprint, sameParent);
        }
        if (subkey.keyID()) {
            eraseEqual(d->subkeysByKeyID, subkey, lessSubkeyByKeyID, sameParent);
        }
        if (subkey.keyGrip()) {
            eraseEqual(d->subkeysByKeygrip, subkey, lessSubkeyByKeygrip, sameParent);
        }
    }

    if (notifications == Notify) {
        Q_EMIT keysMayHaveChanged();
    }
}

void KeyCache::remove(const std::vector<GpgME::Key> &keys, Notifications notifications)
{
    if (keys.empty()) {
        return;
    }
    for (const GpgME::Key &key : keys) {
        remove(key, NoNotification);
    }
    if (notifications == Notify) {
        Q_EMIT keysMayHaveChanged();
    }
}

void KeyCache::clear()
{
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
    clear();
    insert(keys);
}

void KeyCache::setKeys(const std::vector<GpgME::Key> &keys)
{
    d->refreshIntervalHours = 0;
    d->autoRefreshTimer.stop();
    d->autoRefreshTimer.setInterval(0);
    d->cancelRefresh();
    clear();
    insert(keys);
    d->initialized = true;
    Q_EMIT keyListingDone(GpgME::KeyListResult());
}

const std::vector<GpgME::Key> &KeyCache::keys() const
{
    d->ensureCachePopulated();
    return d->keysByFingerprint;
}

std::vector<GpgME::Key> KeyCache::secretKeys() const
{
    d->ensureCachePopulated();
    std::vector<GpgME::Key> result;
    std::copy_if(d->keysByFingerprint.begin(), d->keysByFingerprint.end(), std::back_inserter(result),
        [](const GpgME::Key &key) { return key.hasSecret(); });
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
    if (d->initialized) {
        d->updateGroupCache();
    }
}

void KeyCache::setGroupConfig(const std::shared_ptr<KeyGroupConfig> &config)
{
    d->groupConfig = config;
}

void KeyCache::setRefreshInterval(int hours)
{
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
    Q_UNUSED(proto)
    qCDebug(vemoLogCategory) << this << "reload"
                             << "option:" << static_cast<int>(option);
    if (d->refreshJob && option != ForceReload) {
        qCDebug(vemoLogCategory) << this << "reload"
                                 << "- refresh already running";
        return;
    }
    if (d->refreshJob) {
        disconnect(d->refreshJob.data(), nullptr, this, nullptr);
        d->refreshJob->cancel();
        d->refreshJob.clear();
    }
    d->restartTimer();
    d->enableFileSystemWatchers(false);

    auto *job = new RefreshKeysJob(this, nullptr);
    d->refreshJob = job;
    connect(job, &RefreshKeysJob::done, this, [this](const GpgME::KeyListResult &result) {
        qCDebug(vemoLogCategory) << d->refreshJob.data() << "RefreshKeysJob::done";
        d->refreshJobDone(result);
    });
    connect(job, &RefreshKeysJob::canceled, this, [this] {
        qCDebug(vemoLogCategory) << d->refreshJob.data() << "RefreshKeysJob::canceled";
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
    QPointer<KeyCache> cache;
    std::vector<QPointer<QGpgME::ListAllKeysJob>> pendingJobs;
    std::vector<GpgME::Key> collectedKeys;
    GpgME::KeyListResult mergedResult;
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
    Q_EMIT canceled();
}

void KeyCache::RefreshKeysJob::Private::doStart()
{
    if (canceled) {
        owner->deleteLater();
        return;
    }
    mergedResult.mergeWith(GpgME::KeyListResult(startKeyListing(GpgME::OpenPGP)));
    mergedResult.mergeWith(GpgME::KeyListResult(startKeyListing(GpgME::CMS)));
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
        return {};
    }
    QGpgME::ListAllKeysJob *job = backend->listAllKeysJob(/* includeSigs */ false, /* validate */ true);
    if (!job) {
        return {};
    }
    if (cache && !cache->initialized()) {
        job->setOptions(QGpgME::ListAllKeysJob::DisableAutomaticTrustDatabaseCheck);
    }
    connect(job, &QGpgME::ListAllKeysJob::result, owner,
        [this, job](const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys) {
            listAllKeysJobDone(job, result, keys);
        });
    connect(owner, &RefreshKeysJob::canceled, job, &QGpgME::Job::slotCancel);
    if (protocol == GpgME::OpenPGP && cache && cache->remarksEnabled() && cache->initialized()) {
        if (GpgME::Context *context = QGpgME::Job::context(job)) {
            context->addKeyListMode(GpgME::Signatures | GpgME::SignatureNotations);
        }
    }
    const GpgME::Error err = job->start(/* mergeKeys */ true);
    if (err.code() != 0) {
        return err;
    }
    pendingJobs.emplace_back(job);
    return {};
}

void KeyCache::RefreshKeysJob::Private::listAllKeysJobDone(
    QGpgME::ListAllKeysJob *job, const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &keys)
{
    if (!keys.empty()) {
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
    if (canceled) {
        owner->deleteLater();
        return;
    }
    QObject::disconnect(job, nullptr, owner, nullptr);
    QObject::disconnect(owner, nullptr, job, nullptr);
    pendingJobs.erase(
        std::remove_if(pendingJobs.begin(), pendingJobs.end(),
            [job](const QPointer<QGpgME::ListAllKeysJob> &pending) { return !pending || pending.data() == job; }),
        pendingJobs.end());
    mergedResult.mergeWith(result);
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
    cache->refresh(collectedKeys);
}

void KeyCache::RefreshKeysJob::Private::emitDone(const GpgME::KeyListResult &result)
{
    owner->deleteLater();
    Q_EMIT owner->done(result);
}

// ---------------------------------------------------------------------------------------------

Testing::KeyCacheIndexes::KeyCacheIndexes(const KeyCache &cache) : d(cache.d.get()) { }

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByFingerprint() const
{
    return d->keysByFingerprint;
}

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByKeyID() const
{
    return d->keysByKeyID;
}

const std::vector<GpgME::Key> &Testing::KeyCacheIndexes::keysByChainID() const
{
    return d->keysByChainID;
}

const std::vector<std::pair<std::string, GpgME::Key>> &Testing::KeyCacheIndexes::keysByEmail() const
{
    return d->keysByEmail;
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByFingerprint() const
{
    return d->subkeysByFingerprint;
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByKeyID() const
{
    return d->subkeysByKeyID;
}

const std::vector<GpgME::Subkey> &Testing::KeyCacheIndexes::subkeysByKeygrip() const
{
    return d->subkeysByKeygrip;
}

bool Testing::KeyCacheIndexes::refreshRunning() const
{
    return !d->refreshJob.isNull();
}

int Testing::KeyCacheIndexes::timerInterval() const
{
    return d->autoRefreshTimer.interval();
}

bool Testing::KeyCacheIndexes::timerActive() const
{
    return d->autoRefreshTimer.isActive();
}
