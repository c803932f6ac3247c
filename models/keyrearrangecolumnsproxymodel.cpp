/*
 * Answers the key list questions for a column-rearranging proxy by passing them to its source.
 * Proxy indexes are mapped to the source before the source is asked, and source indexes that come
 * back are mapped to the cell in the proxy's first shown column. With no key list source, every
 * look-up gives a null key, a null group or an invalid index.
 */
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>

#include <Vemo/models/proxylookups_p.h>

#include <Vemo/keycache/keygroup.h>

using namespace Vemo;

namespace {

// The proxy cell in the first shown column of a source row (the source answers in its column 0,
// which the proxy may show elsewhere or not at all).
QModelIndex firstShownCell(const TvRearrangeColumnsProxyModel &proxy, const QModelIndex &sourceIndex)
{
    // A negative source column leaves the row no cell to be shown in, so the result is invalid.
    const int firstSourceColumn = proxy.sourceColumnForProxyColumn(0);
    if (!sourceIndex.isValid() || firstSourceColumn < 0) {
        return {};
    }
    // For example, with source columns {3, 0, 1}, proxy column 0 shows source column 3, so the
    // row's column-3 sibling is mapped and lands in proxy column 0.
    return proxy.mapFromSource(sourceIndex.siblingAtColumn(firstSourceColumn));
}

} // namespace

KeyRearrangeColumnsProxyModel::KeyRearrangeColumnsProxyModel(QObject *parent) : TvRearrangeColumnsProxyModel(parent) { }

KeyRearrangeColumnsProxyModel::~KeyRearrangeColumnsProxyModel() = default;

KeyListModelInterface *KeyRearrangeColumnsProxyModel::klm() const
{
    // A cross cast, since the interface is a second base and not a QObject; it is null without a
    // source.
    return dynamic_cast<KeyListModelInterface *>(sourceModel());
}

GpgME::Key KeyRearrangeColumnsProxyModel::key(const QModelIndex &index) const
{
    const KeyListModelInterface *source = klm();
    // The source reads keys only from its own indexes, so the proxy index is mapped first.
    return source ? source->key(mapToSource(index)) : GpgME::Key();
}

std::vector<GpgME::Key> KeyRearrangeColumnsProxyModel::keys(const QList<QModelIndex> &indexes) const
{
    return keysThroughSource(klm(), indexes, [this](const QModelIndex &index) { return mapToSource(index); });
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
    return indexesThroughSource(klm(), keys, [this](const QModelIndex &index) { return firstShownCell(*this, index); });
}

QModelIndex KeyRearrangeColumnsProxyModel::index(const KeyGroup &group) const
{
    const KeyListModelInterface *source = klm();
    return source ? firstShownCell(*this, source->index(group)) : QModelIndex();
}
