#pragma once

#include <Vemo/vemo_export.h>

#include <QTreeView>

#include <memory>

class QAction;
class QMenu;

namespace Vemo {

class TreeViewHelper;

// A tree view that keeps its column layout (which columns are shown, their order and widths, the
// sort column and direction) in a group of the application's state configuration, offers a header
// menu to show and hide columns and a menu to choose the sorting, copies the current cell with the
// Copy key, and moves between cells with Left and Right.
class VEMO_EXPORT TreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TreeView(QWidget *parent = nullptr);
    // Saves the layout when a group is known.
    ~TreeView() override;

    // Applies the layout stored in the group and from then on saves every change of the header
    // there. True when the group held a complete column layout.
    bool restoreColumnLayout(const QString &groupName);
    // Saves under groupName, or under the group last named when it is empty.
    void saveColumnLayout(const QString &groupName = QString());
    // Sizes every column to its contents, none wider than 400 pixels.
    void resizeToContentsLimited();

    // The header's menu of columns to show; owned by the view.
    QMenu *columnVisibilityMenu();
    // A menu to choose the sort column and direction; owned by the view.
    QMenu *columnSortingMenu();
    // A new Copy action (owned by the view) that copies the current cell; the caller places it.
    QAction *copyCellContentsAction();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    std::unique_ptr<TreeViewHelper> d;
};

} // namespace Vemo
