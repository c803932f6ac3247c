#pragma once

#include <Vemo/vemo_export.h>

#include <QSortFilterProxyModel>

#include <memory>

namespace Vemo {

class KeyFilter;

// The filter manager's list of key filters for views to choose from, preceded by filters that the
// owner adds for this model only. The manager's rows keep their order and data; they only move
// down by the number of added filters. Added filters follow the manager's protocol restriction
// the way the manager's own filters do. GUI thread only.
//
// Rows, top to bottom: the added filters, the last one added first; then the seven built-in
// filters in this order: "my-certificates" ("My Own"), "trusted-certificates",
// "other-certificates", "all-certificates", "not-certified-certificates", "full-certificates",
// "not-validated-certificates"; then the filters of the application's "libvemorarc", the most
// specific first. A combo box over the model thus starts at "My Own": to start at another
// filter, set the current row to the one whose FilterIdRole is that filter's id.
//
// Every filter is listed, whatever its match contexts. One that only gives keys their look
// (KeyFilter::Appearance alone, "match-contexts=appearance" in "libvemorarc") matches no key when
// it filters: chosen in KeyListSortFilterProxyModel::setKeyFilter(), it shows an empty list. A view
// that lets the user choose a filter therefore leaves out the rows whose FilterMatchContextsRole
// lacks KeyFilter::Filtering (the README shows a small proxy doing that).
//
// One column. Roles (KeyFilterManager::ModelRoles): Qt::DisplayRole the filter's translated name,
// Qt::ToolTipRole its description, Qt::DecorationRole its icon name (a QString, not a QIcon),
// KeyFilterManager::FilterIdRole its id (a QString, as keyFilterByID() takes it),
// FilterMatchContextsRole its KeyFilter::MatchContexts and KeyFilterManager::FilterRole the
// filter itself, a std::shared_ptr<KeyFilter> to pass to
// KeyListSortFilterProxyModel::setKeyFilter():
//
//     const auto filter = index.data(KeyFilterManager::FilterRole).value<std::shared_ptr<KeyFilter>>();
class VEMO_EXPORT KeyFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit KeyFilterModel(QObject *parent = nullptr);
    ~KeyFilterModel() override;

    // The filter becomes row 0. A filter that contradicts the manager's protocol restriction is
    // dropped at once.
    void prependCustomFilter(const std::shared_ptr<KeyFilter> &filter);
    bool isCustomFilter(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
