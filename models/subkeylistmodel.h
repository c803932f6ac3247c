#pragma once

#include <Vemo/vemo_export.h>

#include <QAbstractTableModel>
#include <QList>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {

// A table of the subkeys of one key, in the key's own order: ID, type, validity dates, status,
// strength and usage. Answers the Display, Edit and ToolTip roles; the date columns sort by their
// Edit role (a QDate). A change of the default locale or the time zone is announced over the date
// columns from the event loop.
class VEMO_EXPORT SubkeyListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SubkeyListModel(QObject *parent = nullptr);
    ~SubkeyListModel() override;

    GpgME::Key key() const;

    // A null subkey for an invalid index.
    GpgME::Subkey subkey(const QModelIndex &index) const;
    // One entry per index, in order (a null subkey for an invalid one).
    std::vector<GpgME::Subkey> subkeys(const QList<QModelIndex> &indexes) const;

    using QAbstractTableModel::index;
    // The first row whose subkey has the same key ID (regardless of case); invalid if none.
    QModelIndex index(const GpgME::Subkey &subkey, int column = 0) const;
    QList<QModelIndex> indexes(const std::vector<GpgME::Subkey> &subkeys) const;

    int columnCount(const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public Q_SLOTS:
    // Another key resets the model; a newer listing of the shown key updates its rows in place (a
    // layout change when it has more subkeys, removed rows when it has fewer).
    void setKey(const GpgME::Key &key);
    void clear();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
