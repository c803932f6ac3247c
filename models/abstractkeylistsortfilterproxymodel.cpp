/*
 * Passes each key and group lookup of KeyListModelInterface through to the source model, mapping
 * proxy indexes to source indexes on the way in and source indexes back to proxy indexes on the
 * way out. The source is checked for the interface on every call. If the source does not implement
 * it, the lookups give a null key, a null group, an invalid index, or whatever the shared helpers
 * make of a null source. Every constructor sorts by the edit role and filters the display text
 * without regard to case.
 */
#include <Vemo/models/abstractkeylistsortfilterproxymodel.h>

#include <Vemo/models/proxylookups_p.h>

#include <Vemo/keycache/keygroup.h>

using namespace Vemo;

namespace {

// Asked anew on every call: the source may change at any time.
const KeyListModelInterface *sourceInterface(const QAbstractItemModel *source)
{
    return dynamic_cast<const KeyListModelInterface *>(source);
}

} // namespace

AbstractKeyListSortFilterProxyModel::AbstractKeyListSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    init();
}

// Copies nothing from the other proxy: the copy starts without a parent or a source, with the same
// settings as a new proxy.
AbstractKeyListSortFilterProxyModel::AbstractKeyListSortFilterProxyModel(const AbstractKeyListSortFilterProxyModel &)
    : QSortFilterProxyModel(nullptr), KeyListModelInterface()
{
    init();
}

AbstractKeyListSortFilterProxyModel::~AbstractKeyListSortFilterProxyModel() = default;

void AbstractKeyListSortFilterProxyModel::init()
{
    // For a key list source, the date columns answer the edit role with dates, so those columns
    // sort by time rather than by their text.
    setSortRole(Qt::EditRole);
    setFilterRole(Qt::DisplayRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

GpgME::Key AbstractKeyListSortFilterProxyModel::key(const QModelIndex &index) const
{
    const KeyListModelInterface *source = sourceInterface(sourceModel());
    // An index with no source row maps to an invalid source index, and the source turns that into
    // its own answer for an invalid index.
    return source ? source->key(mapToSource(index)) : GpgME::Key();
}

std::vector<GpgME::Key> AbstractKeyListSortFilterProxyModel::keys(const QList<QModelIndex> &indexes) const
{
    // The shared helper takes the mapping as a lambda, so this proxy and others can use the same
    // loop over the indexes.
    return keysThroughSource(
        sourceInterface(sourceModel()), indexes, [this](const QModelIndex &index) { return mapToSource(index); });
}

KeyGroup AbstractKeyListSortFilterProxyModel::group(const QModelIndex &index) const
{
    const KeyListModelInterface *source = sourceInterface(sourceModel());
    return source ? source->group(mapToSource(index)) : KeyGroup();
}

QModelIndex AbstractKeyListSortFilterProxyModel::index(const GpgME::Key &key) const
{
    const KeyListModelInterface *source = sourceInterface(sourceModel());
    return source ? mapFromSource(source->index(key)) : QModelIndex();
}

QList<QModelIndex> AbstractKeyListSortFilterProxyModel::indexes(const std::vector<GpgME::Key> &keys) const
{
    return indexesThroughSource(
        sourceInterface(sourceModel()), keys, [this](const QModelIndex &index) { return mapFromSource(index); });
}

QModelIndex AbstractKeyListSortFilterProxyModel::index(const KeyGroup &group) const
{
    const KeyListModelInterface *source = sourceInterface(sourceModel());
    return source ? mapFromSource(source->index(group)) : QModelIndex();
}
