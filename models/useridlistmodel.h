#pragma once

#include <Vemo/vemo_export.h>

#include <QAbstractItemModel>
#include <QList>

#include <gpgme++/key.h>

#include <memory>

namespace Vemo {

// The user IDs of one key as a two-level tree: each user ID with one row per certifying key
// under it (the certification that GpgME's order puts last among that signer's), in nine
// columns: signer key ID, name, e-mail, status, exportable, valid from, valid until, tags (the
// certification remarks, when enabled) and trust signature domain. The texts are written again when
// the attribute order, the default locale or the time zone change, and announced from the event
// loop; the header's size hint follows the application's font.
//
// Column 0 holds the longest texts, the user IDs: its header's Qt::SizeHintRole asks for room for
// a user ID of common length. Views that size columns by their contents or hints use it
// (QHeaderView::ResizeToContents, QTreeView::resizeColumnToContents(),
// TreeView::resizeToContentsLimited()); a view left as it is starts every column at the header's
// default width (100 pixels), which no model can change, so size the columns after setKey():
//
//     view->setModel(model);
//     view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
class VEMO_EXPORT UserIDListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit UserIDListModel(QObject *parent = nullptr);
    ~UserIDListModel() override;

    GpgME::Key key() const;
    // Read by the next setKey().
    void enableRemarks(bool value);

    // Null on certification rows and for an invalid index.
    GpgME::UserID userID(const QModelIndex &index) const;
    QList<GpgME::UserID> userIDs(const QModelIndexList &indexes) const;
    // Null on user-ID rows and for an invalid index.
    GpgME::UserID::Signature signature(const QModelIndex &index) const;
    QList<GpgME::UserID::Signature> signatures(const QModelIndexList &indexes) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public Q_SLOTS:
    void setKey(const GpgME::Key &key);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
