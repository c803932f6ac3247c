// The attribute order editor driven as a user drives it: filled from an order, attributes added,
// removed and moved with the buttons, the lists and buttons read back as shown.

#include <Vemo/config/dnattributeorderconfigwidget.h>

#include <Vemo/keycache/dnattributes.h>

#include "support/timefactor.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace Vemo;

namespace {

const QStringList defaultOrder = {"CN", "L", "_X_", "OU", "O", "C"};

QStringList namesOf(const QTreeWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        names << list->topLevelItem(row)->text(0);
    }
    return names;
}

// The label table's names without those given, in its order.
QStringList namesWithout(const QStringList &taken)
{
    QStringList names = DNAttributes::names();
    for (const QString &name : taken) {
        names.removeAll(name);
    }
    return names;
}

class Editor
{
public:
    Editor()
    {
        widget.show();
        // Waits until the window is exposed, with the timeout passed through Vemo::Test::scaledMs,
        // so that later mouse clicks land on laid-out items.
        QVERIFY(QTest::qWaitForWindowExposed(&widget, Vemo::Test::scaledMs(5000)));
        // The tree widget named "available attributes" goes to available. Any other tree widget is
        // stored in current, so a later one would overwrite an earlier one.
        for (auto *list : widget.findChildren<QTreeWidget *>()) {
            (list->accessibleName() == QLatin1String("available attributes") ? available : current) = list;
        }
    }

    // Returns the first tool button whose accessible name matches, or nullptr. Callers use the
    // result without checking it, so every name passed in must exist.
    QToolButton *button(const char *accessibleName) const
    {
        for (auto *button : widget.findChildren<QToolButton *>()) {
            if (button->accessibleName() == QLatin1String(accessibleName)) {
                return button;
            }
        }
        return nullptr;
    }

    // Goes through a real mouse click, so a disabled button ignores it just as it would for a
    // user.
    void click(const char *accessibleName) { QTest::mouseClick(button(accessibleName), Qt::LeftButton); }

    // Fails unless exactly one item in column 0 matches. It scrolls first so the item's rectangle
    // lies inside the viewport, clicks its centre, and then checks that the click made it the
    // current item.
    void select(QTreeWidget *list, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = list->findItems(name, Qt::MatchExactly, 0);
        QCOMPARE(found.size(), 1);
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        QCOMPARE(list->currentItem(), found.first());
    }

    // Which of Remove, Move to Top, Move Up, Move Down, Move to Bottom are enabled.
    QString currentListButtons() const
    {
        // One character per button in the fixed order above. For example, "10011" means Remove and
        // both downward moves are enabled and both upward moves are not, which is the state when
        // the first entry is selected.
        QString states;
        for (const char *name : {"Remove", "Move to Top", "Move Up", "Move Down", "Move to Bottom"}) {
            states += button(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    }

    DNAttributeOrderConfigWidget widget;
    QTreeWidget *available = nullptr;
    QTreeWidget *current = nullptr;
};

} // namespace

class DNAttributeOrderConfigWidgetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the order passed in, the expected current and available lists, and the
    // expected pattern of current-list buttons.
    void fill_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QString>("buttons");

        // "10011" shows that after filling, the first entry of a non-empty order is the selected
        // one.
        QTest::newRow("default order") << defaultOrder << defaultOrder << namesWithout({"CN", "L", "OU", "O", "C"})
                                       << "10011";
        // Names are shown upper-cased. The placeholder does not appear in available here, because
        // it is already in the current order.
        QTest::newRow("lower-case names")
            << QStringList {"o", "_x_", "cn"} << QStringList {"O", "_X_", "CN"} << namesWithout({"CN", "O"}) << "10011";
        // With a single entry no move is possible, so only Remove is enabled. The placeholder
        // missing from the order is appended after the label-table names.
        QTest::newRow("without placeholder")
            << QStringList {"CN"} << QStringList {"CN"} << namesWithout({"CN"}) + QStringList {"_X_"} << "10000";
        // An empty order leaves nothing to select, so every current-list button is disabled.
        QTest::newRow("empty order") << QStringList {} << QStringList {} << DNAttributes::names() + QStringList {"_X_"}
                                     << "00000";
        // An unknown name is kept (upper-cased), and CN given twice appears twice, because the
        // expected current list contains both copies.
        QTest::newRow("unknown and repeated names")
            << QStringList {"Foo", "CN", "cn"} << QStringList {"FOO", "CN", "CN"}
            << namesWithout({"CN"}) + QStringList {"_X_"} << "10011";
    }

    void fill()
    {
        QFETCH(QStringList, order);
        QFETCH(QStringList, current);
        QFETCH(QStringList, available);
        QFETCH(QString, buttons);
        Editor editor;
        // The spy starts after construction, so the check below proves that setAttributeOrder
        // itself emits no changed signal.
        QSignalSpy changed(&editor.widget, &DNAttributeOrderConfigWidget::changed);

        editor.widget.setAttributeOrder(order);
        QCOMPARE(namesOf(editor.current), current);
        QCOMPARE(namesOf(editor.available), available);
        QCOMPARE(editor.widget.attributeOrder(), current);
        QCOMPARE(editor.currentListButtons(), buttons);
        // Add is enabled for every row, including the empty order.
        QVERIFY(editor.button("Add")->isEnabled());
        QVERIFY(changed.isEmpty());

        // Labels and texts for screen readers; a name without a label has an empty one.
        for (int row = 0; row < editor.current->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = editor.current->topLevelItem(row);
            // Column 1 holds the label. For the placeholder the test expects "All others"; for
            // every other name it expects DNAttributes::nameToLabel. The accessible text is
            // "label, name", while the placeholder's is just its label.
            const QString label = item->text(0) == QLatin1String("_X_") ? QStringLiteral("All others")
                                                                        : DNAttributes::nameToLabel(item->text(0));
            QCOMPARE(item->text(1), label);
            QCOMPARE(item->data(0, Qt::AccessibleTextRole).toString(),
                item->text(0) == QLatin1String("_X_") ? label : label + QStringLiteral(", ") + item->text(0));
        }

        // Filling again starts afresh; the placeholder is never lost.
        editor.widget.setAttributeOrder(defaultOrder);
        QCOMPARE(editor.widget.attributeOrder(), defaultOrder);
        // The default order contains the placeholder, so refilling must move it out of available
        // rather than leave a copy there.
        QCOMPARE(namesOf(editor.available).count(QStringLiteral("_X_")), 0);
    }

    void addAndRemove()
    {
        Editor editor;
        editor.widget.setAttributeOrder(defaultOrder);
        QSignalSpy changed(&editor.widget, &DNAttributeOrderConfigWidget::changed);

        // Added before the selected entry of the current order.
        editor.select(editor.current, "O");
        editor.select(editor.available, "EMAIL");
        // Remembered before adding, because after Add the available item that was below EMAIL is
        // expected to become current.
        const QString below = editor.available->itemBelow(editor.available->currentItem())->text(0);
        editor.click("Add");
        QCOMPARE(changed.size(), 1);
        // EMAIL takes O's index 4, pushing O and C down by one.
        QCOMPARE(editor.widget.attributeOrder(), QStringList({"CN", "L", "_X_", "OU", "EMAIL", "O", "C"}));
        QCOMPARE(editor.current->currentItem()->text(0), QStringLiteral("EMAIL"));
        QCOMPARE(editor.available->currentItem()->text(0), below);
        QCOMPARE(editor.currentListButtons(), QStringLiteral("11111"));

        // Removed back into its sorted place; the neighbour below takes the selection.
        editor.click("Remove");
        QCOMPARE(changed.size(), 2);
        QCOMPARE(editor.widget.attributeOrder(), defaultOrder);
        // The removed entry goes back to its position in the label table's order, not to the end.
        QCOMPARE(namesOf(editor.available), namesWithout({"CN", "L", "OU", "O", "C"}));
        QCOMPARE(editor.available->currentItem()->text(0), QStringLiteral("EMAIL"));
        QCOMPARE(editor.current->currentItem()->text(0), QStringLiteral("O"));

        // The placeholder moves like any attribute; the last entry leaves with its upper neighbour selected.
        editor.select(editor.current, "_X_");
        editor.click("Remove");
        // The placeholder returns to the end of available instead of a sorted place.
        QCOMPARE(namesOf(editor.available).constLast(), QStringLiteral("_X_"));
        QVERIFY(!editor.widget.attributeOrder().contains(QStringLiteral("_X_")));
        editor.select(editor.current, "C");
        editor.click("Remove");
        // C was last, so the entry above it, O, takes the selection; O is now last, which gives
        // "11100".
        QCOMPARE(editor.current->currentItem()->text(0), QStringLiteral("O"));
        QCOMPARE(editor.currentListButtons(), QStringLiteral("11100"));

        // Nothing selected in the current list: added at its end.
        editor.current->clearSelection();
        editor.select(editor.available, "_X_");
        editor.click("Add");
        QCOMPARE(editor.widget.attributeOrder(), QStringList({"CN", "L", "OU", "O", "_X_"}));
        // Five changes in total: the add, the three removals and this add.
        QCOMPARE(changed.size(), 5);
    }

    void addingTheLastAttribute()
    {
        Editor editor;
        // takeFirst leaves exactly one name out of the order, so available holds only that name.
        QStringList all = DNAttributes::names() + QStringList {"_X_"};
        const QString last = all.takeFirst();
        editor.widget.setAttributeOrder(all);
        QCOMPARE(namesOf(editor.available), QStringList({last}));
        // No selection is made first; Add acts on the item already current in available.
        editor.click("Add");
        QVERIFY(!editor.button("Add")->isEnabled());
        QCOMPARE(editor.available->topLevelItemCount(), 0);
        // The new entry lands first, before the entry that filling left selected.
        QCOMPARE(editor.widget.attributeOrder().constFirst(), last);
    }

    void movesWithinTheOrder_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("buttons");

        // OU at index 3 swaps with the placeholder above it and stays selected in the middle, so
        // all five buttons are enabled.
        QTest::newRow("up") << "OU"
                            << "Move Up" << QStringList {"CN", "L", "OU", "_X_", "O", "C"} << "11111";
        QTest::newRow("down") << "OU"
                              << "Move Down" << QStringList {"CN", "L", "_X_", "O", "OU", "C"} << "11111";
        QTest::newRow("to top") << "OU"
                                << "Move to Top" << QStringList {"OU", "CN", "L", "_X_", "O", "C"} << "10011";
        QTest::newRow("to bottom") << "L"
                                   << "Move to Bottom" << QStringList {"CN", "_X_", "OU", "O", "C", "L"} << "11100";
        // Moving the second entry up one step makes it first, giving the same button pattern as
        // Move to Top.
        QTest::newRow("second up to top") << "L"
                                          << "Move Up" << QStringList {"L", "CN", "_X_", "OU", "O", "C"} << "10011";
    }

    void movesWithinTheOrder()
    {
        QFETCH(QString, selected);
        QFETCH(QString, button);
        QFETCH(QStringList, order);
        QFETCH(QString, buttons);
        Editor editor;
        editor.widget.setAttributeOrder(defaultOrder);
        QSignalSpy changed(&editor.widget, &DNAttributeOrderConfigWidget::changed);

        editor.select(editor.current, selected);
        // The button name is converted to Latin-1 because click takes a const char*.
        editor.click(button.toLatin1().constData());
        QCOMPARE(editor.widget.attributeOrder(), order);
        QCOMPARE(editor.current->currentItem()->text(0), selected);
        QCOMPARE(editor.currentListButtons(), buttons);
        QCOMPARE(changed.size(), 1);
    }

    void movesAtTheEndsDoNothing()
    {
        Editor editor;
        editor.widget.setAttributeOrder(defaultOrder);
        QSignalSpy changed(&editor.widget, &DNAttributeOrderConfigWidget::changed);
        editor.select(editor.current, "CN");
        // The slots are called by name because at the ends the buttons are disabled and a click
        // would be ignored. QVERIFY checks that each slot exists and was invoked.
        for (const char *slot : {"slotDoubleUpButtonClicked", "slotUpButtonClicked"}) {
            QVERIFY(QMetaObject::invokeMethod(&editor.widget, slot));
        }
        editor.select(editor.current, "C");
        for (const char *slot : {"slotDoubleDownButtonClicked", "slotDownButtonClicked"}) {
            QVERIFY(QMetaObject::invokeMethod(&editor.widget, slot));
        }
        QCOMPARE(editor.widget.attributeOrder(), defaultOrder);
        QVERIFY(changed.isEmpty());

        // After an empty fill there is nothing in the current list for slotLeftButtonClicked to
        // act on, and the call must still emit nothing.
        editor.widget.setAttributeOrder({});
        QVERIFY(QMetaObject::invokeMethod(&editor.widget, "slotLeftButtonClicked"));
        QVERIFY(changed.isEmpty());
    }

    void onlyStepwiseMovesRepeat()
    {
        Editor editor;
        // Only the stepwise moves repeat while held; the others act once per press.
        for (const char *name : {"Add", "Remove", "Move to Top", "Move to Bottom"}) {
            QVERIFY(!editor.button(name)->autoRepeat());
        }
        for (const char *name : {"Move Up", "Move Down"}) {
            QVERIFY(editor.button(name)->autoRepeat());
        }
        // Every button starts disabled, until an order is set.
        for (auto *button : editor.widget.findChildren<QToolButton *>()) {
            QVERIFY(!button->isEnabled());
            // Buttons are shown as icons: either they have no text or their style is icon-only.
            QVERIFY(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
        }
        QCOMPARE(editor.button("Move Up")->toolTip(), QStringLiteral("Move one up"));
    }

    void unknownNameStaysAvailableUntilRefilled()
    {
        Editor editor;
        // Both names are unknown to the label table, and "AAA" sorts before the table's names.
        editor.widget.setAttributeOrder({"CN", "ZZTOP", "AAA"});
        editor.select(editor.current, "AAA");
        editor.click("Remove");
        editor.select(editor.current, "ZZTOP");
        editor.click("Remove");
        // An unknown name removed from the order goes into available with an empty label, and
        // lands at the top in this case.
        QCOMPARE(editor.available->topLevelItem(0)->text(0), QStringLiteral("AAA"));
        QCOMPARE(editor.available->topLevelItem(0)->text(1), QString());
        // Unknown names are placed among the others, but the placeholder still stays last.
        QVERIFY(namesOf(editor.available).indexOf(QStringLiteral("ZZTOP")) > 0);
        QCOMPARE(namesOf(editor.available).constLast(), QStringLiteral("_X_"));
        editor.widget.setAttributeOrder({"CN"});
        // Refilling rebuilds available from the label table, so names that were only ever in an
        // earlier order disappear.
        QVERIFY(!namesOf(editor.available).contains(QStringLiteral("AAA")));
    }
};

// Declaring a Q_OBJECT class in this file is why the generated .moc file must be included after
// it.
QTEST_MAIN(DNAttributeOrderConfigWidgetTest)
#include "tst_dnattributeorderconfigwidget.moc"
