#include <Vemo/keycache/trustlevel.h>

#include <Vemo/keycache/keycache.h>

#include <QCoreApplication>
#include <QPointer>

#include <gpgme++/tofuinfo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Vemo;

namespace {

TrustLevel marginalTrustLevel(const GpgME::UserID &uid)
{
    const GpgME::TofuInfo tofu = uid.tofuInfo();
    if (tofu.isNull()) {
        return 2;
    }
    switch (tofu.validity()) {
    case GpgME::TofuInfo::ValidityUnknown:
    case GpgME::TofuInfo::Conflict:
    case GpgME::TofuInfo::NoHistory:
        return 0;
    case GpgME::TofuInfo::LittleHistory:
        return 1;
    case GpgME::TofuInfo::BasicHistory:
    case GpgME::TofuInfo::LargeHistory:
    default:
        return 2;
    }
}

struct KeyCacheHolder
{
    std::shared_ptr<const KeyCache> cache;
    // The application that began to quit: while it lives nothing is held any more, as a cache taken
    // then would outlive it. Guarded, so that a later application (even at the same address) holds
    // the cache again.
    QPointer<QCoreApplication> quitting;
};

KeyCacheHolder &keyCacheHolder()
{
    // Never destroyed: trust look-ups and the release below may come at the end of the process,
    // with objects kept in static holders.
    static KeyCacheHolder *const holder = new KeyCacheHolder;
    return *holder;
}

// Kept from the first fully valid user ID on, while an application lives, so that the look-ups do
// not build and list a new cache each time. Let go when the application quits, or at the latest
// when it is destroyed (an application that never ran its event loop emits no aboutToQuit).
std::shared_ptr<const KeyCache> heldKeyCache()
{
    KeyCacheHolder &holder = keyCacheHolder();
    if (holder.cache) {
        return holder.cache;
    }
    QCoreApplication *const app = QCoreApplication::instance();
    if (!app || holder.quitting == app) {
        return KeyCache::instance();
    }
    holder.cache = KeyCache::instance();
    QObject::connect(
        app, &QCoreApplication::aboutToQuit, app,
        [app] {
            keyCacheHolder().cache.reset();
            keyCacheHolder().quitting = app;
        },
        Qt::SingleShotConnection);
    QObject::connect(app, &QObject::destroyed, [] { keyCacheHolder().cache.reset(); });
    return holder.cache;
}

TrustLevel fullTrustLevel(const GpgME::UserID &uid)
{
    std::vector<std::string> signers;
    for (const GpgME::UserID::Signature &signature : uid.signatures()) {
        if (const char *id = signature.signerKeyID()) {
            signers.emplace_back(id);
        }
    }
    // A copy of the holder: the look-up may wait in an event loop, during which the holder may be
    // let go.
    const std::shared_ptr<const KeyCache> cache = heldKeyCache();
    // Waits, as every look-up of the cache does, for its first listing.
    const std::vector<GpgME::Key> keys = cache->findByKeyIDOrFingerprint(signers);
    return std::any_of(keys.cbegin(), keys.cend(),
               [](const GpgME::Key &key) { return key.ownerTrust() == GpgME::Key::Ultimate; })
        ? 4
        : 3;
}

} // namespace

TrustLevel Vemo::trustLevel(const GpgME::UserID &uid)
{
    switch (uid.validity()) {
    case GpgME::UserID::Marginal:
        return marginalTrustLevel(uid);
    case GpgME::UserID::Full:
        return fullTrustLevel(uid);
    case GpgME::UserID::Ultimate:
        return 4;
    default:
        return 0;
    }
}

TrustLevel Vemo::trustLevel(const GpgME::Key &key)
{
    TrustLevel best = 0;
    for (unsigned int i = 0; i < key.numUserIDs(); ++i) {
        best = std::max(best, trustLevel(key.userID(i)));
        if (best == 4) {
            break;
        }
    }
    return best;
}
