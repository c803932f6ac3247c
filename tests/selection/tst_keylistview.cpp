// The key list view driven as its users drive it: keys arriving from a listing in bursts, rows
// refreshed in place by fingerprint, duplicated rows, strategies for cells, fonts and colours,
// the forwarded signals, and X.509 certificates arranged below their issuers.

#include <Vemo/selection/keylistview.h>

#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

#include <memory>

using namespace Vemo;

namespace {

const QString uiCategory = QStringLiteral("org.travo.nimbe.vemo_ui");

// Column 0: the fingerprint; column 1: whether the key came from a validating listing; column 2:
// the user ID. The third title is empty only when asked for, which ends the columns there.
class TestColumns : public KeyListView::ColumnStrategy
{
public:
    explicit TestColumns(int columns = 3, bool reverse = false) : m_columns(columns), m_reverse(reverse) { }

    QString title(int column) const override
    {
        static const char *const titles[] = {"Fingerprint", "Listing", "User ID"};
        return column < m_columns ? QString::fromLatin1(titles[column]) : QString();
    }
    QString text(const GpgME::Key &key, int column) const override
    {
        switch (column) {
        case 0:
            return QString::fromLatin1(key.primaryFingerprint());
        case 1:
            return key.keyListMode() & GpgME::Validate ? QStringLiteral("validated") : QStringLiteral("plain");
        default:
            return QString::fromUtf8(key.userID(0).id());
        }
    }
    QString accessibleText(const GpgME::Key &, int column) const override
    {
        return column == 0 ? QStringLiteral("spoken") : QString();
    }
    int compare(const GpgME::Key &left, const GpgME::Key &right, int column) const override
    {
        const int order = KeyListView::ColumnStrategy::compare(left, right, column);
        return m_reverse ? -order : order;
    }

private:
    int m_columns;
    bool m_reverse;
};

class RedOnYellowBold : public KeyListView::DisplayStrategy
{
public:
    QFont keyFont(const GpgME::Key &, const QFont &font) const override
    {
        QFont bold = font;
        bold.setBold(true);
        return bold;
    }
    QColor keyForeground(const GpgME::Key &, const QColor &) const override { return Qt::red; }
    QColor keyBackground(const GpgME::Key &, const QColor &) const override { return Qt::yellow; }
};

void insertNow(KeyListView &view)
{
    QVERIFY(QMetaObject::invokeMethod(&view, "slotUpdateTimeout"));
}

QStringList column(const KeyListView &view, int col)
{
    QStringList texts;
    for (int row = 0; row < view.topLevelItemCount(); ++row) {
        texts << view.topLevelItem(row)->text(col);
    }
    return texts;
}

// Every item of the view, at any depth.
int itemCount(const QTreeWidgetItem *item)
{
    int count = 1;
    for (int i = 0; i < item->childCount(); ++i) {
        count += itemCount(item->child(i));
    }
    return count;
}

int itemCount(const KeyListView &view)
{
    return itemCount(view.invisibleRootItem()) - 1;
}

} // namespace

class KeyListViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;

    GpgME::Key makeKey(const char *fpr, const char *uid, unsigned int mode = GpgME::Local,
        const char *chainID = nullptr, GpgME::Protocol protocol = GpgME::OpenPGP)
    {
        Test::KeyBuilder builder = arena->key();
        builder.fingerprint(fpr).keyListMode(mode).protocol(protocol);
        if (chainID) {
            builder.chainID(chainID);
        }
        builder.subkey().capabilities("sce");
        builder.userID(uid);
        return builder.key();
    }

    // The key as a validating listing returns it.
    GpgME::Key validatedCopy(const GpgME::Key &key)
    {
        return makeKey(key.primaryFingerprint(), key.userID(0).id(), GpgME::Local | GpgME::Validate);
    }

    GpgME::Key alice, bob, carol, dave;

private Q_SLOTS:
    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        alice = makeKey("A000000000000000000000000000000000000001", "Alice <alice@example.org>");
        bob = makeKey("B000000000000000000000000000000000000002", "Bob <bob@example.org>");
        carol = makeKey("C000000000000000000000000000000000000003", "Carol <carol@example.org>");
        dave = makeKey("D000000000000000000000000000000000000004", "Dave <dave@example.org>");
    }

    void cleanup()
    {
        alice = bob = carol = dave = GpgME::Key();
        arena.reset();
    }

    void keysArriveInBatches()
    {
        KeyListView view(new TestColumns);
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto *timer = view.findChild<QTimer *>();
        QVERIFY(timer);

        QElapsedTimer clock;
        view.slotAddKey(alice);
        clock.start();
        view.slotAddKey(GpgME::Key());
        QTest::qWait(Vemo::Test::scaledMs(100));
        view.slotAddKey(bob);
        QTest::qWait(Vemo::Test::scaledMs(100));
        view.slotAddKey(carol);
        // Later keys of a burst do not put the batch off.
        if (timer->isActive()) {
            // Read before the timer, so that time passing between the two reads cannot fail it.
            const qint64 sinceFirst = clock.elapsed();
            QVERIFY2(
                timer->remainingTime() <= 500 - sinceFirst + 30, qPrintable(QString::number(timer->remainingTime())));
            QCOMPARE(view.topLevelItemCount(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(view.topLevelItemCount(), 3, Vemo::Test::scaledMs(30000));
        QVERIFY(clock.elapsed() >= 475);
        QCOMPARE(column(view, 2),
            QStringList({"Alice <alice@example.org>", "Bob <bob@example.org>", "Carol <carol@example.org>"}));

        // A key after the batch starts a new one.
        view.slotAddKey(dave);
        clock.restart();
        QCOMPARE(view.topLevelItemCount(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(view.topLevelItemCount(), 4, Vemo::Test::scaledMs(30000));
        QVERIFY(clock.elapsed() >= 475);
    }

    void insertingAtOnceAndClearing()
    {
        Test::LogCapture capture({uiCategory});
        KeyListView view(new TestColumns);
        view.slotAddKey(alice);
        view.slotAddKey(bob);
        insertNow(view);
        QCOMPARE(view.topLevelItemCount(), 2);
        QVERIFY(
            capture.contains(QStringLiteral("Vemo::KeyListView::slotUpdateTimeout(): processing 2 items en block")));
        QVERIFY(view.viewport()->updatesEnabled());

        // Keys not inserted yet are dropped with the rows.
        view.slotAddKey(carol);
        view.clear();
        QCOMPARE(view.topLevelItemCount(), 0);
        QVERIFY(!view.itemByFingerprint("A000000000000000000000000000000000000001"));
        QVERIFY(!view.findChild<QTimer *>()->isActive());
        insertNow(view);
        QCOMPARE(view.topLevelItemCount(), 0);
    }

    void duplicatedRows()
    {
        Test::LogCapture capture({uiCategory});
        KeyListView view(new TestColumns);
        view.slotAddKey(alice);
        view.slotAddKey(alice);
        insertNow(view);
        view.slotAddKey(alice);
        insertNow(view);
        QCOMPARE(view.topLevelItemCount(), 3);
        const QByteArray fpr = alice.primaryFingerprint();
        QTreeWidgetItem *first = view.topLevelItem(0);
        QCOMPARE(view.itemByFingerprint(fpr), first);

        // A refresh updates the registered row only.
        Test::KeyBuilder validated = arena->key();
        validated.fingerprint(alice.primaryFingerprint()).keyListMode(GpgME::Local | GpgME::Validate);
        validated.userID("Alice <alice@example.org>");
        view.slotRefreshKey(validated.key());
        QCOMPARE(column(view, 1), QStringList({"validated", "plain", "plain"}));
        QCOMPARE(view.itemByFingerprint(fpr), first);

        // Deleting another row than the registered one is reported and keeps the registered one.
        delete view.topLevelItem(1);
        QVERIFY(capture.contains(QStringLiteral("deregisterItem: item       ") + QLatin1String(fpr)
            + QStringLiteral(" it->second ") + QLatin1String(fpr)));
        QCOMPARE(view.itemByFingerprint(fpr), first);

        // Deleting the registered row leaves the other row registered.
        QTreeWidgetItem *last = view.topLevelItem(1);
        delete first;
        QCOMPARE(view.itemByFingerprint(fpr), last);
        view.slotRefreshKey(validated.key());
        QCOMPARE(column(view, 1), QStringList({"validated"}));
        delete last;
        QVERIFY(!view.itemByFingerprint(fpr));

        // A key not shown yet is added by a refresh; keys without fingerprint are ignored.
        view.slotRefreshKey(bob);
        view.slotRefreshKey(arena->key().key());
        insertNow(view);
        QCOMPARE(column(view, 2), QStringList({"Bob <bob@example.org>"}));
    }

    void takingItems()
    {
        KeyListView view(new TestColumns);
        view.slotAddKey(alice);
        view.slotAddKey(bob);
        insertNow(view);
        QTreeWidgetItem *aliceRow = view.itemByFingerprint(alice.primaryFingerprint());
        std::unique_ptr<QTreeWidgetItem> taken(view.takeItem(aliceRow));
        QCOMPARE(taken.get(), aliceRow);
        QCOMPARE(view.topLevelItemCount(), 1);
        QVERIFY(!view.itemByFingerprint(alice.primaryFingerprint()));
        // An item that is not a top-level row of the view is left alone.
        QVERIFY(!view.takeItem(aliceRow));
        QCOMPARE(view.firstChild()->key().primaryFingerprint(), bob.primaryFingerprint());
        QVERIFY(!view.firstChild()->nextSibling());
    }

    // However a row leaves the view (one of the tree widget's take calls, or removal through the
    // model), it leaves the register with the rows below it: a refresh of its key never reaches
    // it, deleted or not, and the key comes back as a new row. A taken row put back joins the
    // register again and is refreshed in place.
    void rowsLeavingThroughTheTreeWidget_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("then"); // "delete", "keep" or "put back"

        for (const char *how : {"takeTopLevelItem", "takeChild", "takeChildren", "removeRows"}) {
            for (const char *then : {"delete", "keep", "put back"}) {
                if (QByteArray(how) == "removeRows" && QByteArray(then) != "delete") {
                    continue; // the model deletes the rows itself
                }
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(how), QLatin1String(then))))
                    << QString::fromLatin1(how) << QString::fromLatin1(then);
            }
        }
    }

    void rowsLeavingThroughTheTreeWidget()
    {
        QFETCH(QString, how);
        QFETCH(QString, then);

        // No model tester: the tree widget's own model hands every column of a row the same children.
        KeyListView view(new TestColumns);
        // alice with bob below her, then carol; the rows that leave are alice's (with bob) or bob's.
        auto *aliceRow = new KeyListViewItem(&view, alice);
        auto *bobRow = new KeyListViewItem(aliceRow, bob);
        new KeyListViewItem(&view, aliceRow, carol);
        QCOMPARE(view.itemByFingerprint(bob.primaryFingerprint()), bobRow);

        const bool topLevel = how == QLatin1String("takeTopLevelItem") || how == QLatin1String("removeRows");
        QTreeWidgetItem *taken = nullptr;
        if (how == QLatin1String("takeTopLevelItem")) {
            taken = view.takeTopLevelItem(0);
        } else if (how == QLatin1String("takeChild")) {
            taken = aliceRow->takeChild(0);
        } else if (how == QLatin1String("takeChildren")) {
            taken = aliceRow->takeChildren().value(0);
        } else {
            QVERIFY(view.model()->removeRows(0, 1));
        }
        QVERIFY(taken || how == QLatin1String("removeRows"));
        std::vector<GpgME::Key> gone {bob};
        if (topLevel) {
            gone.push_back(alice);
        }
        for (const GpgME::Key &key : gone) {
            QVERIFY2(!view.itemByFingerprint(key.primaryFingerprint()), key.primaryFingerprint());
        }
        QCOMPARE(view.itemByFingerprint(carol.primaryFingerprint()), view.topLevelItem(topLevel ? 0 : 1));

        if (then == QLatin1String("put back")) {
            if (topLevel) {
                view.insertTopLevelItem(0, taken);
            } else {
                aliceRow->addChild(taken);
            }
            QCOMPARE(itemCount(view), 3);
            for (const GpgME::Key &key : gone) {
                view.slotRefreshKey(validatedCopy(key));
            }
            insertNow(view);
            QCOMPARE(itemCount(view), 3);
            QCOMPARE(view.itemByFingerprint(bob.primaryFingerprint()), bobRow);
            QCOMPARE(bobRow->text(1), QStringLiteral("validated"));
            QCOMPARE(aliceRow->text(1), topLevel ? QStringLiteral("validated") : QStringLiteral("plain"));
            return;
        }

        const int left = itemCount(view);
        if (then == QLatin1String("delete")) {
            delete taken;
        }
        for (const GpgME::Key &key : gone) {
            view.slotRefreshKey(validatedCopy(key));
        }
        insertNow(view);
        // The keys are back, as new top-level rows.
        QCOMPARE(itemCount(view), left + int(gone.size()));
        for (const GpgME::Key &key : gone) {
            KeyListViewItem *row = view.itemByFingerprint(key.primaryFingerprint());
            QVERIFY2(row && row->treeWidget() == &view && !row->parent(), key.primaryFingerprint());
            QCOMPARE(row->text(1), QStringLiteral("validated"));
        }
        if (then == QLatin1String("keep")) {
            QCOMPARE(bobRow->text(1), QStringLiteral("plain"));
            // A detached row deleted later leaves the rows in the view registered.
            KeyListViewItem *newBobRow = view.itemByFingerprint(bob.primaryFingerprint());
            delete taken;
            QCOMPARE(view.itemByFingerprint(bob.primaryFingerprint()), newBobRow);
        }
    }

    // Rows that join the view by the tree widget's calls are registered, also below a row of
    // another type and when moved from another view.
    void rowsJoiningThroughTheTreeWidget()
    {
        KeyListView source(new TestColumns);
        auto *moved = new KeyListViewItem(&source, alice);
        KeyListView view(new TestColumns);
        auto *plain = new QTreeWidgetItem;
        auto *below = new KeyListViewItem(static_cast<KeyListViewItem *>(nullptr), bob);
        plain->addChild(below);
        QVERIFY(!view.itemByFingerprint(bob.primaryFingerprint()));
        view.addTopLevelItem(plain);
        QCOMPARE(view.itemByFingerprint(bob.primaryFingerprint()), below);
        view.addTopLevelItem(source.takeTopLevelItem(0));
        QVERIFY(!source.itemByFingerprint(alice.primaryFingerprint()));
        QCOMPARE(view.itemByFingerprint(alice.primaryFingerprint()), moved);

        // Deleting the row of another type takes the key row below it out of the register.
        delete plain;
        QVERIFY(!view.itemByFingerprint(bob.primaryFingerprint()));
        view.slotRefreshKey(bob);
        insertNow(view);
        QCOMPARE(column(view, 2), QStringList({"Alice <alice@example.org>", "Bob <bob@example.org>"}));
    }

    void columnsAndCells()
    {
        KeyListView twoColumns(new TestColumns(2));
        QCOMPARE(twoColumns.columnCount(), 2);
        QCOMPARE(twoColumns.headerItem()->text(1), QStringLiteral("Listing"));
        QCOMPARE(twoColumns.header()->sectionSize(1),
            2 * twoColumns.fontMetrics().horizontalAdvance(QStringLiteral("Listing")));

        KeyListView view(new TestColumns, new KeyListView::DisplayStrategy);
        view.slotAddKey(alice);
        insertNow(view);
        const QTreeWidgetItem *row = view.topLevelItem(0);
        QCOMPARE(row->text(2), QStringLiteral("Alice <alice@example.org>"));
        QCOMPARE(row->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("spoken"));
        QVERIFY(!row->data(1, Qt::AccessibleTextRole).isValid());
        QCOMPARE(row->toolTip(2), QStringLiteral("Alice <alice@example.org>"));
        QCOMPARE(static_cast<const KeyListViewItem *>(row)->toolTip(0), QLatin1String(alice.primaryFingerprint()));
        QVERIFY(!row->data(0, Qt::DecorationRole).isValid());
        // A strategy that keeps the colours leaves the cells' brushes unset: they follow the palette.
        QVERIFY(!row->data(0, Qt::ForegroundRole).isValid());
        QVERIFY(!row->data(0, Qt::BackgroundRole).isValid());

        KeyListView styled(new TestColumns, new RedOnYellowBold);
        styled.slotAddKey(alice);
        insertNow(styled);
        QCOMPARE(styled.topLevelItem(0)->foreground(1).color(), QColor(Qt::red));
        QCOMPARE(styled.topLevelItem(0)->background(1).color(), QColor(Qt::yellow));
        QVERIFY(styled.topLevelItem(0)->font(1).bold());
    }

    // A strategy gets the colour a cell shows; only a colour it changes is stored, so a strategy
    // that keeps colours (here one that sets fonts only) leaves rows as the palette paints them.
    void coloursOfDisplayStrategies_data()
    {
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<bool>("foregroundSet");
        QTest::addColumn<QColor>("foreground"); // for a set brush
        QTest::addColumn<bool>("backgroundSet");

        const QPalette palette = QApplication::palette();
        QTest::newRow("fonts only") << "fonts" << false << QColor() << false;
        const QColor text = palette.color(QPalette::Text);
        QTest::newRow("inverted text") << "inverted" << true
                                       << QColor(255 - text.red(), 255 - text.green(), 255 - text.blue()) << false;
        QTest::newRow("red on yellow") << "red" << true << QColor(Qt::red) << true;
    }

    void coloursOfDisplayStrategies()
    {
        QFETCH(QString, strategy);
        QFETCH(bool, foregroundSet);
        QFETCH(QColor, foreground);
        QFETCH(bool, backgroundSet);

        class FontsOnly : public KeyListView::DisplayStrategy
        {
        public:
            QFont keyFont(const GpgME::Key &, const QFont &font) const override
            {
                QFont italic = font;
                italic.setItalic(true);
                return italic;
            }
        };
        class InvertedText : public KeyListView::DisplayStrategy
        {
        public:
            QColor keyForeground(const GpgME::Key &, const QColor &colour) const override
            {
                return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
            }
        };
        KeyListView::DisplayStrategy *display = strategy == QLatin1String("fonts") ? new FontsOnly
            : strategy == QLatin1String("inverted") ? static_cast<KeyListView::DisplayStrategy *>(new InvertedText)
                                                    : new RedOnYellowBold;
        KeyListView view(new TestColumns, display);
        view.slotAddKey(alice);
        insertNow(view);
        const QTreeWidgetItem *row = view.topLevelItem(0);
        for (int column = 0; column < view.columnCount(); ++column) {
            QCOMPARE(row->data(column, Qt::ForegroundRole).isValid(), foregroundSet);
            QCOMPARE(row->data(column, Qt::BackgroundRole).isValid(), backgroundSet);
            if (foregroundSet) {
                QCOMPARE(row->foreground(column).color(), foreground);
            }
        }
        // A refresh leaves an unset brush unset.
        view.slotRefreshKey(alice);
        QCOMPARE(row->data(0, Qt::ForegroundRole).isValid(), foregroundSet);
        QCOMPARE(row->data(0, Qt::BackgroundRole).isValid(), backgroundSet);
        QCOMPARE(row->font(0).italic(), strategy == QLatin1String("fonts"));
    }

    // The tree widget's own ways of clearing (the base class's call, the slot by name) leave no
    // row in the register; refreshing a key afterwards adds it anew.
    void clearedThroughTheBaseClass_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::newRow("base class call") << false;
        QTest::newRow("slot by name") << true;
    }

    void clearedThroughTheBaseClass()
    {
        QFETCH(bool, byName);
        KeyListView view(new TestColumns);
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.slotAddKey(alice);
        view.slotAddKey(bob);
        insertNow(view);
        if (byName) {
            QVERIFY(QMetaObject::invokeMethod(&view, "clear"));
        } else {
            static_cast<QTreeWidget &>(view).clear();
        }
        QCOMPARE(view.topLevelItemCount(), 0);
        QVERIFY(!view.itemByFingerprint(alice.primaryFingerprint()));
        view.slotRefreshKey(alice);
        insertNow(view);
        QCOMPARE(column(view, 2), QStringList({"Alice <alice@example.org>"}));
        QCOMPARE(view.itemByFingerprint(alice.primaryFingerprint()), view.topLevelItem(0));
    }

    void withoutColumnStrategy()
    {
        Test::LogCapture capture({uiCategory});
        KeyListView view(nullptr);
        QVERIFY(capture.contains(QStringLiteral("Vemo::KeyListView: need a column strategy to work with!")));
        QCOMPARE(view.columnCount(), 0);
        view.slotAddKey(alice);
        insertNow(view);
        QCOMPARE(view.topLevelItemCount(), 1);
        QCOMPARE(view.firstChild()->key().primaryFingerprint(), alice.primaryFingerprint());
        QCOMPARE(view.firstChild()->toolTip(0), QString());
    }

    void sortingUsesTheStrategy()
    {
        KeyListView view(new TestColumns(3, true));
        for (const GpgME::Key &key : {bob, alice, carol}) {
            view.slotAddKey(key);
        }
        insertNow(view);
        view.sortItems(2, Qt::AscendingOrder);
        QCOMPARE(column(view, 2),
            QStringList({"Carol <carol@example.org>", "Bob <bob@example.org>", "Alice <alice@example.org>"}));
    }

    void signals()
    {
        KeyListView view(new TestColumns);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, Vemo::Test::scaledMs(5000)));
        view.slotAddKey(alice);
        view.slotAddKey(bob);
        insertNow(view);
        QSignalSpy selection(&view, &KeyListView::selectionChanged);
        QSignalSpy returned(&view, &KeyListView::returnPressed);
        QSignalSpy doubled(&view, &KeyListView::doubleClicked);
        QSignalSpy menu(&view, &KeyListView::contextMenu);
        QSignalSpy activated(&view, &QAbstractItemView::activated);

        // Return without a selection emits nothing of the view's own, but the tree view still has it.
        view.selectionModel()->setCurrentIndex(view.model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(returned.count(), 0);
        QCOMPARE(activated.count(), 1);

        KeyListViewItem *bobRow = view.itemByFingerprint(bob.primaryFingerprint());
        view.setCurrentItem(bobRow);
        QCOMPARE(selection.count(), 1);
        QCOMPARE(selection.last().at(0).value<KeyListViewItem *>(), bobRow);
        QCOMPARE(view.selectedItem(), bobRow);
        QCOMPARE(view.selectedItems(), QList<KeyListViewItem *>({bobRow}));
        QTest::keyClick(&view, Qt::Key_Enter);
        QCOMPARE(returned.count(), 1);
        QCOMPARE(returned.last().at(0).value<KeyListViewItem *>(), bobRow);
        QCOMPARE(activated.count(), 2);

        const QRect cell = view.visualItemRect(bobRow);
        // The view takes a double click only on the row the press went to.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.last().at(0).value<KeyListViewItem *>(), bobRow);

        // A context menu over a row and over empty space.
        const QPoint empty(10, view.viewport()->height() - 5);
        QVERIFY(!view.itemAt(empty));
        for (const QPoint &pos : {cell.center(), empty}) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.viewport()->mapToGlobal(pos));
            QApplication::sendEvent(view.viewport(), &event);
        }
        QCOMPARE(menu.count(), 2);
        QCOMPARE(menu.at(0).at(0).value<KeyListViewItem *>(), bobRow);
        QCOMPARE(menu.at(1).at(0).value<KeyListViewItem *>(), nullptr);
        QCOMPARE(menu.at(1).at(1).toPoint(), view.viewport()->mapToGlobal(empty));

        QVERIFY(!view.isMultiSelection());
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        QVERIFY(view.isMultiSelection());
    }

    void issuersAbove()
    {
        const char *root = "F000000000000000000000000000000000000001";
        const char *intermediate = "F000000000000000000000000000000000000002";
        const char *leaf = "F000000000000000000000000000000000000003";
        const GpgME::Key rootKey = makeKey(root, "CN=Root", GpgME::Local, root, GpgME::CMS);
        const GpgME::Key intermediateKey = makeKey(intermediate, "CN=Intermediate", GpgME::Local, root, GpgME::CMS);
        const GpgME::Key leafKey = makeKey(leaf, "CN=Leaf", GpgME::Local, intermediate, GpgME::CMS);
        QVERIFY(rootKey.isRoot());

        // No model tester here: the tree widget's own model gives a row's children under every
        // column of the row, which the tester refuses once a top-level row has children.
        KeyListView view(new TestColumns);
        view.setHierarchical(true);
        // Certificates before their issuers, in one batch.
        for (const GpgME::Key &key : {leafKey, intermediateKey, rootKey, alice}) {
            view.slotAddKey(key);
        }
        insertNow(view);
        QCOMPARE(column(view, 2), QStringList({"CN=Root", "Alice <alice@example.org>"}));
        KeyListViewItem *rootRow = view.itemByFingerprint(root);
        QCOMPARE(rootRow->childCount(), 1);
        QCOMPARE(rootRow->child(0), view.itemByFingerprint(intermediate));
        QCOMPARE(rootRow->child(0)->child(0), view.itemByFingerprint(leaf));
        QVERIFY(rootRow->isExpanded());

        // A later certificate goes straight below its issuer.
        const GpgME::Key second
            = makeKey("F000000000000000000000000000000000000004", "CN=Second", GpgME::Local, intermediate, GpgME::CMS);
        view.slotAddKey(second);
        insertNow(view);
        QCOMPARE(view.itemByFingerprint(intermediate)->childCount(), 2);

        // Flat again: every row at the top level, each still found by its fingerprint.
        view.setHierarchical(false);
        QCOMPARE(view.topLevelItemCount(), 5);
        QCOMPARE(itemCount(view), 5);
        for (const char *fpr : {root, intermediate, leaf, "F000000000000000000000000000000000000004"}) {
            QVERIFY2(view.itemByFingerprint(fpr), fpr);
            QCOMPARE(view.itemByFingerprint(fpr)->parent(), nullptr);
        }
        view.slotRefreshKey(makeKey(leaf, "CN=Leaf", GpgME::Local | GpgME::Validate, intermediate, GpgME::CMS));
        QCOMPARE(view.itemByFingerprint(leaf)->text(1), QStringLiteral("validated"));
        QCOMPARE(view.topLevelItemCount(), 5);

        view.setHierarchical(true);
        QCOMPARE(view.topLevelItemCount(), 2);
        QCOMPARE(itemCount(view), 5);
    }

    void certificatesIssuingEachOther()
    {
        const char *x = "E000000000000000000000000000000000000001";
        const char *y = "E000000000000000000000000000000000000002";
        KeyListView view(new TestColumns);
        view.slotAddKey(makeKey(x, "CN=X", GpgME::Local, y, GpgME::CMS));
        view.slotAddKey(makeKey(y, "CN=Y", GpgME::Local, x, GpgME::CMS));
        insertNow(view);
        view.setHierarchical(true);
        // Neither row may vanish from the tree.
        QCOMPARE(itemCount(view), 2);
        QVERIFY(view.topLevelItemCount() >= 1);
    }
};

QTEST_MAIN(KeyListViewTest)
#include "tst_keylistview.moc"
