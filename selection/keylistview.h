#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/widgets/treewidget.h>

#include <QByteArray>
#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidgetItem>

#include <gpgme++/key.h>

#include <memory>

class QColor;
class QFont;
class QFontMetrics;

namespace Vemo {

class KeyListView;
class KeySelectionDialog;

// One row of a KeyListView: one key, its cells filled by the view's strategies.
class VEMO_EXPORT KeyListViewItem : public QTreeWidgetItem
{
public:
    // The item type of key rows; rows of any other type are not key rows.
    static constexpr int RTTI = 1001;

    KeyListViewItem(KeyListView *parent, const GpgME::Key &key);
    KeyListViewItem(KeyListView *parent, KeyListViewItem *after, const GpgME::Key &key);
    KeyListViewItem(KeyListViewItem *parent, const GpgME::Key &key);
    KeyListViewItem(KeyListViewItem *parent, KeyListViewItem *after, const GpgME::Key &key);
    // Deletes the children, then leaves the view's register.
    ~KeyListViewItem() override;

    // Replaces the key and fills every cell anew.
    void setKey(const GpgME::Key &key);
    const GpgME::Key &key() const { return m_key; }

    KeyListView *listView() const;
    KeyListViewItem *nextSibling() const;
    // Takes child out of this item's children (and out of the view's register).
    KeyListViewItem *takeItem(KeyListViewItem *child);

    // Orders by the column strategy's comparison in the view's sort column.
    bool operator<(const QTreeWidgetItem &other) const override;

    virtual QString toolTip(int column) const;

private:
    GpgME::Key m_key;
};

// A list of keys whose columns and cells come from a column strategy (and fonts and colours from
// an optional display strategy). Keys handed to slotAddKey are buffered and inserted together
// 500 ms after the first of a burst arrived, so that a listing of thousands of keys does not
// relayout the view per key. Rows are registered by primary fingerprint, so a later listing can
// refresh a row in place; X.509 certificates can be shown below their issuers.
class VEMO_EXPORT KeyListView : public TreeWidget
{
    Q_OBJECT
public:
    // What the columns are and what each cell shows. The columns end at the first empty title.
    class VEMO_EXPORT ColumnStrategy
    {
    public:
        virtual ~ColumnStrategy();
        virtual QString title(int column) const = 0;
        // Twice the title's width.
        virtual int width(int column, const QFontMetrics &metrics) const;
        virtual QHeaderView::ResizeMode resizeMode(int column) const;
        virtual QString text(const GpgME::Key &key, int column) const = 0;
        // Stored only when not empty.
        virtual QString accessibleText(const GpgME::Key &key, int column) const = 0;
        // The cell's text.
        virtual QString toolTip(const GpgME::Key &key, int column) const;
        // None.
        virtual QIcon icon(const GpgME::Key &key, int column) const;
        // Locale-aware comparison of the two cells' texts.
        virtual int compare(const GpgME::Key &left, const GpgME::Key &right, int column) const;
    };

    // Per-key fonts and colours; the defaults keep what they are given. A cell without a brush of
    // its own is given the palette's colour; a strategy that keeps it leaves the cell without one.
    class VEMO_EXPORT DisplayStrategy
    {
    public:
        virtual ~DisplayStrategy();
        virtual QFont keyFont(const GpgME::Key &key, const QFont &font) const;
        virtual QColor keyForeground(const GpgME::Key &key, const QColor &colour) const;
        virtual QColor keyBackground(const GpgME::Key &key, const QColor &colour) const;
    };

    // Takes ownership of both strategies. Without a column strategy the view has no columns.
    explicit KeyListView(const ColumnStrategy *columnStrategy, const DisplayStrategy *displayStrategy = nullptr,
        QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~KeyListView() override;

    // Removes every row and drops the keys not inserted yet.
    void clear();

    // Shows X.509 certificates below their issuers, or every row at the top level.
    virtual void setHierarchical(bool hierarchical);

    void registerItem(KeyListViewItem *item);
    void deregisterItem(const KeyListViewItem *item);
    // The row registered for the fingerprint: the first row added for it that is still shown.
    KeyListViewItem *itemByFingerprint(const QByteArray &fingerprint) const;

    // Takes a top-level item out of the view (and out of the register).
    QTreeWidgetItem *takeItem(QTreeWidgetItem *item);
    KeyListViewItem *firstChild() const;
    QList<KeyListViewItem *> selectedItems() const;
    KeyListViewItem *selectedItem() const;
    bool isMultiSelection() const;

public Q_SLOTS:
    // Shows the key with the next batch; a null key is ignored.
    virtual void slotAddKey(const GpgME::Key &key);
    // Updates the row of the key's fingerprint in place, or adds the key as new.
    virtual void slotRefreshKey(const GpgME::Key &key);

Q_SIGNALS:
    void doubleClicked(Vemo::KeyListViewItem *item, int column);
    void returnPressed(Vemo::KeyListViewItem *item);
// The signal shares its name with the item view's virtual selection hook, which it leaves alone;
// a using-declaration would make &KeyListView::selectionChanged ambiguous in connections.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void selectionChanged(Vemo::KeyListViewItem *item);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    void contextMenu(Vemo::KeyListViewItem *item, const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void slotEmitDoubleClicked(QTreeWidgetItem *item, int column);
    void slotEmitReturnPressed(QTreeWidgetItem *item);
    void slotEmitSelectionChanged();
    void slotEmitContextMenu(const QPoint &pos);
    // Inserts the buffered keys now; the key selection dialog calls it when its listings end.
    void slotUpdateTimeout();

private:
    friend class KeyListViewItem;
    friend class KeySelectionDialog;

    const ColumnStrategy *columnStrategy() const;
    const DisplayStrategy *displayStrategy() const;
    void doHierarchicalInsert(const GpgME::Key &key);
    void gatherScattered();
    void scatterGathered(KeyListViewItem *first);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
