#pragma once

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/keycache/keyorder.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>

#include <QDate>
#include <QHash>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace Vemo {

class KeyCache;

// Byte-wise; two keys without fingerprint count as the same.
inline bool samePrimaryFingerprint(const GpgME::Key &lhs, const GpgME::Key &rhs)
{
    return _detail::compareNullFirst(lhs.primaryFingerprint(), rhs.primaryFingerprint()) == 0;
}

// What a row shows that is costly to work out again for every paint and every comparison of a
// sort. Entries are found by the address of the fingerprint inside the key's engine record (two
// handles on one record share an entry; a newer listing of the key is a new record and misses)
// and hold a handle on that record, so the address cannot be reused by another key while the
// entry exists.
struct KeyRowCache
{
    GpgME::Key key;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QVariant> remarks;
    std::optional<QDate> created;
    std::optional<QDate> expires;
    std::optional<QString> keyID;
    std::optional<QString> fingerprint;
};

class AbstractKeyListModel::Private
{
public:
    explicit Private(AbstractKeyListModel *owner);

    // True when it began a reset (none was in progress); endReset() ends only that one.
    bool beginReset();
    void endReset(bool began);

    // Never waits: does nothing before the cache's first listing, whose end reloads.
    void reloadFromKeyCache();
    // Holds the cache and follows its changes, from the first call on.
    void followKeyCache();
    void stopFollowingKeyCache();

    // The cached value of a field, worked out on the first request; keys without fingerprint
    // (which have no identity to cache by) are worked out every time.
    template<typename T, typename Compute>
    T cached(const GpgME::Key &key, std::optional<T> KeyRowCache::*field, Compute compute) const
    {
        const char *identity = key.primaryFingerprint();
        if (!identity) {
            return compute();
        }
        auto it = rowCaches.find(identity);
        if (it == rowCaches.end()) {
            KeyRowCache entry;
            entry.key = key;
            it = rowCaches.insert(identity, std::move(entry));
        }
        std::optional<T> &value = (*it).*field;
        if (!value) {
            value = compute();
        }
        return *value;
    }
    void forget(const GpgME::Key &key);

    QVariant keyData(const GpgME::Key &key, int row, int column, int role) const;
    QVariant keyText(const GpgME::Key &key, int row, int column, int role) const;
    QVariant groupData(const KeyGroup &group, int column, int role) const;
    QString email(const GpgME::Key &key) const;
    QVariant tags(const GpgME::Key &key) const;

    AbstractKeyListModel *const q;
    int toolTipOptions = 2;
    mutable QHash<const void *, KeyRowCache> rowCaches;
    bool useKeyCache = false;
    bool modelResetInProgress = false;
    KeyList::Options keyListOptions = KeyList::AllCachedKeys;
    std::vector<GpgME::Key> remarkKeys;
    std::shared_ptr<DragHandler> dragHandler;
    std::vector<GpgME::Key::Origin> extraOrigins;

    // The cache followed, held for as long as the model follows it, and the wait for its first
    // listing.
    std::shared_ptr<const KeyCache> cache;
    QMetaObject::Connection keysChangedConnection;
    QMetaObject::Connection listingDoneConnection;
    WhenKeyCacheListed cacheListed;
    // A listing's keys came in; its groups come before its keyListingDone, which reloads.
    bool reloadAtListingEnd = false;
};

} // namespace Vemo
