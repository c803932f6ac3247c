#pragma once

// What TreeView and TreeWidget share: the column layout kept in the state configuration, the
// header menus and copying the current cell. Each view owns one helper and forwards to it, so the
// two classes behave alike; the helper needs only the QTreeView interface of its view.

#include <QActionGroup>
#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QString>

#include <functional>

class QAction;
class QEvent;
class QKeyEvent;
class QMenu;
class QObject;
class QTreeView;

namespace Vemo {

class TreeViewHelper
{
public:
    explicit TreeViewHelper(QTreeView *view);
    // Saves the layout under the remembered group (when there is one).
    ~TreeViewHelper();
    TreeViewHelper(const TreeViewHelper &) = delete;
    TreeViewHelper &operator=(const TreeViewHelper &) = delete;

    bool restoreColumnLayout(const QString &groupName);
    void saveColumnLayout(const QString &groupName = QString());
    void resizeToContentsLimited();

    QMenu *columnVisibilityMenu();
    QMenu *columnSortingMenu();
    QAction *copyCellContentsAction();
    void copyCurrentCellToClipboard();

    // The view's eventFilter: a context menu on the header pops up the column menu. True when the
    // event was consumed.
    bool headerEventFilter(QObject *watched, QEvent *event);
    // The view's keyPressEvent: the Copy key copies the current cell. True when the key was used.
    bool copyOnCopyKey(QKeyEvent *event);
    // The view's focusInEvent: announce(current) runs from the event loop, when there is a current
    // index then, so that the current item is announced again whenever the view gains focus.
    void announceCurrentLater(const std::function<void(const QModelIndex &)> &announce);
    // Runs baseMoveCursor so that Left and Right move between cells instead of collapsing and
    // expanding items.
    QModelIndex moveCursorByCell(const std::function<QModelIndex()> &baseMoveCursor);

private:
    void resizeColumnLimited(int column);
    void updateColumnVisibilityActions();
    void toggleColumnVisibility(QAction *action);
    void updateSortingActions();

    QTreeView *const m_view;
    QString m_stateGroupName;
    QMenu *m_columnVisibilityMenu = nullptr;
    QMenu *m_columnSortingMenu = nullptr;
    QActionGroup m_sortColumnGroup;
    QActionGroup m_sortOrderGroup;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Vemo
