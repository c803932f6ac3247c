#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/models/keylistmodelinterface.h>

#include <QSortFilterProxyModel>

namespace Vemo {

// A sort and filter proxy that also answers the key list questions, through its source: sorts on
// the Edit role (dates sort as dates), filters on the Display role without regard to case.
class VEMO_EXPORT AbstractKeyListSortFilterProxyModel : public QSortFilterProxyModel, public KeyListModelInterface
{
    Q_OBJECT
    Q_INTERFACES(Vemo::KeyListModelInterface)
public:
    explicit AbstractKeyListSortFilterProxyModel(QObject *parent = nullptr);
    ~AbstractKeyListSortFilterProxyModel() override;

    // A new proxy of the same kind, for the caller to own: no parent, no source.
    virtual AbstractKeyListSortFilterProxyModel *clone() const = 0;

    GpgME::Key key(const QModelIndex &index) const override;
    std::vector<GpgME::Key> keys(const QList<QModelIndex> &indexes) const override;
    KeyGroup group(const QModelIndex &index) const override;
    using QSortFilterProxyModel::index;
    QModelIndex index(const GpgME::Key &key) const override;
    QList<QModelIndex> indexes(const std::vector<GpgME::Key> &keys) const override;
    QModelIndex index(const KeyGroup &group) const override;

protected:
    // Takes only the sort and filter settings above, nothing else of the other proxy.
    AbstractKeyListSortFilterProxyModel(const AbstractKeyListSortFilterProxyModel &other);

private:
    void init();
};

} // namespace Vemo
