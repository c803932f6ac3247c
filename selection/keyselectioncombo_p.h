#pragma once

// The three proxies the selection combos stack between their key list models and the combo boxes.
// They are private to the selection widgets; applications only see them as the combos' models.
// The key combo's rows are keys; the user-ID combo's rows are user IDs (of a UserIDProxyModel).

#include <Vemo/engine/keyusage.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/vemo_export.h>

#include <QAbstractProxyModel>
#include <QIcon>
#include <QMap>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Vemo::Selection {

class ListingSearchTexts;

// The data of the entry a combo shows while the key cache lists.
inline const QString loadingKeysData = QStringLiteral("-libvemo-loading-keys");

enum class Rows {
    Keys,
    UserIDs,
};

struct CustomItem
{
    QIcon icon;
    QString text;
    QVariant data;
    QString toolTip;
};

} // namespace Vemo::Selection

// The proxies stand outside the library's namespace so that their meta-objects carry the plain
// class names; the library uses them as Vemo::Selection names (below).

// Lets the combo's default key through even where the text or key filter would hide it.
class VEMO_TESTS_EXPORT SortFilterProxyModel : public Vemo::KeyListSortFilterProxyModel
{
    Q_OBJECT
public:
    using Vemo::KeyListSortFilterProxyModel::KeyListSortFilterProxyModel;
    ~SortFilterProxyModel() override;

    // Set by the owning combo, which invalidates the filter itself when it changes the value.
    QString alwaysAcceptedFingerprint;

    // Lets the combo's default key for the key filter's protocol (else the protocol-less one)
    // through and returns its fingerprint.
    QString acceptDefaultKey(const QMap<GpgME::Protocol, QString> &defaultKeys);

    // The id filter, taken as literal text.
    void setIdFilter(const QString &id);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // The verdict on a key row of a key list model from the texts of the key cache's listing
    // (shared by every combo), when those decide it; none when the inherited filter must judge.
    std::optional<bool> verdictFromListing(const GpgME::Key &key, const char *fingerprint, int row) const;

    // The always-accepted fingerprint as the keys carry it, and the value it was made from.
    mutable QString m_acceptedFor;
    mutable QByteArray m_acceptedLatin1;
    mutable bool m_acceptedComparable = false;
    // The id filter as given and the expression it was set as: while the filter is that
    // expression, the id is searched as plain text.
    QString m_idFilter;
    QRegularExpression m_idExpression;
    // The listing's texts the rows were last judged by and, found in them once per id filter and
    // listing, the places of the keys whose user IDs hold the folded id.
    mutable std::shared_ptr<const Vemo::Selection::ListingSearchTexts> m_listing;
    // The count of the cache's listings when there was none to judge by.
    mutable std::uint64_t m_listingMissingAt = 0;
    mutable bool m_holdingKnown = false;
    mutable std::vector<int> m_holding;
    mutable bool m_idMayBeInFingerprints = false;
};

// Sorts the keys (or user IDs) into the combo's order and shows each as a one-line summary.
class VEMO_TESTS_EXPORT SortAndFormatCertificatesProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    SortAndFormatCertificatesProxyModel(Vemo::KeyUsage::Flags usage, QObject *parent = nullptr);
    SortAndFormatCertificatesProxyModel(
        Vemo::Selection::Rows rows, Vemo::KeyUsage::Flags usage, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // Whether the source is a filter proxy over a key list model, which keeps each key's summary
    // line.
    bool summariesKept() const;

    Vemo::Formatting::IconProvider m_iconProvider;
    Vemo::Selection::Rows m_rows = Vemo::Selection::Rows::Keys;
};

// A flat list: the leading custom items, the source's top-level rows, the trailing custom items.
// Over user-ID rows a custom item also answers UserIDRole, with its data.
class VEMO_TESTS_EXPORT CustomItemsProxyModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    using CustomItem = Vemo::Selection::CustomItem;

    explicit CustomItemsProxyModel(QObject *parent = nullptr);
    explicit CustomItemsProxyModel(Vemo::Selection::Rows rows, QObject *parent = nullptr);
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

    // The proxy owns the items.
    void prependItem(CustomItem *item);
    void appendItem(CustomItem *item);
    void removeItem(const QVariant &data);

private:
    bool isCustom(int row) const;
    // Null for a row that is not a custom one.
    CustomItem *item(int row) const;
    void sourceLayoutAboutToBeChanged(
        const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint);
    void sourceLayoutChanged(const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint);

    QList<CustomItem *> m_leading;
    QList<CustomItem *> m_trailing;
    // Across a layout change of the source: the persistent indexes on source rows with the source
    // rows they show, and those on trailing items with the items' positions.
    QModelIndexList m_layoutChangeProxyIndexes;
    QList<QPersistentModelIndex> m_layoutChangeSourceIndexes;
    QModelIndexList m_layoutChangeTrailingIndexes;
    QList<int> m_layoutChangeTrailingPositions;
    QList<QMetaObject::Connection> m_sourceConnections;
    Vemo::Selection::Rows m_rows = Vemo::Selection::Rows::Keys;
};

namespace Vemo::Selection {
using ::CustomItemsProxyModel;
using ::SortAndFormatCertificatesProxyModel;
using ::SortFilterProxyModel;
} // namespace Vemo::Selection
