/*
 * Keeps one tree view's column layout in a group of the state configuration and builds its header
 * menus. restoreColumnLayout names the group, applies what is stored and connects header changes
 * to saveColumnLayout, which the menus and the destructor also call. The two menus are built on
 * first request and parented to the view; their checked states are refreshed from the view each
 * time they are requested or toggled. The remaining methods serve the view's event overrides:
 * copying the current cell, re-announcing the current index and moving the cursor by cell.
 */
#include <Vemo/widgets/treeviewhelper_p.h>

#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/platform/tvstandardactions.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

namespace {

constexpr int maximumAutomaticWidth = 400;

int modelColumnCount(const QTreeView *view)
{
    // Without a model this gives 0, so every loop bounded by it runs no times and headerText is
    // never reached.
    return view->model() ? view->model()->columnCount() : 0;
}

QString headerText(const QTreeView *view, int column)
{
    return view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

namespace Vemo {

TreeViewHelper::TreeViewHelper(QTreeView *view) : m_view(view), m_sortColumnGroup(nullptr), m_sortOrderGroup(nullptr)
{
    // Exclusive groups keep exactly one sort column and one direction checked once an action is
    // checked.
    m_sortColumnGroup.setExclusive(true);
    m_sortOrderGroup.setExclusive(true);
}

TreeViewHelper::~TreeViewHelper()
{
    // Saving comes before disconnecting, so the view's final state is written under the remembered
    // group.
    saveColumnLayout();
    // The header, the menus and the actions outlive this helper by a little while the view is torn
    // down; nothing may reach the helper after this.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections)) {
        QObject::disconnect(connection);
    }
}

bool TreeViewHelper::restoreColumnLayout(const QString &groupName)
{
    if (groupName.isEmpty()) {
        // An empty name changes nothing: no group is remembered, nothing is restored and no save
        // connections are made.
        return false;
    }
    m_stateGroupName = groupName;
    QHeaderView *header = m_view->header();
    const TvConfigGroup group(TvSharedConfig::openStateConfig(), m_stateGroupName);
    const QList<bool> visibility = group.readEntry("ColumnVisibility", QList<bool>());
    const QList<int> order = group.readEntry("ColumnOrder", QList<int>());
    const QList<int> widths = group.readEntry("ColumnWidths", QList<int>());
    // The layout counts as complete only when all three lists are non-empty; this flag is also the
    // return value.
    const bool complete = !visibility.isEmpty() && !order.isEmpty() && !widths.isEmpty();

    if (complete) {
        const int sections = header->count();
        // The lists may be shorter than the header. With 5 sections and 3 stored entries, columns
        // 3 and 4 are hidden and columns 0 to 2 take their stored values.
        const int stored = int(std::min({visibility.size(), order.size(), widths.size()}));
        for (int column = 0; column < sections; ++column) {
            if (column >= stored) {
                m_view->hideColumn(column);
                continue;
            }
            const int width = widths[column];
            // A stored width of 0 is replaced by the header's default size, so the column does not
            // come back collapsed.
            header->resizeSection(column, width == 0 ? header->defaultSectionSize() : width);
            // Restoring only hides: a column the application hid stays hidden.
            if (!visibility[column]) {
                m_view->hideColumn(column);
            }
        }
        // Placing the column stored for each visual position in turn gives back every order
        // exactly; moving each column to its stored place in logical order does not, because
        // later moves shift the columns placed before.
        const int placed = std::min(stored, sections);
        for (int visual = 0; visual < sections; ++visual) {
            for (int column = 0; column < placed; ++column) {
                if (order[column] == visual) {
                    header->moveSection(header->visualIndex(column), visual);
                    break;
                }
            }
        }
    }

    // A view without a shown column has no header left to bring the others back with.
    if (header->count() > 0 && header->hiddenSectionCount() == header->count()) {
        // Column 0 is shown again and, if its width is 0, given the default width, so the user
        // still has a header to right-click.
        m_view->showColumn(0);
        if (m_view->columnWidth(0) == 0) {
            m_view->setColumnWidth(0, header->defaultSectionSize());
        }
    }

    // SortAscending holds int(Qt::SortOrder); only 1 (descending) gives descending, and any other
    // value gives ascending.
    const int storedOrder = group.readEntry("SortAscending", 0);
    // With no stored entry, a view with sorting enabled sorts by column 0; otherwise -1 leaves the
    // sorting as it is.
    const int sortColumn = group.readEntry("SortColumn", m_view->isSortingEnabled() ? 0 : -1);
    if (sortColumn >= 0) {
        m_view->sortByColumn(sortColumn, storedOrder == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    }

    const auto save = [this]() { saveColumnLayout(); };
    // Each resize, move or sort change from here on rewrites the whole group through
    // saveColumnLayout().
    m_connections << QObject::connect(header, &QHeaderView::sectionResized, m_view, save)
                  << QObject::connect(header, &QHeaderView::sectionMoved, m_view, save)
                  << QObject::connect(header, &QHeaderView::sortIndicatorChanged, m_view, save);
    return complete;
}

void TreeViewHelper::saveColumnLayout(const QString &groupName)
{
    if (!groupName.isEmpty()) {
        // A given name replaces the remembered group, so later calls without a name save there.
        m_stateGroupName = groupName;
    }
    if (m_stateGroupName.isEmpty()) {
        return;
    }
    const QHeaderView *header = m_view->header();
    TvConfigGroup group(TvSharedConfig::openStateConfig(), m_stateGroupName);
    QList<bool> visibility;
    QList<int> widths;
    QList<int> order;
    // The lists are indexed by logical column; order holds each column's visual index, which is
    // the form restoreColumnLayout reads back.
    for (int column = 0; column < header->count(); ++column) {
        visibility << !header->isSectionHidden(column);
        widths << header->sectionSize(column);
        order << header->visualIndex(column);
    }
    group.writeEntry("ColumnVisibility", visibility, TvConfigBase::Persistent);
    group.writeEntry("ColumnOrder", order, TvConfigBase::Persistent);
    group.writeEntry("ColumnWidths", widths, TvConfigBase::Persistent);
    group.writeEntry("SortAscending", int(header->sortIndicatorOrder()), TvConfigBase::Persistent);
    group.writeEntry(
        "SortColumn", header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1, TvConfigBase::Persistent);
    group.sync();
}

void TreeViewHelper::resizeColumnLimited(int column)
{
    m_view->resizeColumnToContents(column);
    // Contents are measured first, then capped: a 650-pixel column ends at 400, while a 120-pixel
    // one keeps 120.
    m_view->setColumnWidth(column, std::min(m_view->columnWidth(column), maximumAutomaticWidth));
}

void TreeViewHelper::resizeToContentsLimited()
{
    const int columns = modelColumnCount(m_view);
    for (int column = 0; column < columns; ++column) {
        resizeColumnLimited(column);
    }
}

QMenu *TreeViewHelper::columnVisibilityMenu()
{
    if (!m_columnVisibilityMenu) {
        // The menu is built once with one action per model column at that moment; later calls
        // reuse it and only refresh the checks.
        m_columnVisibilityMenu = new QMenu(m_view);
        m_columnVisibilityMenu->setTitle(tvi18nc("@title:menu", "View Columns"));
        const int columns = modelColumnCount(m_view);
        for (int column = 0; column < columns; ++column) {
            QAction *action = m_columnVisibilityMenu->addAction(headerText(m_view, column));
            action->setCheckable(true);
            // The column number is kept in the action's data, so each action finds its column
            // without relying on its position in the menu.
            action->setData(column);
            m_connections << QObject::connect(
                action, &QAction::triggered, m_view, [this, action]() { toggleColumnVisibility(action); });
        }
    }
    updateColumnVisibilityActions();
    return m_columnVisibilityMenu;
}

void TreeViewHelper::updateColumnVisibilityActions()
{
    const QList<QAction *> actions = m_columnVisibilityMenu->actions();
    int checked = 0;
    for (QAction *action : actions) {
        action->setChecked(!m_view->isColumnHidden(action->data().toInt()));
        checked += action->isChecked() ? 1 : 0;
    }
    // The last shown column cannot be hidden from the menu.
    for (QAction *action : actions) {
        // With three columns of which two are hidden, checked is 1, so only the shown column's
        // action is disabled and both hidden ones can still be checked.
        action->setEnabled(checked != 1 || !action->isChecked());
    }
}

void TreeViewHelper::toggleColumnVisibility(QAction *action)
{
    const int column = action->data().toInt();
    if (action->isChecked()) {
        m_view->showColumn(column);
        const int width = m_view->columnWidth(column);
        // A width of 0 or the default size is taken to mean that the column was never sized, so
        // only then is it fitted to its contents.
        if (width == 0 || width == m_view->header()->defaultSectionSize()) {
            resizeColumnLimited(column);
        }
    } else {
        m_view->hideColumn(column);
    }
    updateColumnVisibilityActions();
    if (m_columnSortingMenu) {
        const QList<QAction *> sortActions = m_sortColumnGroup.actions();
        // Sort actions were added in column order, so the column number is also the index into the
        // sort group.
        if (column < sortActions.size()) {
            sortActions[column]->setVisible(!m_view->isColumnHidden(column));
        }
    }
    // Menu changes are saved at once, just as header changes are.
    saveColumnLayout();
}

QMenu *TreeViewHelper::columnSortingMenu()
{
    if (!m_columnSortingMenu) {
        QHeaderView *header = m_view->header();
        m_columnSortingMenu = new QMenu(m_view);
        m_columnSortingMenu->addSection(
            tvi18nc("@title:menu title for a list of table columns to choose for sorting", "Sort by"));
        const int columns = modelColumnCount(m_view);
        for (int column = 0; column < columns; ++column) {
            QAction *action = m_columnSortingMenu->addAction(headerText(m_view, column));
            action->setCheckable(true);
            action->setData(column);
            m_sortColumnGroup.addAction(action);
            // A checked column keeps the current direction; the header's sort indicator change
            // then reaches the view's sorting and the save connection.
            QObject::connect(action, &QAction::triggered, m_view, [header, column](bool checked) {
                if (checked) {
                    header->setSortIndicator(column, header->sortIndicatorOrder());
                }
            });
        }
        m_columnSortingMenu->addSection(tvi18nc("@title:menu", "Sort Direction"));
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            QAction *action
                = m_columnSortingMenu->addAction(order == Qt::AscendingOrder ? tvi18nc("@action:inmenu", "Ascending")
                                                                             : tvi18nc("@action:inmenu", "Descending"));
            action->setCheckable(true);
            // Ascending is added first and Descending second, so int(Qt::SortOrder) (0 or 1)
            // indexes this group directly, as the section-click handler and updateSortingActions
            // rely on.
            m_sortOrderGroup.addAction(action);
            QObject::connect(action, &QAction::triggered, m_view, [header, order](bool checked) {
                if (checked) {
                    header->setSortIndicator(header->sortIndicatorSection(), order);
                }
            });
        }
        // A header click changes the sort, so the menu's checks are brought into line with it.
        m_connections << QObject::connect(header, &QHeaderView::sectionClicked, m_view, [this, header](int section) {
            const QList<QAction *> columnActions = m_sortColumnGroup.actions();
            if (section >= 0 && section < columnActions.size()) {
                columnActions[section]->setChecked(true);
            }
            m_sortOrderGroup.actions().at(int(header->sortIndicatorOrder()))->setChecked(true);
        });
    }
    updateSortingActions();
    return m_columnSortingMenu;
}

void TreeViewHelper::updateSortingActions()
{
    const QHeaderView *header = m_view->header();
    const QList<QAction *> columnActions = m_sortColumnGroup.actions();
    const int sortSection = header->sortIndicatorSection();
    for (int column = 0; column < columnActions.size(); ++column) {
        // Columns hidden in the view keep their sort actions but hide them from the menu.
        columnActions[column]->setVisible(!m_view->isColumnHidden(column));
        columnActions[column]->setChecked(column == sortSection);
    }
    m_sortOrderGroup.actions().at(int(header->sortIndicatorOrder()))->setChecked(true);
}

QAction *TreeViewHelper::copyCellContentsAction()
{
    QAction *action = TvStandardActions::copy(m_view);
    action->setToolTip(tvi18nc("@info:tooltip", "Copy cell contents to clipboard"));
    // Each call makes and connects a new action; the view parents it, and the caller decides where
    // to place it.
    m_connections << QObject::connect(action, &QAction::triggered, m_view, [this]() { copyCurrentCellToClipboard(); });
    return action;
}

void TreeViewHelper::copyCurrentCellToClipboard()
{
    const QModelIndex index = m_view->currentIndex();
    if (!index.isValid()) {
        return;
    }
    // ClipboardRole text from the model comes first, and the display text is used when it is
    // empty. When both are empty the clipboard is left unchanged.
    QString text = index.data(ClipboardRole).toString();
    if (text.isEmpty()) {
        text = index.data(Qt::DisplayRole).toString();
    }
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }
}

bool TreeViewHelper::headerEventFilter(QObject *watched, QEvent *event)
{
    // Only the header's menu is ours; index widgets keep their own context menus.
    if (watched != m_view->header() || event->type() != QEvent::ContextMenu) {
        return false;
    }
    const auto *contextEvent = static_cast<QContextMenuEvent *>(event);
    // The menu pops up at the event's position mapped through the view, and the event is reported
    // as consumed so the base filter does not handle it.
    columnVisibilityMenu()->popup(m_view->mapToGlobal(contextEvent->pos()));
    return true;
}

bool TreeViewHelper::copyOnCopyKey(QKeyEvent *event)
{
    if (!event->matches(QKeySequence::Copy)) {
        return false;
    }
    copyCurrentCellToClipboard();
    // Accepting the event and returning true keep the view's keyPressEvent from passing the key to
    // the base class.
    event->accept();
    return true;
}

void TreeViewHelper::announceCurrentLater(const std::function<void(const QModelIndex &)> &announce)
{
    // The call is queued, so the current index is read when the event loop runs it, not when focus
    // arrived, and an invalid index announces nothing.
    QMetaObject::invokeMethod(
        m_view,
        [view = m_view, announce]() {
            const QModelIndex current = view->currentIndex();
            if (current.isValid()) {
                announce(current);
            }
        },
        Qt::QueuedConnection);
}

QModelIndex TreeViewHelper::moveCursorByCell(const std::function<QModelIndex()> &baseMoveCursor)
{
    const QAbstractItemView::SelectionBehavior behavior = m_view->selectionBehavior();
    const bool expandable = m_view->itemsExpandable();
    // The base move reads these two settings when choosing the next index; with SelectItems and no
    // expanding, Left and Right step to the neighbouring cell.
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setItemsExpandable(false);
    const QModelIndex index = baseMoveCursor();
    // Both settings are restored before returning, so the view's own selection behaviour and
    // expandability are unchanged after the move.
    m_view->setItemsExpandable(expandable);
    m_view->setSelectionBehavior(behavior);
    return index;
}

} // namespace Vemo
