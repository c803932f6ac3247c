#include <Vemo/models/keyrearrangecolumnsproxymodel.h>

#include <Vemo/keycache/keygroup.h>

using namespace Vemo;

namespace {

// The proxy cell in the first shown column of a source row (the source answers in its column 0,
// which the proxy may show elsewhere or not at all).
QModelIndex firstShownCell(const TvRearrangeColumnsProxyModel &proxy, const QModelIndex &sourceIndex)
{
    const int firstSourceColumn = proxy.sourceColumnForProxyColumn(0);
    if (!sourceIndex.isValid() || firstSourceColumn < 0) {
        return {};
    }
    return proxy.mapFromSource(sourceIndex.siblingAtColumn(firstSourceColumn));
}

} // namespace

KeyRearrangeColumnsProxyModel::KeyRearrangeColumnsProxyModel(QObject *parent) : TvRearrangeColumnsProxyModel(parent) { }

KeyRearrangeColumnsProxyModel::~KeyRearrangeColumnsProxyModel() = default;

KeyListModelInterface *KeyRearrangeColumnsProxyModel::klm() const
{
    return dynamic_cast<KeyListModelInterface *>(sourceModel());
}

GpgME::Key KeyRearrangeColumnsProxyModel::key(const QModelIndex &index) const
{
    const KeyListModelInterface *source = klm();
    return source ? source->key(mapToSource(index)) : GpgME::Key();
}

std::vector<GpgME::Key> KeyRearrangeColumnsProxyModel::keys(const QList<QModelIndex> &indexes) const
{
    const KeyListModelInterface *source = klm();
    if (!source) {
        return {};
    }
    QList<QModelIndex> mapped;
    mapped.reserve(indexes.size());
    for (const QModelIndex &index : indexes) {
        mapped.push_back(mapToSource(index));
    }
    return source->keys(mapped);
}

KeyGroup KeyRearrangeColumnsProxyModel::group(const QModelIndex &index) const
{
    const KeyListModelInterface *source = klm();
    return source ? source->group(mapToSource(index)) : KeyGroup();
}

QModelIndex KeyRearrangeColumnsProxyModel::index(const GpgME::Key &key) const
{
    const KeyListModelInterface *source = klm();
    return source ? firstShownCell(*this, source->index(key)) : QModelIndex();
}

QList<QModelIndex> KeyRearrangeColumnsProxyModel::indexes(const std::vector<GpgME::Key> &keys) const
{
    const KeyListModelInterface *source = klm();
    if (!source) {
        return {};
    }
    QList<QModelIndex> result = source->indexes(keys);
    for (QModelIndex &index : result) {
        index = firstShownCell(*this, index);
    }
    return result;
}

QModelIndex KeyRearrangeColumnsProxyModel::index(const KeyGroup &group) const
{
    const KeyListModelInterface *source = klm();
    return source ? firstShownCell(*this, source->index(group)) : QModelIndex();
}

void KeyRearrangeColumnsProxyModel::sort(int column, Qt::SortOrder order)
{
    // The column map decides, not a cell of row 0: a source without rows has no such cell.
    QAbstractItemModel *source = sourceModel();
    if (!source) {
        return;
    }
    if (column < 0) {
        source->sort(column, order);
        return;
    }
    const int sourceColumn = sourceColumnForProxyColumn(column);
    if (sourceColumn >= 0) {
        source->sort(sourceColumn, order);
    }
}
