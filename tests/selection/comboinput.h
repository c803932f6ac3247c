#pragma once

// A user's hands on the approval dialog's combos: picking an entry from the open list, and the
// row's button that shows all keys or only the matching ones.

#include <Vemo/selection/keyselectioncombo.h>

#include "support/timefactor.h"
#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>

namespace Vemo::Test {

// As a user picks an entry: the list opens, the entry is marked and Return takes it.
inline void chooseRow(KeySelectionCombo *combo, int row)
{
    QVERIFY(row >= 0);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), Vemo::Test::scaledMs(30000));
    view->setCurrentIndex(combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex()));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), Vemo::Test::scaledMs(30000));
    QCOMPARE(combo->currentIndex(), row);
}

// The row's filter button ("Show All" or "Show Matching Keys"), clicked; the filter changes (in
// a row with an address).
inline void clickFilterButton(KeySelectionCombo *combo)
{
    QPushButton *filter = nullptr;
    for (QPushButton *button : combo->parentWidget()->findChildren<QPushButton *>()) {
        if (button->accessibleName() != QLatin1String("Show Details")) {
            filter = button;
        }
    }
    QVERIFY(filter && filter->isVisible());
    const bool wasFiltered = !combo->idFilter().isEmpty();
    QTest::mouseClick(filter, Qt::LeftButton);
    // A row for no address has no filter to switch on.
    if (!wasFiltered && combo->property("address").toString().isEmpty()) {
        QVERIFY(combo->idFilter().isEmpty());
        return;
    }
    QCOMPARE(combo->idFilter().isEmpty(), wasFiltered);
}

} // namespace Vemo::Test
