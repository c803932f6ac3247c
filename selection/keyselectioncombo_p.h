#pragma once

// The three proxies the key selection combo stacks between its key list model and the combo box.
// They are private to the selection widgets; applications only see them as the combo's models.

#include <Vemo/engine/keyusage.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QAbstractProxyModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QVariant>

namespace Vemo::Selection {

// Lets the combo's default key through even where the text or key filter would hide it.
class SortFilterProxyModel : public KeyListSortFilterProxyModel
{
    Q_OBJECT
public:
    using KeyListSortFilterProxyModel::KeyListSortFilterProxyModel;

    // Set by the owning combo, which invalidates the filter itself when it changes the value.
    QString alwaysAcceptedFingerprint;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Sorts the keys into the combo's order and shows each as a one-line summary.
class SortAndFormatCertificatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    SortAndFormatCertificatesProxyModel(KeyUsage::Flags usage, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    Formatting::IconProvider m_iconProvider;
};

struct CustomItem
{
    QIcon icon;
    QString text;
    QVariant data;
    QString toolTip;
};

// A flat list: the leading custom items, the source's top-level rows, the trailing custom items.
class CustomItemsProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit CustomItemsProxyModel(QObject *parent = nullptr);
    ~CustomItemsProxyModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    void setSourceModel(QAbstractItemModel *source) override;

    int leadingCount() const { return int(m_leading.size()); }
    int sourceCount() const;

    void prependItem(CustomItem *item);
    void appendItem(CustomItem *item);
    void removeItem(const QVariant &data);

private:
    bool isCustom(int row) const;
    CustomItem *item(int row) const;
    void sourceLayoutAboutToBeChanged(
        const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint);
    void sourceLayoutChanged(const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint);

    QList<CustomItem *> m_leading;
    QList<CustomItem *> m_trailing;
    QModelIndexList m_layoutChangeProxyIndexes;
    QList<QPersistentModelIndex> m_layoutChangeSourceIndexes;
    QList<QMetaObject::Connection> m_sourceConnections;
};

} // namespace Vemo::Selection
