#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/models/abstractkeylistsortfilterproxymodel.h>

#include <memory>

namespace Vemo {

// A key list with one row per identity: an OpenPGP key gives a row for each user ID, an S/MIME
// certificate one for each distinct e-mail address (or one for its subject when it has none), a
// key group one row. The user-ID columns are the row's own, the other columns the key's; each row
// answers UserIDRole with its GpgME::UserID.
//
// Neither sorts nor filters: stack a sort and filter proxy on it for that. It follows its source
// change by change: rows inserted or removed there insert or remove their rows here, changed rows
// are one change in place over all their rows (a key whose number of rows changed has its rows
// replaced first), a layout change or a move within the top level is a layout change here, and a
// reset (or a change of columns) is one.
class VEMO_EXPORT UserIDProxyModel : public AbstractKeyListSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit UserIDProxyModel(QObject *parent = nullptr);
    ~UserIDProxyModel() override;

    void setSourceModel(QAbstractItemModel *source) override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    // The rows keep the source's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // A second proxy with this one's parent and source, filled at once.
    UserIDProxyModel *clone() const override;

    using AbstractKeyListSortFilterProxyModel::index;
    // Invalid: a key or a group may stand for several rows; indexes() gives a key's first row.
    QModelIndex index(const GpgME::Key &key) const override;
    QModelIndex index(const KeyGroup &group) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
