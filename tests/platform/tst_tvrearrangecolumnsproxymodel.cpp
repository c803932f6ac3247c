/*
 * Tests a proxy that shows a list of source columns in a chosen order, where a column may repeat
 * or be left out. A flat table source and a QStandardItemModel tree put the proxy through
 * insertions, removals, moves, cell changes, sorts and resets, and checkCells compares every proxy
 * cell with the source cell of its listed column, recursing below column 0. The flat and tree
 * tests share one set of data rows, in which listed columns outside the source's range are
 * expected to be dropped with a warning. Other tests check the column mapping in both directions,
 * headers, dataChanged for hidden columns, sort forwarding and deletion of the source.
 */
#include <Vemo/platform/tvrearrangecolumnsproxymodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// A flat source that can do everything a source may do: insert, remove, move, change cells,
// sort (a layout change) and reset with another number of columns.
class Table : public QAbstractTableModel
{
public:
    // Four rows in unsorted order give sort() real work, and each cell reads "name/column", for
    // example "carol/1".
    explicit Table(int columns = 3) : columns(columns)
    {
        for (const char *name : {"carol", "alice", "dave", "bob"}) {
            cells.push_back(row(QString::fromLatin1(name)));
        }
    }

    // Builds one row for the current column count, so with 3 columns "alice" gives "alice/0",
    // "alice/1" and "alice/2".
    QStringList row(const QString &name) const
    {
        QStringList r;
        for (int c = 0; c < columns; ++c) {
            r << QStringLiteral("%1/%2").arg(name).arg(c);
        }
        return r;
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // Any valid parent has no rows, so the model tester sees a flat table.
        return parent.isValid() ? 0 : int(cells.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index that belongs to another model yields an empty value instead of being used to
        // read cells.
        return role == Qt::DisplayRole && index.isValid() && index.model() == this
            ? QVariant(cells[index.row()][index.column()])
            : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) {
            return QVariant();
        }
        // Vertical headers are the section plus 100, so columnMapping can tell a vertical header
        // that was passed through (101 for row 1) from a column header.
        return orientation == Qt::Horizontal ? QStringLiteral("Column %1").arg(section) : QVariant(section + 100);
    }

    void insert(int at, const QString &name)
    {
        // The begin and end calls bracket the list change, so the proxy sees the old count before
        // it and the new count after it.
        beginInsertRows(QModelIndex(), at, at);
        cells.insert(at, row(name));
        endInsertRows();
    }
    void remove(int at)
    {
        beginRemoveRows(QModelIndex(), at, at);
        cells.remove(at);
        endRemoveRows();
    }
    // Moves one row so that it ends up before the row that was at `before`.
    void move(int from, int before)
    {
        // beginMoveRows returns false for a move that goes nowhere, such as before equal to from
        // or from + 1, and QVERIFY then fails the test and returns.
        QVERIFY(beginMoveRows(QModelIndex(), from, from, QModelIndex(), before));
        // QList::move takes the final index, which is one less than before when moving down:
        // move(0, 3) puts row 0 at index 2.
        cells.move(from, before > from ? before - 1 : before);
        endMoveRows();
    }
    void setCell(int r, int c, const QString &value)
    {
        cells[r][c] = value;
        Q_EMIT dataChanged(index(r, c), index(r, c));
    }
    void sort(int column, Qt::SortOrder order) override
    {
        // Every call is recorded, even one for a column that does not exist, so
        // sortsTheSourceColumn can see what the proxy forwarded.
        lastSortColumn = column;
        if (column < 0 || column >= columns) {
            return;
        }
        // Persistent indexes, including the proxy's, have to be moved between these two signals.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order_(cells.size());
        std::iota(order_.begin(), order_.end(), 0);
        // Ties keep their rows' order (std::sort with the row as the last key: libstdc++ 12's
        // std::stable_sort trips newer compilers' deprecation warnings).
        std::sort(order_.begin(), order_.end(), [&](int a, int b) {
            const QString &x = cells[a][column];
            const QString &y = cells[b][column];
            if (x != y) {
                return order == Qt::AscendingOrder ? x < y : y < x;
            }
            return a < b;
        });
        QList<QStringList> sorted;
        // newRow maps each old row to its new row: if order_ is {1, 3, 0, 2}, old row 1 goes
        // first, so newRow[1] is 0.
        std::vector<int> newRow(cells.size());
        for (int i = 0; i < int(order_.size()); ++i) {
            sorted.push_back(cells[order_[i]]);
            newRow[order_[i]] = i;
        }
        cells = sorted;
        // Each persistent index follows its data to the new row and keeps its column.
        for (const QModelIndex &old : persistentIndexList()) {
            changePersistentIndex(old, index(newRow[old.row()], old.column()));
        }
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    void reset(int newColumns, int rows)
    {
        // The reset may change the column count, and rows are rebuilt with the new width.
        beginResetModel();
        columns = newColumns;
        cells.clear();
        for (int i = 0; i < rows; ++i) {
            cells.push_back(row(QStringLiteral("row%1").arg(i)));
        }
        endResetModel();
    }

    int columns;
    QList<QStringList> cells;
    // -2 means that sort was never called, since -1 is a value the proxy may forward.
    int lastSortColumn = -2;
};

// Every cell of the proxy shows the source cell of its listed column, below every parent.
void checkCells(const QAbstractItemModel &proxy, const QAbstractItemModel &source, const QList<int> &shown,
    const QModelIndex &proxyParent = QModelIndex(), const QModelIndex &sourceParent = QModelIndex())
{
    // The proxy has one column for each listed entry, repeats included.
    QCOMPARE(proxy.columnCount(proxyParent), int(shown.size()));
    QCOMPARE(proxy.rowCount(proxyParent), shown.isEmpty() && proxyParent.isValid() ? 0 : source.rowCount(sourceParent));
    for (int r = 0; r < proxy.rowCount(proxyParent); ++r) {
        for (int c = 0; c < shown.size(); ++c) {
            QCOMPARE(proxy.index(r, c, proxyParent).data(), source.index(r, shown[c], sourceParent).data());
        }
        if (!shown.isEmpty()) {
            // Children hang below column 0 on both sides, even when proxy column 0 shows another
            // source column.
            checkCells(proxy, source, shown, proxy.index(r, 0, proxyParent), source.index(r, 0, sourceParent));
        }
    }
}

QStandardItemModel *makeTree(QObject *parent)
{
    // Root rows "b", "a" and "c" are out of order, so tree->sort has something to reorder.
    auto tree = new QStandardItemModel(0, 3, parent);
    for (const char *name : {"b", "a", "c"}) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 3; ++c) {
            row << new QStandardItem(QStringLiteral("%1/%2").arg(QLatin1String(name)).arg(c));
        }
        tree->appendRow(row);
    }
    for (const char *name : {"a.2", "a.1"}) {
        QList<QStandardItem *> row;
        for (int c = 0; c < 3; ++c) {
            row << new QStandardItem(QStringLiteral("%1/%2").arg(QLatin1String(name)).arg(c));
        }
        // Two children go under "a" (root row 1) in reverse order, so a sort reorders them too.
        tree->item(1)->appendRow(row);
    }
    return tree;
}

} // namespace

class TvRearrangeColumnsProxyModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnLists_data()
    {
        // A data row holds the list given to the proxy, the columns expected on screen and the
        // warning text expected, if any.
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QString>("warning");
        QTest::newRow("identity") << QList<int> {0, 1, 2} << QList<int> {0, 1, 2} << QString();
        QTest::newRow("reversed") << QList<int> {2, 1, 0} << QList<int> {2, 1, 0} << QString();
        QTest::newRow("one column") << QList<int> {2} << QList<int> {2} << QString();
        QTest::newRow("a column twice") << QList<int> {1, 0, 1} << QList<int> {1, 0, 1} << QString();
        QTest::newRow("empty") << QList<int>() << QList<int>() << QString();
        // An entry outside the source's three columns is dropped, and the rest keep their order.
        QTest::newRow("a column the source lacks")
            << QList<int> {7, 1} << QList<int> {1} << "ignoring the source column 7 - the source has 3 columns";
        QTest::newRow("a negative column")
            << QList<int> {-1, 0} << QList<int> {0} << "ignoring the source column -1 - the source has 3 columns";
    }

    // Everything a flat source does passes through, under the model tester.
    void flatSourceChanges_data() { columnLists_data(); }
    void flatSourceChanges()
    {
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, shown);
        QFETCH(QString, warning);

        Table table;
        TvRearrangeColumnsProxyModel proxy;
        proxy.setSourceModel(&table);
        if (!warning.isEmpty()) {
            // The message is ignored before setSourceColumns because that call emits it, and
            // escaping makes the text match literally.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        }
        proxy.setSourceColumns(columns);
        // The tester is attached once the columns are set and checks each signal that follows.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        checkCells(proxy, table, shown);

        table.insert(0, QStringLiteral("erin"));
        table.insert(table.rowCount(), QStringLiteral("zoe"));
        checkCells(proxy, table, shown);
        table.remove(2);
        checkCells(proxy, table, shown);
        // Moves down, back up and to the end, covering both cases of the destination arithmetic in
        // Table::move.
        table.move(0, 3);
        table.move(3, 0);
        table.move(1, table.rowCount());
        checkCells(proxy, table, shown);
        table.setCell(1, 2, QStringLiteral("changed"));
        checkCells(proxy, table, shown);

        // A persistent index in the last proxy column of row 1 has to follow its data through the
        // sort and keep its column.
        const QPersistentModelIndex kept = shown.isEmpty() ? QModelIndex() : proxy.index(1, int(shown.size()) - 1);
        const QVariant keptData = kept.data();
        table.sort(0, Qt::DescendingOrder);
        checkCells(proxy, table, shown);
        if (kept.isValid() || !shown.isEmpty()) {
            QVERIFY(kept.isValid());
            QCOMPARE(kept.data(), keptData);
            QCOMPARE(kept.column(), int(shown.size()) - 1);
        }

        // A reset with two columns drops listed columns that no longer exist.
        table.reset(2, 3);
        QList<int> left;
        // Only listed columns below 2 survive, so {2, 1, 0} leaves {1, 0}.
        std::copy_if(shown.begin(), shown.end(), std::back_inserter(left), [](int c) { return c < 2; });
        checkCells(proxy, table, left);
        // Back at three columns with no rows, the listed columns that fit three columns are
        // expected again.
        table.reset(3, 0);
        checkCells(proxy, table, shown);
        // With no rows, index(0, 0) is invalid and maps to an invalid source index, as does the
        // root.
        QVERIFY(!proxy.mapToSource(proxy.index(0, 0)).isValid());
        QVERIFY(!proxy.mapToSource(QModelIndex()).isValid());
        table.insert(0, QStringLiteral("first"));
        checkCells(proxy, table, shown);
    }

    // Children hang below column 0; a hierarchical source changes below them too.
    void treeSourceChanges_data() { columnLists_data(); }
    void treeSourceChanges()
    {
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, shown);
        QFETCH(QString, warning);

        QStandardItemModel *tree = makeTree(this);
        TvRearrangeColumnsProxyModel proxy;
        if (!warning.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        }
        // The columns first, then the source: the list is applied when the source comes.
        proxy.setSourceColumns(columns);
        proxy.setSourceModel(tree);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        checkCells(proxy, *tree, shown);
        if (!shown.isEmpty()) {
            // Proxy row 1 is "a", which has the two children.
            const QModelIndex a = proxy.index(1, 0);
            QCOMPARE(proxy.rowCount(a), 2);
            // A child in the last proxy column still has a's column-0 index as its parent.
            QCOMPARE(proxy.parent(proxy.index(1, int(shown.size()) - 1, a)), a);
            if (shown.size() > 1) {
                // Only column 0 carries children, so other columns report none.
                QCOMPARE(proxy.rowCount(proxy.index(1, 1)), 0);
            }
        }

        QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
        tree->item(1)->insertRow(0,
            {new QStandardItem(QStringLiteral("a.0/0")), new QStandardItem(QStringLiteral("a.0/1")),
                new QStandardItem(QStringLiteral("a.0/2"))});
        if (!shown.isEmpty()) {
            QCOMPARE(inserted.size(), 1);
            // The inserted child rows are announced under the proxy's column-0 index of "a".
            QCOMPARE(inserted.at(0).at(0).value<QModelIndex>(), proxy.index(1, 0));
        }
        checkCells(proxy, *tree, shown);
        tree->item(1)->removeRow(1);
        checkCells(proxy, *tree, shown);
        // Sorts the root rows and a's children by column 0.
        tree->sort(0);
        checkCells(proxy, *tree, shown);
        // Sorted, "a" with its children comes first.
        tree->item(0)->child(0, 1)->setText(QStringLiteral("edited"));
        checkCells(proxy, *tree, shown);
        tree->removeRow(0);
        checkCells(proxy, *tree, shown);
        // The inserted column shifts the source columns, and clear then leaves no columns, so
        // every listed column drops out.
        tree->insertColumn(0);
        tree->clear();
        checkCells(proxy, *tree, {});
    }

    void columnMapping()
    {
        Table table;
        TvRearrangeColumnsProxyModel proxy;
        proxy.setSourceModel(&table);
        // Source column 2 is listed twice, and source column 1 is not listed.
        proxy.setSourceColumns({2, 0, 2});
        QCOMPARE(proxy.sourceColumnForProxyColumn(0), 2);
        QCOMPARE(proxy.sourceColumnForProxyColumn(1), 0);
        QCOMPARE(proxy.sourceColumnForProxyColumn(3), -1);
        QCOMPARE(proxy.sourceColumnForProxyColumn(-1), -1);
        // A repeated source column maps to its first proxy column, and one that is not listed maps
        // to -1.
        QCOMPARE(proxy.proxyColumnForSourceColumn(2), 0);
        QCOMPARE(proxy.proxyColumnForSourceColumn(0), 1);
        QCOMPARE(proxy.proxyColumnForSourceColumn(1), -1);

        QVERIFY2(!proxy.mapFromSource(table.index(1, 1)).isValid(), "a hidden column maps to nothing");
        QCOMPARE(proxy.mapFromSource(table.index(1, 0)), proxy.index(1, 1));
        // Proxy column 2 is the second listing of source column 2.
        QCOMPARE(proxy.mapToSource(proxy.index(3, 2)), table.index(3, 2));
        QCOMPARE(proxy.sibling(3, 1, proxy.index(3, 2)), proxy.index(3, 1));

        QCOMPARE(proxy.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("Column 2")));
        QCOMPARE(proxy.headerData(1, Qt::Horizontal), QVariant(QStringLiteral("Column 0")));
        // A section past the list has no header, while vertical headers pass through unchanged.
        QCOMPARE(proxy.headerData(3, Qt::Horizontal), QVariant());
        QCOMPARE(proxy.headerData(1, Qt::Vertical), QVariant(101));
        // Also without rows.
        table.reset(3, 0);
        QCOMPARE(proxy.headerData(1, Qt::Horizontal), QVariant(QStringLiteral("Column 0")));
    }

    void changesOfHiddenColumnsStayHidden()
    {
        Table table;
        TvRearrangeColumnsProxyModel proxy;
        proxy.setSourceModel(&table);
        proxy.setSourceColumns({2, 0});
        QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
        // Source column 1 is hidden, so its change is not announced.
        table.setCell(1, 1, QStringLiteral("hidden"));
        QCOMPARE(changed.size(), 0);
        table.setCell(1, 0, QStringLiteral("shown"));
        QCOMPARE(changed.size(), 1);
        // Source column 0 is shown in proxy column 1, and the signal covers just that cell.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), proxy.index(1, 1));
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), proxy.index(1, 1));
        QCOMPARE(proxy.index(1, 1).data(), QVariant(QStringLiteral("shown")));
    }

    void sortsTheSourceColumn_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("sourceColumn");
        QTest::newRow("first proxy column") << 0 << 2;
        QTest::newRow("second proxy column") << 1 << 0;
        // -1 reaches the source, which then returns without sorting.
        QTest::newRow("negative is passed on") << -1 << -1;
        // A column past the proxy's list never reaches the source, so lastSortColumn keeps its
        // initial -2.
        QTest::newRow("beyond the proxy sorts nothing") << 5 << -2;
    }
    void sortsTheSourceColumn()
    {
        QFETCH(int, column);
        QFETCH(int, sourceColumn);
        Table table;
        TvRearrangeColumnsProxyModel proxy;
        proxy.setSourceModel(&table);
        proxy.setSourceColumns({2, 0});
        proxy.sort(column, Qt::AscendingOrder);
        QCOMPARE(table.lastSortColumn, sourceColumn);
        if (sourceColumn >= 0) {
            // Sorting by source column 2 or 0 ascending puts "alice" first, and proxy column 1
            // shows source column 0.
            QCOMPARE(proxy.index(0, 1).data(), QVariant(QStringLiteral("alice/0")));
        }
    }

    void sourceGoesAway()
    {
        auto table = new Table;
        TvRearrangeColumnsProxyModel proxy;
        proxy.setSourceModel(table);
        proxy.setSourceColumns({1});
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&proxy, &QAbstractItemModel::modelReset);
        // Deleting the source resets the proxy once and leaves it empty.
        delete table;
        QCOMPARE(reset.size(), 1);
        QCOMPARE(proxy.rowCount(), 0);
        QCOMPARE(proxy.columnCount(), 0);
    }
};

QTEST_MAIN(TvRearrangeColumnsProxyModelTest)
#include "tst_tvrearrangecolumnsproxymodel.moc"
