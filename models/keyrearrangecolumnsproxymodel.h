#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/platform/tvrearrangecolumnsproxymodel.h>

namespace Vemo {

// Shows a chosen subset and order of a key list model's columns (setSourceColumns) and still
// answers the key list questions through its source, so that a view over it can ask for the keys
// and groups behind its indexes. The source should be a key list model or one of its proxies;
// with any other source the look-ups give null keys, null groups and invalid indexes. sort() sorts
// the source by the source column that the proxy column shows (from the column list, so also while
// the source has no rows); a negative column asks the source for its own order.
class VEMO_EXPORT KeyRearrangeColumnsProxyModel : public TvRearrangeColumnsProxyModel, public KeyListModelInterface
{
public:
    explicit KeyRearrangeColumnsProxyModel(QObject *parent = nullptr);
    ~KeyRearrangeColumnsProxyModel() override;

    // The source as a key list model; null without a source or when it is none.
    KeyListModelInterface *klm() const;

    GpgME::Key key(const QModelIndex &index) const override;
    std::vector<GpgME::Key> keys(const QList<QModelIndex> &indexes) const override;
    KeyGroup group(const QModelIndex &index) const override;
    using TvRearrangeColumnsProxyModel::index;
    // In the first shown column (proxy column 0) of the key's or group's row.
    QModelIndex index(const GpgME::Key &key) const override;
    QList<QModelIndex> indexes(const std::vector<GpgME::Key> &keys) const override;
    QModelIndex index(const KeyGroup &group) const override;
};

} // namespace Vemo
