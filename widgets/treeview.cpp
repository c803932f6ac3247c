/*
 * A QTreeView that passes its column layout, header and sort menus, cell copying and Left/Right
 * cell moves to a TreeViewHelper it owns. Event overrides ask the helper first and fall back to
 * QTreeView when the helper leaves the event unused.
 */
#include <Vemo/widgets/treeview.h>

#include <Vemo/widgets/treeviewhelper_p.h>

#include <QHeaderView>

namespace Vemo {

TreeView::TreeView(QWidget *parent) : QTreeView(parent), d(std::make_unique<TreeViewHelper>(this))
{
    // Without this filter, context menu events on the header would never reach eventFilter and the
    // column menu.
    header()->installEventFilter(this);
}

TreeView::~TreeView() = default;

bool TreeView::restoreColumnLayout(const QString &groupName)
{
    return d->restoreColumnLayout(groupName);
}

void TreeView::saveColumnLayout(const QString &groupName)
{
    d->saveColumnLayout(groupName);
}

void TreeView::resizeToContentsLimited()
{
    d->resizeToContentsLimited();
}

QMenu *TreeView::columnVisibilityMenu()
{
    return d->columnVisibilityMenu();
}

QMenu *TreeView::columnSortingMenu()
{
    return d->columnSortingMenu();
}

QAction *TreeView::copyCellContentsAction()
{
    return d->copyCellContentsAction();
}

bool TreeView::eventFilter(QObject *watched, QEvent *event)
{
    return d->headerEventFilter(watched, event) || QTreeView::eventFilter(watched, event);
}

void TreeView::keyPressEvent(QKeyEvent *event)
{
    if (!d->copyOnCopyKey(event)) {
        QTreeView::keyPressEvent(event);
    }
}

void TreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    // The base handler runs first, so the queued call reads the current index after focus has
    // settled.
    d->announceCurrentLater([this](const QModelIndex &current) { currentChanged(current, QModelIndex()); });
}

QModelIndex TreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveLeft && cursorAction != MoveRight) {
        return QTreeView::moveCursor(cursorAction, modifiers);
    }
    // The base move runs inside the helper, which changes two view settings for the length of this
    // call only.
    return d->moveCursorByCell([&]() { return QTreeView::moveCursor(cursorAction, modifiers); });
}

} // namespace Vemo
