/*
 * Tests the date combo box: typed text, keywords, the pop-up and range checks, with the warning
 * boxes it raises. Each test sets a range that starts the day after a fixed "today" and a start
 * date of today plus two years. WarningCatcher runs on a timer, so it can answer a modal box from
 * inside that box's own event loop. The dialog tests check that Return, Tab and OK judge the typed
 * text, that leaving a dialog judges nothing, and that no box survives its dialog or owner. Every
 * warning text assumes the US English locale set in initTestCase().
 */
#include <Vemo/platform/tvdatecombobox.h>

#include "support/timefactor.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Fixed so that expected texts and keyword dates do not depend on the real clock.
const QDate today(2024, 3, 5);
const QDate minimum = today.addDays(1);
const QDate maximum(2106, 2, 5);
// The warning passed for dates before the minimum; the maximum is given an empty warning, so the
// tests expect the combo's own message for that bound.
const QString minWarning = QStringLiteral("Enter a date between 3/6/2024 and 2/5/2106.");

// Answers the warning box the combo shows from the event loop: armed before the user acts, it
// reads the box's text and closes it from inside the box's own loop.
class WarningCatcher
{
public:
    // The timer is started in the constructor, so a catcher must exist before the action that
    // raises a box.
    WarningCatcher()
    {
        // Polls every 5 ms. Timers keep firing inside a modal box's nested loop, so this can close
        // a box that blocks the test.
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Only the warning boxes: a dialog the test runs in exec() is left alone.
            const QWidget *message = box ? box->findChild<QWidget *>(QStringLiteral("tv_messagebox_text")) : nullptr;
            if (message) {
                text = message->property("text").toString();
                ++boxes;
                // Rejecting returns control from the box's loop to the code that showed it, which
                // then continues as after a dismissed warning.
                box->reject();
            }
        });
        timer.start();
    }

    // What was shown once the event loop had the time to show it.
    QString take()
    {
        // Gives the event loop time to show and close any pending box; the text returned is the
        // last one caught, not one per call.
        QTest::qWait(Vemo::Test::scaledMs(60));
        return text;
    }

    // Counts every box closed since construction, so a test can require exactly one warning or
    // none.
    int boxes = 0;

private:
    QTimer timer;
    QString text;
};

void setUp(TvDateComboBox &combo, TvDateComboBox::Options options)
{
    combo.setOptions(options);
    // Minimum-date warning given, maximum-date warning left empty.
    QVERIFY(combo.setDateRange(minimum, maximum, minWarning, QString()));
    // The third keyword lies past the maximum, so it must be refused when typed and left out of
    // the pop-up.
    combo.setDateMap({{today.addYears(1), QStringLiteral("One year from now")},
        {today.addYears(3), QStringLiteral("Three years from now")}, {QDate(2200, 1, 1), QStringLiteral("Too far")}});
    // Today plus two years is the date that refused input must leave in place.
    combo.setDate(today.addYears(2));
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo, Vemo::Test::scaledMs(5000)));
}

} // namespace

class TvDateComboBoxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes how dates are shown and parsed, such as the short M/d/yyyy form, and the wording of
    // the warnings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void typed_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("taken");

        // 31 is the value these tests use for all options; quiet is the same with only
        // WarnOnInvalid cleared.
        const int all = 31;
        const int quiet = all & ~int(TvDateComboBox::WarnOnInvalid);
        const QDate kept = today.addYears(2);
        QTest::newRow("a date in the range") << all << "7/1/2030" << QDate(2030, 7, 1) << QString() << true;
        QTest::newRow("ISO form") << all << "2030-07-01" << QDate(2030, 7, 1) << QString() << true;
        QTest::newRow("long form") << all << "Monday, July 1, 2030" << QDate(2030, 7, 1) << QString() << true;
        QTest::newRow("a keyword") << all << "one year from now" << today.addYears(1) << QString() << true;
        QTest::newRow("the last allowed day") << all << "2/5/2106" << maximum << QString() << true;
        QTest::newRow("empty text is no date") << all << "" << QDate() << QString() << true;
        // The day before the minimum is refused with the given warning, and the date stays at
        // today plus two years.
        QTest::newRow("before the minimum, given warning") << all << "3/5/2024" << kept << minWarning << false;
        QTest::newRow("after the maximum, default warning")
            << all << "2/6/2106" << kept << "The date must be on or before 2/5/2106." << false;
        QTest::newRow("no date at all") << all << "soon" << kept << "The date you entered is invalid." << false;
        // Without WarnOnInvalid the text is still refused, but no box is shown.
        QTest::newRow("refused quietly without WarnOnInvalid") << quiet << "2/6/2106" << kept << QString() << false;
        QTest::newRow("keyword outside the range")
            << all << "Too far" << kept << "The date must be on or before 2/5/2106." << false;
    }
    void typed()
    {
        QFETCH(int, options);
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        QFETCH(QString, warning);
        QFETCH(bool, taken);

        TvDateComboBox combo;
        setUp(combo, TvDateComboBox::Options::fromInt(options));
        WarningCatcher catcher;
        // Kept to tell whether dateChanged should fire: it fires only when a taken date differs
        // from this.
        const QDate before = combo.date();
        QSignalSpy entered(&combo, &TvDateComboBox::dateEntered);
        QSignalSpy changed(&combo, &TvDateComboBox::dateChanged);
        QLineEdit *edit = combo.lineEdit();
        QVERIFY(edit);
        edit->selectAll();
        edit->setFocus();
        // Key clicks of an empty string type nothing, so Backspace clears the selected text to
        // enter "no date".
        if (typed.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, typed);
        }
        QTest::keyClick(edit, Qt::Key_Return);

        QCOMPARE(catcher.take(), warning);
        QCOMPARE(catcher.boxes, warning.isEmpty() ? 0 : 1);
        QCOMPARE(combo.date(), expected);
        QCOMPARE(entered.size(), taken ? 1 : 0);
        // dateEntered fires for every taken entry, and dateChanged only when the date actually
        // changes.
        QCOMPARE(changed.size(), taken && expected != before ? 1 : 0);
        // A refused text stays for the user to mend; a taken date shows in the short form.
        QCOMPARE(edit->text(),
            !taken                   ? typed
                : expected.isValid() ? QLocale().toString(expected, QStringLiteral("M/d/yyyy"))
                                     : QString());
        // Confirming again gives the same verdict, so refused text stays refused until the user
        // edits it.
        QCOMPARE(combo.confirmInput(), taken);
    }

    // In a dialog, Return on a refused text presses no default button and warns once; leaving the
    // field warns too; on a taken date Return confirms the dialog with it.
    void confirmedInADialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QDate>("date");
        const QDate kept = today.addYears(2);
        QTest::newRow("refused, Return") << "2/6/2106" << "return" << false << kept;
        QTest::newRow("no date, Return") << "31.02.2030" << "return" << false << kept;
        QTest::newRow("refused, Tab") << "3/5/2024" << "tab" << false << kept;
        QTest::newRow("taken, Return") << "7/1/2030" << "return" << true << QDate(2030, 7, 1);
    }
    void confirmedInADialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, confirm);
        QFETCH(bool, accepted);
        QFETCH(QDate, date);

        // The OK button is made the default, so the test can check that Return on a refused text
        // does not press it.
        QDialog dialog;
        auto layout = new QVBoxLayout(&dialog);
        auto combo = new TvDateComboBox(&dialog);
        auto next = new QLineEdit(&dialog);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        layout->addWidget(combo);
        layout->addWidget(next);
        layout->addWidget(buttons);
        combo->setOptions(TvDateComboBox::Options::fromInt(31));
        QVERIFY(combo->setDateRange(minimum, maximum, minWarning, QString()));
        combo->setDate(today.addYears(2));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
        // Armed after the dialog is active, so nothing before the typing can count as a box.
        WarningCatcher catcher;

        QLineEdit *edit = combo->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        // Tab moves focus to the next line edit, so leaving the field is judged as well as Return.
        QTest::keyClick(edit, confirm == QLatin1String("tab") ? Qt::Key_Tab : Qt::Key_Return);
        catcher.take();
        // A refused text warns exactly once, whether Return or Tab is used, and the dialog stays
        // unaccepted.
        QCOMPARE(catcher.boxes, accepted ? 0 : 1);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(combo->date(), date);
        QCOMPARE(edit->text(), accepted ? QLocale().toString(date, QStringLiteral("M/d/yyyy")) : typed);
    }

    // Leaving a dialog judges nothing: a refused text typed, then the dialog left by each route,
    // shows no box, also when the dialog runs in exec() and the application keeps it.
    void leavingJudgesNothing_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("exec");
        for (const bool exec : {false, true}) {
            for (const char *leave : {"escape", "cancel clicked", "cancel held down", "close button", "reject()"}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1%2").arg(QLatin1String(leave), exec ? QStringLiteral(", exec()") : QString())))
                    << QString::fromLatin1(leave) << exec;
            }
        }
    }
    void leavingJudgesNothing()
    {
        QFETCH(QString, leave);
        QFETCH(bool, exec);

        QDialog dialog;
        auto layout = new QVBoxLayout(&dialog);
        auto combo = new TvDateComboBox(&dialog);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(combo);
        layout->addWidget(buttons);
        combo->setOptions(TvDateComboBox::Options::fromInt(31));
        QVERIFY(combo->setDateRange(minimum, maximum, minWarning, QString()));
        combo->setDate(today.addYears(2));
        WarningCatcher catcher;

        // QVERIFY inside the lambda returns only from the lambda, so this flag shows that every
        // step ran.
        bool acted = false;
        const auto act = [&] {
            QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
            QLineEdit *edit = combo->lineEdit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("2/6/2106"));
            QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
            if (leave == QLatin1String("escape")) {
                QTest::keyClick(edit, Qt::Key_Escape);
            } else if (leave == QLatin1String("cancel clicked")) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            } else if (leave == QLatin1String("cancel held down")) {
                // As a hand does it, through the window: the event loop runs between press and release.
                const QPoint at = cancel->mapTo(&dialog, cancel->rect().center());
                QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, at);
                QTest::qWait(Vemo::Test::scaledMs(80));
                QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, at);
            } else if (leave == QLatin1String("close button")) {
                // As the window system sends it.
                QCloseEvent close;
                // Sent to the QWindow rather than the widget, so it takes the same path as a close
                // from the window system.
                QCoreApplication::sendEvent(dialog.windowHandle(), &close);
            } else {
                dialog.reject();
            }
            acted = true;
        };
        // With exec() the actions must run inside the dialog's own loop, so they are queued to
        // start once that loop runs.
        if (exec) {
            QTimer::singleShot(0, &dialog, act);
            dialog.exec();
        } else {
            dialog.show();
            act();
        }
        QVERIFY(acted);
        // Lets any box that a focus change might raise appear before the box count is checked.
        catcher.take();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(catcher.boxes, 0);
        // Leaving without a verdict keeps the old date; the refused text is only left in the
        // editor.
        QCOMPARE(combo->date(), today.addYears(2));

        // Shown again and confirmed, the text left in the editor is refused then.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
        // The leftover text is judged now that the dialog is shown again, giving the one box
        // expected.
        QVERIFY(!combo->confirmInput());
        catcher.take();
        QCOMPARE(catcher.boxes, 1);
    }

    // A refusal box shown while the dialog is open goes with the dialog.
    void noBoxOutlivesItsDialog()
    {
        QDialog dialog;
        auto layout = new QVBoxLayout(&dialog);
        auto combo = new TvDateComboBox(&dialog);
        auto next = new QLineEdit(&dialog);
        layout->addWidget(combo);
        layout->addWidget(next);
        combo->setOptions(TvDateComboBox::Options::fromInt(31));
        QVERIFY(combo->setDateRange(minimum, maximum, minWarning, QString()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
        QLineEdit *edit = combo->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("3/5/2024"));
        bool boxWasUp = false;
        bool boxGone = false;
        // Runs inside the warning box's loop started by Tab, so it sees the box up and closes the
        // dialog under it.
        QTimer::singleShot(Vemo::Test::scaledMs(100), &dialog, [&] {
            boxWasUp = QApplication::activeModalWidget() != nullptr;
            // The application closes its dialog while the box runs.
            dialog.reject();
            // Checked on the next pass of the loop, after the rejection has closed the box.
            QTimer::singleShot(0, &dialog, [&] { boxGone = QApplication::activeModalWidget() == nullptr; });
        });
        QTest::keyClick(edit, Qt::Key_Tab);
        // Waits because the box closes from within its own loop, not at once.
        QTRY_VERIFY_WITH_TIMEOUT(boxGone, Vemo::Test::scaledMs(5000));
        QVERIFY(boxWasUp);
        QVERIFY(!dialog.isVisible());
    }

    // OK (as the library's own dialogs do it: confirmInput() first) with a refused text typed: the
    // text is judged and refused, by every route and with show() and exec().
    void okJudgesTheTypedDate_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("exec");
        for (const bool exec : {false, true}) {
            for (const char *route : {"ok clicked", "ok held down", "return", "keypad enter"}) {
                QTest::newRow(qPrintable(
                    QStringLiteral("%1%2").arg(QLatin1String(route), exec ? QStringLiteral(", exec()") : QString())))
                    << QString::fromLatin1(route) << exec;
            }
        }
    }
    void okJudgesTheTypedDate()
    {
        QFETCH(QString, route);
        QFETCH(bool, exec);
        QDialog dialog;
        auto layout = new QVBoxLayout(&dialog);
        auto combo = new TvDateComboBox(&dialog);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        // The dialog is accepted only if confirmInput() takes the text, so a refused text keeps it
        // open.
        connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
            if (combo->confirmInput()) {
                dialog.accept();
            }
        });
        layout->addWidget(combo);
        layout->addWidget(buttons);
        combo->setOptions(TvDateComboBox::Options::fromInt(31));
        QVERIFY(combo->setDateRange(minimum, maximum, minWarning, QString()));
        combo->setDate(today.addYears(2));
        WarningCatcher catcher;
        bool stillOpen = false;
        const auto act = [&] {
            QVERIFY(QTest::qWaitForWindowActive(&dialog, Vemo::Test::scaledMs(5000)));
            QLineEdit *edit = combo->lineEdit();
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("2/6/2106"));
            QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
            if (route == QLatin1String("ok clicked")) {
                QTest::mouseClick(ok, Qt::LeftButton);
            } else if (route == QLatin1String("ok held down")) {
                const QPoint at = ok->mapTo(&dialog, ok->rect().center());
                QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, at);
                QTest::qWait(Vemo::Test::scaledMs(80));
                QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, at);
            } else if (route == QLatin1String("return")) {
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                // The keypad modifier makes this the keypad Enter key, a key code separate from
                // Return.
                QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
            }
            catcher.take();
            stillOpen = dialog.isVisible();
            // Closes the dialog in every case, which also ends exec() when this runs inside it.
            dialog.reject();
        };
        if (exec) {
            QTimer::singleShot(0, &dialog, act);
            dialog.exec();
        } else {
            dialog.show();
            act();
        }
        QVERIFY(stillOpen);
        QCOMPARE(catcher.boxes, 1);
        // Exactly one box by every route, with the combo's default message for dates past the
        // maximum.
        QCOMPARE(catcher.take(), QStringLiteral("The date must be on or before 2/5/2106."));
        QCOMPARE(combo->date(), today.addYears(2));
    }

    // The window (and with it the combo and its box) deleted while the refusal box runs.
    void ownerDeletedWhileTheBoxRuns()
    {
        // QPointer becomes null when the dialog is deleted, which the wait below relies on.
        QPointer<QDialog> dialog = new QDialog;
        auto layout = new QVBoxLayout(dialog);
        auto combo = new TvDateComboBox(dialog);
        layout->addWidget(combo);
        layout->addWidget(new QLineEdit(dialog));
        combo->setOptions(TvDateComboBox::Options::fromInt(31));
        QVERIFY(combo->setDateRange(minimum, maximum, minWarning, QString()));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog, Vemo::Test::scaledMs(5000)));
        QLineEdit *edit = combo->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("3/5/2024"));
        bool boxWasUp = false;
        // No context object, so the call still runs after the dialog it deletes is gone.
        QTimer::singleShot(Vemo::Test::scaledMs(100), [&] {
            boxWasUp = QApplication::activeModalWidget() != nullptr;
            delete dialog.data();
        });
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), Vemo::Test::scaledMs(5000));
        // Allows deferred events from the deleted widgets to run before checking that no modal
        // widget is left.
        QTest::qWait(Vemo::Test::scaledMs(50));
        QVERIFY(boxWasUp);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void setDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<QString>("shown");
        const QDate kept = today.addYears(2);
        QTest::newRow("in range") << QDate(2030, 7, 1) << QDate(2030, 7, 1) << "7/1/2030";
        QTest::newRow("null stays null") << QDate() << QDate() << "";
        // February 30 is not a valid date, so it is stored as no date and the editor is emptied.
        QTest::newRow("invalid becomes null") << QDate(2024, 2, 30) << QDate() << "";
        QTest::newRow("before the minimum is refused") << today << kept << "3/5/2026";
        // A date set from code outside the range is refused without a box or dateEntered; the
        // editor keeps showing today plus two years.
        QTest::newRow("after the maximum is refused") << maximum.addDays(1) << kept << "3/5/2026";
    }
    void setDate()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, expected);
        QFETCH(QString, shown);
        TvDateComboBox combo;
        setUp(combo, TvDateComboBox::Options::fromInt(31));
        QSignalSpy entered(&combo, &TvDateComboBox::dateEntered);
        WarningCatcher catcher;
        combo.setDate(date);
        QCOMPARE(combo.date(), expected);
        QCOMPARE(combo.lineEdit()->text(), shown);
        QCOMPARE(entered.size(), 0);
        QCOMPARE(catcher.take(), QString());
    }

    void range()
    {
        TvDateComboBox combo;
        QVERIFY(combo.minimumDate().isNull());
        QVERIFY(combo.maximumDate().isNull());
        // With no range set, any valid date is taken.
        combo.setDate(QDate(1900, 1, 1));
        QCOMPARE(combo.date(), QDate(1900, 1, 1));
        // A null maximum leaves the range open at the top.
        QVERIFY(combo.setDateRange(minimum, QDate()));
        QCOMPARE(combo.minimumDate(), minimum);
        QVERIFY(combo.maximumDate().isNull());
        // A minimum after the maximum is refused, and the earlier range stays in force.
        QVERIFY2(!combo.setDateRange(maximum, minimum), "a minimum after the maximum");
        QCOMPARE(combo.minimumDate(), minimum);
        // The date already set is not touched by a new range.
        QCOMPARE(combo.date(), QDate(1900, 1, 1));
        // The maximum is still null after the refused call, so a far-future date is still taken.
        combo.setDate(QDate(3000, 1, 1));
        QCOMPARE(combo.date(), QDate(3000, 1, 1));
    }

    // The pop-up offers the keywords inside the range, and the calendar.
    void popup_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("calendar");
        QTest::newRow("all options") << 31 << QStringList {"One year from now", "Three years from now"} << true;
        // Only keywords inside the range are offered, so the keyword set past the maximum never
        // appears.
        QTest::newRow("keywords only") << int(TvDateComboBox::SelectDate | TvDateComboBox::DateKeywords)
                                       << QStringList {"One year from now", "Three years from now"} << false;
        QTest::newRow("calendar only") << int(TvDateComboBox::SelectDate | TvDateComboBox::DatePicker) << QStringList()
                                       << true;
        // Without SelectDate the pop-up offers nothing and is not shown.
        QTest::newRow("no selection") << int(TvDateComboBox::EditDate | TvDateComboBox::DatePicker) << QStringList()
                                      << false;
    }
    void popup()
    {
        QFETCH(int, options);
        QFETCH(QStringList, keywords);
        QFETCH(bool, calendar);
        TvDateComboBox combo;
        setUp(combo, TvDateComboBox::Options::fromInt(options));
        // The combo is editable exactly when EditDate is among its options.
        QCOMPARE(combo.isEditable(), bool(options & TvDateComboBox::EditDate));
        combo.showPopup();
        auto popup = combo.findChild<QWidget *>(QStringLiteral("tv_datecombo_popup"));
        QCOMPARE(popup && popup->isVisible(), !keywords.isEmpty() || calendar);
        if (!popup) {
            return;
        }
        QStringList offered;
        for (auto button : popup->findChildren<QPushButton *>(QStringLiteral("tv_datecombo_keyword"))) {
            offered << button->text();
        }
        QCOMPARE(offered, keywords);
        auto picker = popup->findChild<QCalendarWidget *>();
        QCOMPARE(picker != nullptr, calendar);
        if (picker) {
            // The calendar uses the combo's range and starts on the current date.
            QCOMPARE(picker->minimumDate(), minimum);
            QCOMPARE(picker->maximumDate(), maximum);
            QCOMPARE(picker->selectedDate(), today.addYears(2));
        }
    }

    void pickFromPopup()
    {
        TvDateComboBox combo;
        setUp(combo, TvDateComboBox::Options::fromInt(31));
        QSignalSpy entered(&combo, &TvDateComboBox::dateEntered);
        combo.showPopup();
        auto popup = combo.findChild<QWidget *>(QStringLiteral("tv_datecombo_popup"));
        QVERIFY(popup);
        // Buttons come in date order, so the last one is the three-year keyword.
        QPushButton *threeYears = popup->findChildren<QPushButton *>(QStringLiteral("tv_datecombo_keyword")).last();
        QTest::mouseClick(threeYears, Qt::LeftButton);
        QCOMPARE(combo.date(), today.addYears(3));
        QCOMPARE(entered.size(), 1);
        QVERIFY(!popup->isVisible());
        // Picking a keyword shows the date in the short form and closes the pop-up.
        QCOMPARE(combo.lineEdit()->text(), QStringLiteral("3/5/2027"));

        // The calendar, by keyboard.
        combo.showPopup();
        auto picker = combo.findChild<QCalendarWidget *>();
        QVERIFY(picker);
        picker->setSelectedDate(QDate(2030, 7, 1));
        // The signal is emitted directly, as the calendar does when a date is activated from the
        // keyboard.
        Q_EMIT picker->activated(picker->selectedDate());
        QCOMPARE(combo.date(), QDate(2030, 7, 1));
        QCOMPARE(entered.size(), 2);
    }
};

// A full widget application is needed here, unlike the GUI-less main of the other tests.
QTEST_MAIN(TvDateComboBoxTest)
#include "tst_tvdatecombobox.moc"
