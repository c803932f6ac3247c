#pragma once

// The three proxies the selection combos stack between their key list models and the combo boxes.
// They are private to the selection widgets; applications only see them as the combos' models.
// The key combo's rows are keys; the user-ID combo's rows are user IDs (of a UserIDProxyModel).

#include <Vemo/engine/keyusage.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <QAbstractProxyModel>
#include <QIcon>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QVariant>

namespace Vemo::Selection {

// The data of the entry a combo shows while the key cache lists.
inline const QString loadingKeysData = QStringLiteral("-libvemo-loading-keys");

enum class Rows {
    Keys,
    UserIDs,
};

// Lets the combo's default key through even where the text or key filter would hide it.
class SortFilterProxyModel : public KeyListSortFilterProxyModel
{
    Q_OBJECT
public:
    using KeyListSortFilterProxyModel::KeyListSortFilterProxyModel;

    // Set by the owning combo, which invalidates the filter itself when it changes the value.
    QString alwaysAcceptedFingerprint;

    // Lets the combo's default key for the key filter's protocol (else the protocol-less one)
    // through and returns its fingerprint.
    QString acceptDefaultKey(const QMap<GpgME::Protocol, QString> &defaultKeys);

    // The id filter, taken as literal text.
    void setIdFilter(const QString &id);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};

// Sorts the keys (or user IDs) into the combo's order and shows each as a one-line summary.
class SortAndFormatCertificatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    SortAndFormatCertificatesProxyModel(KeyUsage::Flags usage, QObject *parent = nullptr);
    SortAndFormatCertificatesProxyModel(Rows rows, KeyUsage::Flags usage, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    Formatting::IconProvider m_iconProvider;
    Rows m_rows = Rows::Keys;
};

struct CustomItem
{
    QIcon icon;
    QString text;
    QVariant data;
    QString toolTip;
};

// A flat list: the leading custom items, the source's top-level rows, the trailing custom items.
// Over user-ID rows a custom item also answers UserIDRole, with its data.
class CustomItemsProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit CustomItemsProxyModel(QObject *parent = nullptr);
    explicit CustomItemsProxyModel(Rows rows, QObject *parent = nullptr);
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
    Rows m_rows = Rows::Keys;
};

} // namespace Vemo::Selection
