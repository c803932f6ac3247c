#pragma once

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/keyrowrecord_p.h>

#include <Vemo/keycache/keyorder.h>

#include <QMetaObject>
#include <QPointer>
#include <QVariant>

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

    // Never waits: before the cache's first listing the reload is left for its keyListingDone.
    void reloadFromKeyCache();
    void connectToKeyCache();
    void keysMayHaveChanged();
    void keyListingDone();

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

    // The cache the model is connected to, once, and whether a change of it is not shown yet.
    QPointer<const KeyCache> connectedCache;
    QMetaObject::Connection keysChangedConnection;
    QMetaObject::Connection listingDoneConnection;
    bool reloadPending = false;
};

} // namespace Vemo
