// TreeView and TreeWidget keep their column layout in the application's state configuration,
// offer header menus for columns and sorting, copy the current cell and move between cells. Every
// case runs for both classes.

#include "support/timefactor.h"

#include <Vemo/widgets/treeview.h>
#include <Vemo/widgets/treewidget.h>

#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>

using namespace Vemo;

namespace {

// Group name under which every test stores and restores its layout; init() deletes this group
// before each test function, so each case starts with nothing stored.
const QString group = QStringLiteral("Test View");

// One of the two view classes behind one interface, filled with `columns` columns titled
// "C0", "C1", ... and three rows; the first row has a child.
struct Subject
{
    // Owns the view under test. For a TreeView, `model` owns the standard item model shown in it;
    // for a TreeWidget, `model` stays empty and the widget uses its own model.
    std::unique_ptr<QTreeView> view;
    std::unique_ptr<QStandardItemModel> model;
    // Each function captures the concrete view pointer, so a test calls the same operations
    // whichever class was bound.
    std::function<bool(const QString &)> restore;
    std::function<void(const QString &)> save;
    std::function<QMenu *()> visibilityMenu;
    std::function<QMenu *()> sortingMenu;
    std::function<QAction *()> copyAction;
    std::function<void()> resizeToContentsLimited;

    QHeaderView *header() const { return view->header(); }
    // Returns the visual position of each logical column. For example, after moveSection(3, 0) on
    // four columns the visual sequence is 3, 0, 1, 2, so this returns {1, 2, 3, 0}; the tests
    // compare it with the stored "ColumnOrder" list.
    QList<int> visualOrder() const
    {
        QList<int> order;
        for (int column = 0; column < header()->count(); ++column) {
            order << header()->visualIndex(column);
        }
        return order;
    }
};

template<typename View>
void bind(Subject &subject, View *view)
{
    // The subject takes ownership of the view, so the view is destroyed, and its destructor runs,
    // when the Subject goes out of scope.
    subject.view.reset(view);
    // Widths as set, not stretched to the view's width.
    view->header()->setStretchLastSection(false);
    subject.restore = [view](const QString &name) { return view->restoreColumnLayout(name); };
    subject.save = [view](const QString &name) { view->saveColumnLayout(name); };
    subject.visibilityMenu = [view]() { return view->columnVisibilityMenu(); };
    subject.sortingMenu = [view]() { return view->columnSortingMenu(); };
    subject.copyAction = [view]() { return view->copyCellContentsAction(); };
    subject.resizeToContentsLimited = [view]() { view->resizeToContentsLimited(); };
}

// Gives distinct cell text such as "r2c1", so a test can tell from one cell which original row is
// shown after sorting.
QString cellText(int row, int column)
{
    return QStringLiteral("r%1c%2").arg(row).arg(column);
}

// Both branches build the same content: headers "C0"…, three rows of cellText, and a "child" under
// row 0's first column. The child makes row 0 expandable, which leftAndRightMoveBetweenCells
// relies on.
Subject makeSubject(bool widget, int columns)
{
    Subject subject;
    if (widget) {
        auto view = new TreeWidget;
        QStringList titles;
        for (int column = 0; column < columns; ++column) {
            titles << QStringLiteral("C%1").arg(column);
        }
        view->setColumnCount(columns);
        view->setHeaderLabels(titles);
        for (int row = 0; row < 3; ++row) {
            auto item = new QTreeWidgetItem(view);
            for (int column = 0; column < columns; ++column) {
                item->setText(column, cellText(row, column));
            }
            if (row == 0) {
                // Gives row 0 a child, so a Right key press could expand it instead of moving the
                // current cell.
                new QTreeWidgetItem(item, QStringList {QStringLiteral("child")});
            }
        }
        bind(subject, view);
    } else {
        auto view = new TreeView;
        subject.model = std::make_unique<QStandardItemModel>(0, columns);
        for (int column = 0; column < columns; ++column) {
            subject.model->setHeaderData(column, Qt::Horizontal, QStringLiteral("C%1").arg(column));
        }
        for (int row = 0; row < 3; ++row) {
            QList<QStandardItem *> items;
            for (int column = 0; column < columns; ++column) {
                items << new QStandardItem(cellText(row, column));
            }
            if (row == 0) {
                // The child hangs under the first column's item, the column the tree shows its
                // branches in.
                items.front()->appendRow(new QStandardItem(QStringLiteral("child")));
            }
            subject.model->appendRow(items);
        }
        view->setModel(subject.model.get());
        bind(subject, view);
    }
    return subject;
}

// Opens the state configuration anew on every call, so each read goes through a fresh group
// object.
TvConfigGroup stateGroup()
{
    return TvConfigGroup(TvSharedConfig::openStateConfig(), group);
}

// Deletes the group first so that keys from an earlier write, such as the sort keys, do not
// remain; it syncs so the view's restore reads the new lists.
void storeLayout(const QList<bool> &visibility, const QList<int> &order, const QList<int> &widths)
{
    TvConfigGroup config = stateGroup();
    config.deleteGroup();
    config.writeEntry("ColumnVisibility", visibility);
    config.writeEntry("ColumnOrder", order);
    config.writeEntry("ColumnWidths", widths);
    config.sync();
}

QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions) {
        result << action->text();
    }
    return result;
}

// Keeps only the checkable entries. For the sorting menu this yields the column actions followed
// by "Ascending" and "Descending", leaving out the "Sort by" entry.
QList<QAction *> checkableActions(QMenu *menu)
{
    QList<QAction *> result;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isCheckable()) {
            result << action;
        }
    }
    return result;
}

} // namespace

class TreeViewTest : public QObject
{
    Q_OBJECT

    void addKinds()
    {
        // Makes every data-driven test run once for each class.
        QTest::addColumn<bool>("widget");
        QTest::newRow("TreeView") << false;
        QTest::newRow("TreeWidget") << true;
    }

private Q_SLOTS:
    // Qt Test calls init() before every test function, so no case sees a layout saved by an
    // earlier one, whether it was written on purpose or by a view's destructor.
    void init()
    {
        TvConfigGroup config = stateGroup();
        config.deleteGroup();
        config.sync();
    }

    void everyColumnOrderComesBack_data() { addKinds(); }
    void everyColumnOrderComesBack()
    {
        QFETCH(bool, widget);
        // Covers every permutation for 1 to 5 columns: 1 + 2 + 6 + 24 + 120 = 153 stored orders,
        // each restored into a fresh view. next_permutation must start from the sorted list that
        // iota produces.
        for (int columns = 1; columns <= 5; ++columns) {
            QList<int> order(columns);
            std::iota(order.begin(), order.end(), 0);
            do {
                // All columns visible and 60 pixels wide, so only the order varies between
                // iterations.
                storeLayout(QList<bool>(columns, true), order, QList<int>(columns, 60));
                Subject subject = makeSubject(widget, columns);
                QVERIFY(subject.restore(group));
                QCOMPARE(subject.visualOrder(), order);
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }

    void layoutRoundTrip_data() { addKinds(); }
    void layoutRoundTrip()
    {
        QFETCH(bool, widget);
        {
            Subject subject = makeSubject(widget, 4);
            // The tree widget's own model is Qt's; the tester refuses its rows' children under every
            // column, so only the view's model of our test is watched.
            std::unique_ptr<QAbstractItemModelTester> tester;
            if (!widget) {
                tester = std::make_unique<QAbstractItemModelTester>(
                    subject.view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
            }
            // Sorting is enabled before restoring, so the sort change below is saved.
            subject.view->setSortingEnabled(true);
            // Nothing stored yet: the layout is left alone but changes are saved from now on.
            QVERIFY(!subject.restore(group));
            // Logical column 3 moves to the front, which gives the order {1, 2, 3, 0} compared
            // further down.
            subject.header()->moveSection(3, 0);
            subject.header()->resizeSection(1, 123);
            subject.view->hideColumn(2);
            subject.view->sortByColumn(1, Qt::DescendingOrder);
            // Widths are already saved after each change, before the view is destroyed; the hidden
            // column 2 is stored as 0.
            QCOMPARE(stateGroup().readEntry("ColumnWidths", QList<int>()), QList<int>({100, 123, 0, 100}));
            // The destructor saves the last state too.
            subject.header()->resizeSection(0, 77);
        }
        // A fresh configuration object reads the state file.
        const TvConfigGroup saved = stateGroup();
        QCOMPARE(saved.readEntry("ColumnVisibility", QList<bool>()), QList<bool>({true, true, false, true}));
        QCOMPARE(saved.readEntry("ColumnOrder", QList<int>()), QList<int>({1, 2, 3, 0}));
        QCOMPARE(saved.readEntry("ColumnWidths", QList<int>()), QList<int>({77, 123, 0, 100}));
        // A default of -1 tells a missing key from a stored one. The value under "SortAscending"
        // is the Qt::SortOrder as an int, and Qt::DescendingOrder is 1.
        QCOMPARE(saved.readEntry("SortAscending", -1), 1);
        QCOMPARE(saved.readEntry("SortColumn", -2), 1);

        Subject restored = makeSubject(widget, 4);
        restored.view->setSortingEnabled(true);
        QVERIFY(restored.restore(group));
        QCOMPARE(restored.visualOrder(), QList<int>({1, 2, 3, 0}));
        QVERIFY(restored.view->isColumnHidden(2));
        QCOMPARE(restored.header()->sectionSize(1), 123);
        QCOMPARE(restored.header()->sectionSize(0), 77);
        QCOMPARE(restored.header()->sortIndicatorSection(), 1);
        QCOMPARE(restored.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The model starts with rows r0, r1, r2. Descending by column 1 puts r2 first, so this
        // proves the restore sorted the data and did not only set the indicator.
        QCOMPARE(restored.view->model()->index(0, 1).data().toString(), cellText(2, 1));
    }

    void restoringEdgeCases_data() { addKinds(); }
    void restoringEdgeCases()
    {
        QFETCH(bool, widget);
        // A width of 0 for a shown column gives the default size; lists shorter than the header
        // hide the columns beyond them.
        storeLayout({true, true, false}, {0, 1, 2, 3}, {0, 50, 50});
        // The view has five columns, but the visibility and width lists cover three and the order
        // list covers four.
        Subject subject = makeSubject(widget, 5);
        QVERIFY(subject.restore(group));
        // Column 0 is visible with a stored width of 0, so it gets the header's default size.
        QCOMPARE(subject.header()->sectionSize(0), subject.header()->defaultSectionSize());
        QCOMPARE(subject.header()->sectionSize(1), 50);
        QList<bool> hidden;
        for (int column = 0; column < 5; ++column) {
            hidden << subject.view->isColumnHidden(column);
        }
        QCOMPARE(hidden, QList<bool>({false, false, true, true, true}));

        // Restoring never shows a column.
        storeLayout({true, true}, {0, 1}, {40, 40});
        // The stored layout shows column 1, but the application hid it before the restore, and it
        // must stay hidden.
        Subject appHidden = makeSubject(widget, 2);
        appHidden.view->hideColumn(1);
        QVERIFY(appHidden.restore(group));
        QVERIFY(appHidden.view->isColumnHidden(1));

        // One list missing: nothing is touched, the result is false.
        TvConfigGroup config = stateGroup();
        // Only the widths list is removed; the visibility and order lists from the storeLayout
        // above remain.
        config.deleteEntry("ColumnWidths");
        config.sync();
        Subject incomplete = makeSubject(widget, 2);
        incomplete.header()->moveSection(1, 0);
        // A manual move made before the failed restore must survive, which shows that nothing was
        // touched.
        QVERIFY(!incomplete.restore(group));
        QCOMPARE(incomplete.visualOrder(), QList<int>({1, 0}));
        QVERIFY(!incomplete.view->isColumnHidden(1));

        // An empty group name is refused as well.
        QVERIFY(!incomplete.restore(QString()));
    }

    // A restore never leaves the view without a column, which would leave no header to open
    // the column menu on: the first column is shown then, and saved so.
    void restoringKeepsAColumn_data()
    {
        // `visibility` is what is stored; `hidden` is the expected state of the three model
        // columns after the restore.
        QTest::addColumn<bool>("widget");
        QTest::addColumn<QList<bool>>("visibility");
        QTest::addColumn<QList<bool>>("hidden");
        for (const bool widget : {false, true}) {
            const char *kind = widget ? "TreeWidget" : "TreeView";
            QTest::addRow("%s: every column hidden", kind)
                << widget << QList<bool> {false, false, false} << QList<bool> {false, true, true};
            // The only shown entries, 3 and 4, lie beyond the model's three columns, so every real
            // column would be hidden and the first column is shown instead.
            QTest::addRow("%s: shown columns beyond the model's", kind)
                << widget << QList<bool> {false, false, false, true, true} << QList<bool> {false, true, true};
            // Column 2 is already shown, so nothing is added and the stored visibility is applied
            // as it stands.
            QTest::addRow("%s: one column shown", kind)
                << widget << QList<bool> {false, false, true} << QList<bool> {true, true, false};
        }
    }

    void restoringKeepsAColumn()
    {
        QFETCH(bool, widget);
        QFETCH(QList<bool>, visibility);
        QList<int> order(visibility.size());
        std::iota(order.begin(), order.end(), 0);
        storeLayout(visibility, order, QList<int>(visibility.size(), 60));
        Subject subject = makeSubject(widget, 3);
        // The view is shown, so the header's size hint and column widths are checked on a visible
        // widget.
        subject.view->show();
        QVERIFY(subject.restore(group));
        QList<bool> hidden;
        for (int column = 0; column < 3; ++column) {
            hidden << subject.view->isColumnHidden(column);
        }
        QTEST(hidden, "hidden");
        // A header with a positive height is still there to open the column menu on.
        QVERIFY(subject.header()->sizeHint().height() > 0);
        QVERIFY(subject.view->columnWidth(hidden.indexOf(false)) > 0);
        subject.save(group);
        // After saving, exactly one column is stored as visible, in each of the three rows.
        QCOMPARE(stateGroup().readEntry("ColumnVisibility", QList<bool>()).count(true), 1);
    }

    void restoringTheSort_data()
    {
        QTest::addColumn<bool>("widget");
        QTest::addColumn<bool>("sortingEnabled");
        // An invalid QVariant means the key is not written at all, which exercises the case of a
        // missing sort key.
        QTest::addColumn<QVariant>("sortAscending");
        QTest::addColumn<QVariant>("sortColumn");
        QTest::addColumn<int>("section");
        QTest::addColumn<Qt::SortOrder>("order");

        for (const bool widget : {false, true}) {
            const char *kind = widget ? "TreeWidget" : "TreeView";
            // The stored order 1 is Qt::DescendingOrder, and column 2 becomes the indicator.
            QTest::addRow("%s: descending sort", kind)
                << widget << true << QVariant(1) << QVariant(2) << 2 << Qt::DescendingOrder;
            QTest::addRow("%s: no sort column sorts the first column", kind)
                << widget << true << QVariant() << QVariant() << 0 << Qt::AscendingOrder;
            // The expected section -1 is the value set on the header before the restore, which the
            // restore leaves in place.
            QTest::addRow("%s: no sort column and sorting off leaves the sort", kind)
                << widget << false << QVariant() << QVariant() << -1 << Qt::AscendingOrder;
            // A stored column of -1 clears the indicator even though sorting is enabled.
            QTest::addRow("%s: no sort indicator sorts nothing", kind)
                << widget << true << QVariant(0) << QVariant(-1) << -1 << Qt::AscendingOrder;
        }
    }

    void restoringTheSort()
    {
        QFETCH(bool, widget);
        QFETCH(bool, sortingEnabled);
        QFETCH(QVariant, sortAscending);
        QFETCH(QVariant, sortColumn);
        QFETCH(int, section);
        QFETCH(Qt::SortOrder, order);

        storeLayout({true, true, true}, {0, 1, 2}, {50, 50, 50});
        TvConfigGroup config = stateGroup();
        if (sortAscending.isValid()) {
            config.writeEntry("SortAscending", sortAscending.toInt());
        }
        if (sortColumn.isValid()) {
            config.writeEntry("SortColumn", sortColumn.toInt());
        }
        config.sync();

        Subject subject = makeSubject(widget, 3);
        subject.view->setSortingEnabled(sortingEnabled);
        // Clears the indicator, so the expected section comes from the restore alone and not from
        // the view's initial sort.
        subject.header()->setSortIndicator(-1, Qt::AscendingOrder);
        QVERIFY(subject.restore(group));
        QCOMPARE(subject.header()->sortIndicatorSection(), section);
        QCOMPARE(subject.header()->sortIndicatorOrder(), order);
    }

    void savingWithoutSortIndicator_data() { addKinds(); }
    void savingWithoutSortIndicator()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 2);
        subject.header()->setSortIndicatorShown(false);
        // Without a group nothing is written.
        subject.save(QString());
        // The group was deleted in init(), so an existing key could only come from this save.
        QVERIFY(!stateGroup().hasKey("ColumnOrder"));
        subject.save(group);
        // The default 7 makes sure the key was really written, with -1 for the hidden indicator.
        QCOMPARE(stateGroup().readEntry("SortColumn", 7), -1);
        QCOMPARE(stateGroup().readEntry("ColumnOrder", QList<int>()), QList<int>({0, 1}));
    }

    void columnVisibilityMenu_data() { addKinds(); }
    void columnVisibilityMenu()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 3);
        subject.view->resize(400, 200);
        // Nothing is stored yet, so the restore returns false.
        QVERIFY(!subject.restore(group));
        subject.view->hideColumn(1);
        subject.view->hideColumn(2);
        QMenu *menu = subject.visibilityMenu();
        QCOMPARE(menu->title(), QStringLiteral("View Columns"));
        // The same menu object is returned on a second call and is owned by the view.
        QCOMPARE(menu->parent(), subject.view.get());
        QCOMPARE(subject.visibilityMenu(), menu);
        const QList<QAction *> actions = menu->actions();
        // One action per column, in logical order, titled with the header texts.
        QCOMPARE(texts(actions), QStringList({"C0", "C1", "C2"}));
        // The last shown column cannot be hidden from the menu.
        QVERIFY(actions[0]->isChecked());
        // Column 0 is the only visible column, so its action is checked and disabled.
        QVERIFY(!actions[0]->isEnabled());

        // Showing a column of width 0 sizes it to its contents, at most 400 pixels.
        subject.header()->resizeSection(2, 0);
        // A 300-character cell in column 2 is wider than 400 pixels, so the contents-based width
        // is cut at 400.
        subject.view->model()->setData(subject.view->model()->index(1, 2), QString(300, QLatin1Char('W')));
        // Triggering the unchecked, checkable action checks it, and the column is shown.
        actions[2]->trigger();
        QVERIFY(!subject.view->isColumnHidden(2));
        QCOMPARE(subject.view->columnWidth(2), 400);
        QVERIFY(actions[0]->isEnabled());
        QVERIFY(actions[2]->isEnabled());
        // Every change from the menu is saved.
        QCOMPARE(stateGroup().readEntry("ColumnVisibility", QList<bool>()), QList<bool>({true, false, true}));

        // A column with a width of its own keeps it.
        subject.header()->resizeSection(1, 33);
        subject.view->hideColumn(1);
        // The menu is fetched again after hideColumn() outside it, so its checks follow the
        // current columns before the trigger.
        subject.visibilityMenu();
        actions[1]->trigger();
        QCOMPARE(subject.view->columnWidth(1), 33);

        // The header's context menu pops the menu up and is consumed.
        menu->hide();
        // The event is sent straight to the header. A true return means it was handled, and the
        // menu becomes visible.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), subject.header()->mapToGlobal(QPoint(5, 5)));
        QVERIFY(QApplication::sendEvent(subject.header(), &event));
        QVERIFY(menu->isVisible());
        menu->hide();
    }

    void indexWidgetsKeepTheirContextMenus_data() { addKinds(); }
    void indexWidgetsKeepTheirContextMenus()
    {
        QFETCH(bool, widget);
        // Counts the context menu events that reach the label itself.
        struct MenuLabel : QLabel
        {
            int menus = 0;
            void contextMenuEvent(QContextMenuEvent *event) override
            {
                ++menus;
                event->accept();
            }
        };
        Subject subject = makeSubject(widget, 2);
        auto label = new MenuLabel;
        subject.view->setIndexWidget(subject.view->model()->index(1, 1), label);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(label, &event);
        QCOMPARE(label->menus, 1);
        // The search is recursive, so no menu was created anywhere under the view for a
        // right-click on an index widget.
        QVERIFY(!subject.view->findChild<QMenu *>());
    }

    void columnSortingMenu_data() { addKinds(); }
    void columnSortingMenu()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 3);
        subject.view->setSortingEnabled(true);
        subject.view->sortByColumn(0, Qt::AscendingOrder);
        // Nothing is stored, but saving is active from now on, which the sort keys read below
        // depend on.
        QVERIFY(!subject.restore(group));
        subject.view->hideColumn(1);
        QMenu *menu = subject.sortingMenu();
        QCOMPARE(subject.sortingMenu(), menu);
        const QList<QAction *> actions = checkableActions(menu);
        // Three column actions followed by the two order actions; the menu's first entry, "Sort
        // by", is left out here because it is not checkable.
        QCOMPARE(texts(actions), QStringList({"C0", "C1", "C2", "Ascending", "Descending"}));
        QCOMPARE(texts(menu->actions()).front(), QStringLiteral("Sort by"));
        QVERIFY(actions[0]->isChecked());
        // Column 1 is hidden, so its sort action is hidden as well.
        QVERIFY(!actions[1]->isVisible());
        QVERIFY(actions[3]->isChecked());

        actions[2]->trigger();
        QCOMPARE(subject.header()->sortIndicatorSection(), 2);
        actions[4]->trigger();
        QCOMPARE(subject.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The model starts with rows r0, r1, r2; descending by column 2 puts r2 first.
        QCOMPARE(subject.view->model()->index(0, 2).data().toString(), cellText(2, 2));
        // The indicator change was saved.
        QCOMPARE(stateGroup().readEntry("SortColumn", -2), 2);
        // A stored value of 1 is Qt::DescendingOrder.
        QCOMPARE(stateGroup().readEntry("SortAscending", -2), 1);

        // Clicking a header section moves the checks along.
        QTest::mouseClick(subject.header()->viewport(), Qt::LeftButton, {},
            QPoint(subject.header()->sectionViewportPosition(0) + 5, 5));
        QCOMPARE(subject.header()->sortIndicatorSection(), 0);
        QVERIFY(actions[0]->isChecked());
        // The order after the click is left to the header, so the test only requires the
        // "Ascending" check to agree with it.
        QCOMPARE(actions[3]->isChecked(), subject.header()->sortIndicatorOrder() == Qt::AscendingOrder);

        // No sort indicator: no column is checked.
        subject.header()->setSortIndicator(-1, Qt::AscendingOrder);
        // The menu is fetched again after the indicator changed outside it; none of the three
        // column actions may stay checked.
        subject.sortingMenu();
        QVERIFY(std::none_of(actions.begin(), actions.begin() + 3, [](QAction *a) { return a->isChecked(); }));
    }

    void copyingCells_data() { addKinds(); }
    void copyingCells()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 2);
        QAbstractItemModel *model = subject.view->model();
        // The clipboard text wins over the displayed one.
        model->setData(model->index(1, 1), QStringLiteral("for the clipboard"), ClipboardRole);
        // Row 2, column 1 then has neither display text nor clipboard text.
        model->setData(model->index(2, 1), QString(), Qt::DisplayRole);
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));

        // There is no current index yet, so Copy leaves the clipboard as it was.
        QTest::keySequence(subject.view.get(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), QStringLiteral("before"));

        subject.view->setCurrentIndex(model->index(1, 0));
        QTest::keySequence(subject.view.get(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), cellText(1, 0));

        QAction *copy = subject.copyAction();
        QAction *another = subject.copyAction();
        // Every call creates a new action parented to the view, and each one copies the current
        // cell.
        QVERIFY(copy != another);
        QCOMPARE(copy->parent(), subject.view.get());
        QCOMPARE(copy->toolTip(), QStringLiteral("Copy cell contents to clipboard"));
        subject.view->setCurrentIndex(model->index(1, 1));
        copy->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("for the clipboard"));

        // A cell with neither text leaves the clipboard alone.
        subject.view->setCurrentIndex(model->index(2, 1));
        // Triggering the action on a cell with no text leaves "for the clipboard" in place, and so
        // does the key sequence below.
        another->trigger();
        QTest::keySequence(subject.view.get(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), QStringLiteral("for the clipboard"));
    }

    void leftAndRightMoveBetweenCells_data() { addKinds(); }
    void leftAndRightMoveBetweenCells()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 3);
        subject.view->setSelectionBehavior(QAbstractItemView::SelectRows);
        const QModelIndex first = subject.view->model()->index(0, 0);
        subject.view->setCurrentIndex(first);
        // Row 0 has a child, and the view moves to column 1 instead of expanding the row.
        QTest::keyClick(subject.view.get(), Qt::Key_Right);
        QCOMPARE(subject.view->currentIndex(), first.siblingAtColumn(1));
        QVERIFY(!subject.view->isExpanded(first));
        QTest::keyClick(subject.view.get(), Qt::Key_Left);
        QCOMPARE(subject.view->currentIndex(), first);
        // Both settings are the same after the key presses as before them.
        QCOMPARE(subject.view->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(subject.view->itemsExpandable());
        // Other keys keep their meaning.
        QTest::keyClick(subject.view.get(), Qt::Key_Down);
        // Down still moves to the next row, in column 0.
        QCOMPARE(subject.view->currentIndex(), subject.view->model()->index(1, 0));
    }

    void focusAnnouncesTheCurrentItem()
    {
        // Records only current-index changes that come with an invalid previous index, which is
        // how the announcement below is recognised.
        struct Probe : TreeView
        {
            QList<QModelIndex> announced;
            void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
            {
                if (!previous.isValid()) {
                    announced << current;
                }
                TreeView::currentChanged(current, previous);
            }
        };
        QStandardItemModel model(2, 1);
        Probe view;
        view.setModel(&model);
        view.setCurrentIndex(model.index(1, 0));
        // setCurrentIndex on a view with no current index already reports an invalid previous
        // index, so that first record is cleared.
        view.announced.clear();

        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(&view, &focus);
        // Nothing is announced while the focus event is delivered; the announcement arrives later
        // from the event loop.
        QVERIFY(view.announced.isEmpty());
        // Exactly one announcement of the unchanged current index; the timeout is scaled by the
        // test time factor.
        QTRY_COMPARE_WITH_TIMEOUT(view.announced, QList<QModelIndex>({model.index(1, 0)}), Vemo::Test::scaledMs(30000));
    }

    void resizeToContentsLimited_data() { addKinds(); }
    void resizeToContentsLimited()
    {
        QFETCH(bool, widget);
        Subject subject = makeSubject(widget, 2);
        // 300 'W' characters need more than 400 pixels, so column 1 is cut at 400.
        subject.view->model()->setData(subject.view->model()->index(1, 1), QString(300, QLatin1Char('W')));
        // Column 0's cells ("r0c0" and the like) are much narrower than 300 pixels, so resizing to
        // contents must shrink it.
        subject.header()->resizeSection(0, 300);
        subject.resizeToContentsLimited();
        QCOMPARE(subject.view->columnWidth(1), 400);
        QVERIFY(subject.view->columnWidth(0) < 300);
    }
};

QTEST_MAIN(TreeViewTest)
#include "tst_treeview.moc"
