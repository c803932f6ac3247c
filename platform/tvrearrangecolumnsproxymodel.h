#pragma once

#include <Vemo/tvf6_export.h>

#include <QAbstractProxyModel>
#include <QList>

#include <memory>

// Shows a chosen subset of the source's columns in a chosen order: proxy column i is the source
// column sourceColumns[i]. A column may be shown more than once; columns not listed are hidden.
// Rows, hierarchy and every change of the source pass through (children hang below column 0, as
// views expect). Listed columns the source does not have are left out with a warning; after a
// reset or a change of the source's columns the list is applied anew.
class TVF6_EXPORT TvRearrangeColumnsProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit TvRearrangeColumnsProxyModel(QObject *parent = nullptr);
    ~TvRearrangeColumnsProxyModel() override;

    void setSourceModel(QAbstractItemModel *sourceModel) override;
    void setSourceColumns(const QList<int> &columns);

    // -1 when the proxy column does not exist.
    int sourceColumnForProxyColumn(int proxyColumn) const;
    // The first proxy column showing it, or -1 when the source column is not shown.
    int proxyColumnForSourceColumn(int sourceColumn) const;

    // A source index of a column that is not shown maps to an invalid index.
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex buddy(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Sorts the source by the source column shown in the proxy column; a negative column is passed
    // on as it is (the source's own order), a column the proxy does not have sorts nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
