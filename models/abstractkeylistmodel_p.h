#pragma once

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/keyrowrecord_p.h>

#include <Vemo/keycache/keyorder.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>

#include <QMetaObject>
#include <QPointer>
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

    // The keys without null ones, in fingerprint order, to the rows; setKeys() in a reset, with
    // the extra origins.
    QList<QModelIndex> addKeys(std::vector<GpgME::Key> keys);
    void setKeys(std::vector<GpgME::Key> keys, const std::vector<GpgME::Key::Origin> &origins);
    // Before keys are added: records kept for them in a reset, or dropped for a change.
    void takeRecords(const std::vector<GpgME::Key> &keys);
    void forget(const GpgME::Key &key);

    QVariant keyData(KeyRowRecord &record, int row, int column, int role) const;
    QVariant keyText(KeyRowRecord &record, int row, int column, int role) const;
    // The roles a key row answers from the key alone.
    QVariant keyOnlyData(const GpgME::Key &key, int role) const;
    QVariant groupData(const KeyGroup &group, int column, int role) const;
    QVariant tags(KeyRowRecord &record) const;

    AbstractKeyListModel *const q;
    int toolTipOptions = 2;
    // What the key rows show, per key record.
    KeyRowRecords records;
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
