#pragma once

#include <Vemo/models/keylistmodelinterface.h>

#include <QList>
#include <QModelIndex>

#include <vector>

namespace Vemo {

// The list look-ups of a proxy that answers the key list questions through its source: the
// indexes are mapped one by one, in order. Without a source interface the result is empty.
template<typename ToSource>
std::vector<GpgME::Key> keysThroughSource(
    const KeyListModelInterface *source, const QList<QModelIndex> &indexes, ToSource toSource)
{
    if (!source) {
        return {};
    }
    QList<QModelIndex> mapped;
    mapped.reserve(indexes.size());
    for (const QModelIndex &index : indexes) {
        mapped.push_back(toSource(index));
    }
    return source->keys(mapped);
}

template<typename FromSource>
QList<QModelIndex> indexesThroughSource(
    const KeyListModelInterface *source, const std::vector<GpgME::Key> &keys, FromSource fromSource)
{
    if (!source) {
        return {};
    }
    QList<QModelIndex> result = source->indexes(keys);
    for (QModelIndex &index : result) {
        index = fromSource(index);
    }
    return result;
}

} // namespace Vemo
