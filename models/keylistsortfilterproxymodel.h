#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/models/abstractkeylistsortfilterproxymodel.h>

#include <memory>

namespace Vemo {

class KeyFilter;

// The library's key list proxy. The filter text is searched in a row's user IDs, its tags and the
// fingerprints of its subkeys (a group row: its name) unless a filter key column other than 0 is
// set; a key filter, when set, keeps only the rows it matches for filtering. A tree row is shown
// when one of the rows below it is: the row filter judges a row with the rows below it, and the
// rows above a row that comes, goes, moves or changes are judged again.
class VEMO_EXPORT KeyListSortFilterProxyModel : public AbstractKeyListSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit KeyListSortFilterProxyModel(QObject *parent = nullptr);
    ~KeyListSortFilterProxyModel() override;

    std::shared_ptr<const KeyFilter> keyFilter() const;
    // Re-filters unless it is the filter already set.
    void setKeyFilter(const std::shared_ptr<const KeyFilter> &filter);

    // Shares the key filter.
    KeyListSortFilterProxyModel *clone() const override;

    void setSourceModel(QAbstractItemModel *source) override;

protected:
    KeyListSortFilterProxyModel(const KeyListSortFilterProxyModel &other);
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
