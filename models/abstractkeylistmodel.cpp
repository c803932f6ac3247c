/*
 * Base of the key list models. It keeps rows in step with the key cache when asked to, and routes
 * public adds, removals and clears into the implementation's hooks (insertKeys, eraseKey,
 * clearItems, replaceGroups, appendGroup, eraseGroup). Resets nest: beginReset starts one only
 * when none is under way, and the modelAboutToBeReset and modelReset signals track that state,
 * including resets an implementation starts itself. Following the cache, reloadFromKeyCache
 * replaces all keys (and groups, when listing with groups) in one reset; before the cache's first
 * listing, cacheListed waits for it. The per-key records are adopted inside a reset, forgotten for
 * keys added outside one, retired when keys are cleared, and told of every row change.
 */
#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/abstractkeylistmodel_p.h>
#include <Vemo/models/draghandler.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyorder.h>

#include <QMimeData>

#include <algorithm>

using namespace Vemo;

KeyListModelInterface::~KeyListModelInterface() = default;

DragHandler::~DragHandler() = default;

namespace {

bool isColumn(int column)
{
    return column >= 0 && column < AbstractKeyListModel::ColumnCount;
}

} // namespace

AbstractKeyListModel::Private::Private(AbstractKeyListModel *owner) : q(owner) { }

// Returns whether this call began the reset; pass the result to endReset so that only the
// outermost caller ends it. Nested calls, such as setKeys within reloadFromKeyCache, join the
// outer reset.
bool AbstractKeyListModel::Private::beginReset()
{
    if (modelResetInProgress) {
        return false;
    }
    q->beginResetModel();
    return true;
}

void AbstractKeyListModel::Private::endReset(bool began)
{
    if (began) {
        q->endResetModel();
    }
}

// Runs at most once while following: the cache stays held and connected until
// stopFollowingKeyCache.
void AbstractKeyListModel::Private::followKeyCache()
{
    if (cache) {
        return;
    }
    cache = KeyCache::instance();
    // Before the first listing the cache changes only on its way to that listing's end.
    keysChangedConnection = QObject::connect(cache.get(), &KeyCache::keysMayHaveChanged, q, [this] {
        // Changes during the first listing are ignored here; the end of that listing reaches the
        // model through the call useKeyCache gives cacheListed.
        if (!cache->initialized()) {
            return;
        }
        // A listing reads its groups after this signal: rows of groups wait for its end, so that
        // they are the groups of this listing, still in one reset.
        if (keyListOptions == KeyList::IncludeGroups && KeyCache::RefreshKeysJob::isDelivering(*cache)) {
            reloadAtListingEnd = true;
            return;
        }
        reloadFromKeyCache();
    });
    listingDoneConnection = QObject::connect(cache.get(), &KeyCache::keyListingDone, q, [this] {
        // Only a reload postponed for groups runs here; otherwise a listing's end changes nothing.
        if (reloadAtListingEnd) {
            reloadFromKeyCache();
        }
    });
}

void AbstractKeyListModel::Private::stopFollowingKeyCache()
{
    QObject::disconnect(keysChangedConnection);
    QObject::disconnect(listingDoneConnection);
    // Reset so that following the cache again does not start with a stale postponed reload.
    reloadAtListingEnd = false;
    cacheListed.cancel();
    cache.reset();
}

void AbstractKeyListModel::Private::reloadFromKeyCache()
{
    // Cleared first, so that any call settles a postponed reload, even one that returns early.
    reloadAtListingEnd = false;
    if (!useKeyCache || !cache || !cache->initialized()) {
        return;
    }
    const bool began = beginReset();
    // Origins are empty: keys from the cache carry no extra origins.
    setKeys(keyListOptions == KeyList::SecretKeysOnly ? cache->secretKeys() : cache->keys(), {});
    if (keyListOptions == KeyList::IncludeGroups) {
        const std::vector<KeyGroup> groups = cache->groups();
        // Groups are replaced inside the same reset as the keys, so views see both change at once.
        q->clearItems(Groups);
        q->replaceGroups(groups);
    }
    endReset(began);
}

QList<QModelIndex> AbstractKeyListModel::Private::addKeys(std::vector<GpgME::Key> keys)
{
    // Null keys go, and the rest are put in fingerprint order unless they come in it (a listing
    // of the cache does), in one pass.
    const _detail::ByFingerprint<std::less> byFingerprint;
    // For example, fingerprints A, C, B: at B, B sorts before the previously kept C, so inOrder
    // turns false and one sort runs at the end. Null keys are skipped before the check, so they
    // never affect it.
    bool inOrder = true;
    auto kept = keys.begin();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->isNull()) {
            continue;
        }
        if (inOrder && kept != keys.begin() && byFingerprint(*it, *std::prev(kept))) {
            inOrder = false;
        }
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    keys.erase(kept, keys.end());
    if (!inOrder) {
        std::sort(keys.begin(), keys.end(), byFingerprint);
    }
    // Before the insertion, so that takeRecords still finds through indexForKey the row that the
    // key will replace.
    takeRecords(keys);
    return q->insertKeys(keys);
}

void AbstractKeyListModel::Private::setKeys(
    std::vector<GpgME::Key> keys, const std::vector<GpgME::Key::Origin> &origins)
{
    const bool began = beginReset();
    q->clear(Keys);
    addKeys(std::move(keys));
    extraOrigins = origins;
    endReset(began);
}

void AbstractKeyListModel::Private::takeRecords(const std::vector<GpgME::Key> &keys)
{
    // Inside a reset the keys come back from a listing: what was worked out for their engine
    // records still holds. Outside one, an added key is new or changed: its row shows it afresh.
    if (modelResetInProgress) {
        for (const GpgME::Key &key : keys) {
            records.adopt(key);
        }
        return;
    }
    for (const GpgME::Key &key : keys) {
        if (key.isNull()) {
            continue;
        }
        records.forget(key);
        if (const QModelIndex held = q->indexForKey(key, 0); held.isValid()) {
            records.forget(q->keyForIndex(held));
        }
    }
}

void AbstractKeyListModel::Private::forget(const GpgME::Key &key)
{
    records.forget(key);
}

// ---------------------------------------------------------------------------------------------

AbstractKeyListModel::AbstractKeyListModel(QObject *parent)
    : QAbstractItemModel(parent), d(std::make_unique<Private>(this))
{
    d->records.setModel(this);
    // Also follows resets that an implementation starts itself.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { d->modelResetInProgress = true; });
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        d->modelResetInProgress = false;
        d->records.endOfReset();
    });
    // The records remembered by row hold only while the rows stay as they are. Connected first,
    // so that no one reads a row through them after a change.
    const auto rowsChanged = [this] { d->records.rowsChanged(); };
    connect(this, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(this, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, rowsChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(this, &QAbstractItemModel::dataChanged, this, rowsChanged);
}

AbstractKeyListModel::~AbstractKeyListModel() = default;

bool AbstractKeyListModel::modelResetInProgress() const
{
    return d->modelResetInProgress;
}

void AbstractKeyListModel::setToolTipOptions(int flags)
{
    d->toolTipOptions = flags;
}

int AbstractKeyListModel::toolTipOptions() const
{
    return d->toolTipOptions;
}

void AbstractKeyListModel::setRemarkKeys(const std::vector<GpgME::Key> &keys)
{
    d->remarkKeys = keys;
}

std::vector<GpgME::Key> AbstractKeyListModel::remarkKeys() const
{
    return d->remarkKeys;
}

void AbstractKeyListModel::setDragHandler(const std::shared_ptr<DragHandler> &dragHandler)
{
    d->dragHandler = dragHandler;
}

GpgME::Key AbstractKeyListModel::key(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return {};
    }
    return keyForIndex(index);
}

std::vector<GpgME::Key> AbstractKeyListModel::keys(const QList<QModelIndex> &indexes) const
{
    std::vector<GpgME::Key> result;
    result.reserve(indexes.size());
    for (const QModelIndex &index : indexes) {
        GpgME::Key k = key(index);
        // Only adjacent duplicates are dropped. Indexes of several columns of one row give one
        // key, but the same key at two separated positions stays twice.
        if (k.isNull() || (!result.empty() && samePrimaryFingerprint(result.back(), k))) {
            continue;
        }
        result.push_back(std::move(k));
    }
    return result;
}

KeyGroup AbstractKeyListModel::group(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return {};
    }
    return groupForIndex(index);
}

QModelIndex AbstractKeyListModel::index(const GpgME::Key &key) const
{
    return index(key, 0);
}

QModelIndex AbstractKeyListModel::index(const GpgME::Key &key, int column) const
{
    // A null key or a column out of range gives an invalid index without asking the
    // implementation.
    if (key.isNull() || !isColumn(column)) {
        return {};
    }
    return indexForKey(key, column);
}

QList<QModelIndex> AbstractKeyListModel::indexes(const std::vector<GpgME::Key> &keys) const
{
    QList<QModelIndex> result;
    result.reserve(keys.size());
    for (const GpgME::Key &key : keys) {
        result.push_back(index(key));
    }
    return result;
}

QModelIndex AbstractKeyListModel::index(const KeyGroup &group) const
{
    return index(group, 0);
}

QModelIndex AbstractKeyListModel::index(const KeyGroup &group, int column) const
{
    if (group.isNull() || !isColumn(column)) {
        return {};
    }
    return indexForGroup(group, column);
}

int AbstractKeyListModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool AbstractKeyListModel::setData(const QModelIndex &index, const QVariant &value, int)
{
    QVariant group = value;
    // The role is ignored: only a value convertible to KeyGroup is accepted, and it replaces the
    // group at index.
    if (!group.convert(QMetaType::fromType<KeyGroup>())) {
        return false;
    }
    return updateGroup(index, group.value<KeyGroup>());
}

QStringList AbstractKeyListModel::mimeTypes() const
{
    // A drag handler, when set, answers mime types, mime data and flags in place of the base
    // model.
    return d->dragHandler ? d->dragHandler->mimeTypes() : QAbstractItemModel::mimeTypes();
}

QMimeData *AbstractKeyListModel::mimeData(const QModelIndexList &indexes) const
{
    return d->dragHandler ? d->dragHandler->mimeData(indexes) : QAbstractItemModel::mimeData(indexes);
}

Qt::ItemFlags AbstractKeyListModel::flags(const QModelIndex &index) const
{
    return d->dragHandler ? d->dragHandler->flags(index) : QAbstractItemModel::flags(index);
}

void AbstractKeyListModel::setKeys(
    const std::vector<GpgME::Key> &keys, const std::vector<GpgME::Key::Origin> &extraOrigins)
{
    d->setKeys(keys, extraOrigins);
}

void AbstractKeyListModel::useKeyCache(bool value, KeyList::Options options)
{
    d->keyListOptions = options;
    d->useKeyCache = value;
    // Turning the cache off drops it and every row, including rows the owner put in.
    if (!value) {
        d->stopFollowingKeyCache();
        clear(All);
        return;
    }
    d->followKeyCache();
    // Already listed: the keys are shown at once, in one reset.
    if (d->cache->initialized()) {
        d->reloadFromKeyCache();
        return;
    }
    // The first listing's end shows the keys, in one reset. Rows the owner put in go now: they
    // are not the cache's.
    if (rowCount() > 0) {
        clear(All);
    }
    // run drops any earlier pending call, so repeated calls before the listing ends reload once.
    d->cacheListed.run(this, [this] { d->reloadFromKeyCache(); });
}

QModelIndex AbstractKeyListModel::addKey(const GpgME::Key &key)
{
    // Unlike addKeys, the key is neither filtered for null nor reordered here; insertKeys gets it
    // as given.
    d->takeRecords({key});
    const QList<QModelIndex> result = insertKeys({key});
    return result.empty() ? QModelIndex() : result.front();
}

QList<QModelIndex> AbstractKeyListModel::addKeys(const std::vector<GpgME::Key> &keys)
{
    return d->addKeys(std::vector<GpgME::Key>(keys));
}

void AbstractKeyListModel::removeKey(const GpgME::Key &key)
{
    if (key.isNull()) {
        return;
    }
    eraseKey(key);
    // The record is forgotten after the row is erased.
    d->forget(key);
}

void AbstractKeyListModel::setGroups(const std::vector<KeyGroup> &groups)
{
    // One reset, or part of an outer one, for clearing and replacing the groups.
    const bool began = d->beginReset();
    clear(Groups);
    replaceGroups(groups);
    d->endReset(began);
}

QModelIndex AbstractKeyListModel::addGroup(const KeyGroup &group)
{
    // A null group gets no row and an invalid index.
    if (group.isNull()) {
        return {};
    }
    return appendGroup(group);
}

bool AbstractKeyListModel::removeGroup(const KeyGroup &group)
{
    if (group.isNull()) {
        return false;
    }
    return eraseGroup(group);
}

void AbstractKeyListModel::clear(ItemTypes types)
{
    const bool began = d->beginReset();
    clearItems(types);
    // Records are retired only when keys are cleared; clearing groups alone keeps them.
    if (types & Keys) {
        d->records.retire();
    }
    d->endReset(began);
}

void AbstractKeyListModel::clear()
{
    clear(All);
}
