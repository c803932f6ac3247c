/*
 * A QTreeWidget with the same column layout handling, header and sort menus, cell copying and
 * Left/Right cell moves as TreeView, passed to a TreeViewHelper it owns. Event overrides ask the
 * helper first and fall back to QTreeWidget when it does not use the event.
 */
#include <Vemo/widgets/treewidget.h>

#include <Vemo/widgets/treeviewhelper_p.h>

#include <QHeaderView>

namespace Vemo {

TreeWidget::TreeWidget(QWidget *parent) : QTreeWidget(parent), d(std::make_unique<TreeViewHelper>(this))
{
    // The header's context menu events reach eventFilter, and so the helper's column menu, only
    // through this filter.
    header()->installEventFilter(this);
}

TreeWidget::~TreeWidget() = default;

bool TreeWidget::restoreColumnLayout(const QString &groupName)
{
    return d->restoreColumnLayout(groupName);
}

void TreeWidget::saveColumnLayout(const QString &groupName)
{
    d->saveColumnLayout(groupName);
}

void TreeWidget::resizeToContentsLimited()
{
    d->resizeToContentsLimited();
}

QMenu *TreeWidget::columnVisibilityMenu()
{
    return d->columnVisibilityMenu();
}

QMenu *TreeWidget::columnSortingMenu()
{
    return d->columnSortingMenu();
}

QAction *TreeWidget::copyCellContentsAction()
{
    return d->copyCellContentsAction();
}

bool TreeWidget::eventFilter(QObject *watched, QEvent *event)
{
    return d->headerEventFilter(watched, event) || QTreeWidget::eventFilter(watched, event);
}

void TreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (!d->copyOnCopyKey(event)) {
        QTreeWidget::keyPressEvent(event);
    }
}

void TreeWidget::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    // The queued call re-reports the current index through currentChanged, with an invalid
    // previous index.
    d->announceCurrentLater([this](const QModelIndex &current) { currentChanged(current, QModelIndex()); });
}

QModelIndex TreeWidget::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction != MoveLeft && cursorAction != MoveRight) {
        return QTreeWidget::moveCursor(cursorAction, modifiers);
    }
    // Up, Down and the other moves go straight to the base class; Left and Right run it through
    // the helper's changed settings.
    return d->moveCursorByCell([&]() { return QTreeWidget::moveCursor(cursorAction, modifiers); });
}

} // namespace Vemo
