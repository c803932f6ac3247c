/*
 * Checks four platform widgets: TvLineEdit's clear button and change signals; TvPasswordLineEdit's
 * masking, reveal action and clear behaviour, and that its password leaks into no other text or
 * log; TvCollapsibleGroupBox's folding by mouse, keyboard and code; and TvAdjustingScrollArea's
 * size hint following its content up to the screen size. Each test builds its widget, shows it and
 * waits for it to be exposed before sending input, with every wait stretched by
 * Vemo::Test::scaledMs. everyOuterText collects each text a widget tree exposes, and revealAction
 * finds the reveal action by its object name.
 */
#include <Vemo/platform/tvadjustingscrollarea.h>
#include <Vemo/platform/tvcollapsiblegroupbox.h>
#include <Vemo/platform/tvlineedit.h>
#include <Vemo/platform/tvpasswordlineedit.h>

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAccessible>
#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every text a user, a screen reader or a log could get about a widget and its children.
QStringList everyOuterText(QWidget *widget)
{
    QStringList texts;
    // The widget comes first, then all its descendants, because findChildren searches recursively.
    QList<QObject *> objects {widget};
    for (QObject *child : widget->findChildren<QObject *>()) {
        objects.push_back(child);
    }
    for (QObject *object : objects) {
        if (auto w = qobject_cast<QWidget *>(object)) {
            texts << w->toolTip() << w->whatsThis() << w->statusTip() << w->accessibleName()
                  << w->accessibleDescription() << w->windowTitle();
            // The accessibility layer may report texts that differ from the widget's own
            // properties, so it is queried as well.
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w)) {
                texts << a->text(QAccessible::Name) << a->text(QAccessible::Description) << a->text(QAccessible::Help);
            }
        } else if (auto action = qobject_cast<QAction *>(object)) {
            texts << action->text() << action->toolTip() << action->statusTip() << action->whatsThis();
        }
        // Object names count too, for every object, since they can appear in logs.
        texts << object->objectName();
    }
    return texts;
}

QAction *revealAction(TvPasswordLineEdit &edit)
{
    // This depends on the object name visibilityAction and returns null if the edit has no such
    // child.
    return edit.findChild<QAction *>(QStringLiteral("visibilityAction"));
}

} // namespace

class TvWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineEditHasClearButton()
    {
        TvLineEdit edit;
        // The clear button is on from construction, with no call needed.
        QVERIFY(edit.isClearButtonEnabled());
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit, Vemo::Test::scaledMs(5000)));
        QTest::keyClicks(&edit, QStringLiteral("ldap"));
        QCOMPARE(edit.text(), QStringLiteral("ldap"));
        // textChanged fires once per typed key, four times for four letters, and once more for
        // setText.
        QCOMPARE(changed.size(), 4);
        edit.setText(QStringLiteral("x"));
        QCOMPARE(changed.size(), 5);
    }

    void passwordTypedAndSet()
    {
        TvPasswordLineEdit edit;
        QSignalSpy changed(&edit, &TvPasswordLineEdit::passwordChanged);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit, Vemo::Test::scaledMs(5000)));
        edit.setFocus();
        QTest::keyClicks(edit.lineEdit(), QStringLiteral("s3cr"));
        QCOMPARE(edit.password(), QStringLiteral("s3cr"));
        // passwordChanged fires once per key, and its argument is the whole text typed so far.
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("s3cr"));

        edit.setPassword(QStringLiteral("other"));
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed.last().at(0).toString(), QStringLiteral("other"));
        // Setting the same password again is no change.
        edit.setPassword(QStringLiteral("other"));
        // A setPassword with the current value emits nothing, so the count stays at five.
        QCOMPARE(changed.size(), 5);
        // The field stays masked by default.
        QCOMPARE(edit.lineEdit()->echoMode(), QLineEdit::Password);
    }

    void revealAndClear()
    {
        TvPasswordLineEdit edit;
        edit.setClearButtonEnabled(true);
        QVERIFY(edit.isClearButtonEnabled());
        QAction *reveal = revealAction(edit);
        QVERIFY(reveal);
        QVERIFY2(!reveal->isVisible(), "nothing to reveal in an empty field");
        edit.setPassword(QStringLiteral("hunter2"));
        QVERIFY(reveal->isVisible());
        QCOMPARE(reveal->toolTip(), QStringLiteral("Show password"));

        // Triggering the action unmasks the field and switches its tooltip to the hide text.
        reveal->trigger();
        QVERIFY(edit.isPasswordRevealed());
        QCOMPARE(edit.lineEdit()->echoMode(), QLineEdit::Normal);
        QCOMPARE(reveal->toolTip(), QStringLiteral("Hide password"));

        // The clear button empties the field, and the next password starts masked.
        QSignalSpy changed(&edit, &TvPasswordLineEdit::passwordChanged);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit, Vemo::Test::scaledMs(5000)));
        // Qt's clear action is found by its internal object name, and its button is found as the
        // tool button whose default action it is.
        auto clear = edit.lineEdit()->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
        QVERIFY(clear);
        QToolButton *clearButton = nullptr;
        for (auto button : edit.lineEdit()->findChildren<QToolButton *>()) {
            if (button->defaultAction() == clear) {
                clearButton = button;
            }
        }
        QVERIFY(clearButton);
        // The check retries until the button shows or the scaled timeout ends.
        QTRY_VERIFY_WITH_TIMEOUT(clearButton->isVisible(), Vemo::Test::scaledMs(30000));
        QTest::mouseClick(clearButton, Qt::LeftButton);
        QCOMPARE(edit.password(), QString());
        // Clearing emits exactly one change, with an empty value, and also undoes the reveal, so
        // the field is masked again.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).toString(), QString());
        QVERIFY(!edit.isPasswordRevealed());
        QCOMPARE(edit.lineEdit()->echoMode(), QLineEdit::Password);
    }

    // The password shows only in the field itself (and only when revealed).
    void passwordAppearsNowhereElse()
    {
        const QString secret = QStringLiteral("Pa55-w0rd!");
        // Output in these logging categories is captured so that every message can be searched for
        // the secret.
        Vemo::Test::LogCapture log({QStringLiteral("org.travo.nimbe.tvf6.widgets"),
            QStringLiteral("org.travo.nimbe.libvemo"), QStringLiteral("org.travo.nimbe.vemo_ui")});
        QWidget window;
        auto layout = new QGridLayout(&window);
        auto label = new QLabel(QStringLiteral("Password:"), &window);
        auto edit = new TvPasswordLineEdit(&window);
        // A buddy label and a tooltip give the accessibility layer more places where the text
        // could end up.
        label->setBuddy(edit);
        edit->setToolTip(QStringLiteral("Enter your password."));
        edit->setClearButtonEnabled(true);
        layout->addWidget(label, 0, 0);
        layout->addWidget(edit, 0, 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, Vemo::Test::scaledMs(5000)));
        edit->setFocus();
        // Typing part of the secret and then setting all of it covers both the key path and
        // setPassword. Searching for the first four characters also catches partial leaks.
        QTest::keyClicks(edit->lineEdit(), secret.left(4));
        edit->setPassword(secret);

        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(edit->lineEdit());
        QVERIFY(field);
        // While masked, the accessible value must not contain the typed characters.
        QVERIFY2(!field->text(QAccessible::Value).contains(secret.left(4)), "a masked field reads out the password");
        // Revealing and hiding again leaves behind, for the search below, any text that the reveal
        // path sets.
        revealAction(*edit)->trigger();
        revealAction(*edit)->trigger();
        for (const QString &text : everyOuterText(&window)) {
            QVERIFY2(!text.contains(secret.left(4)), qPrintable(text));
        }
        for (const Vemo::Test::LogRecord &record : log.records()) {
            QVERIFY2(!record.message.contains(secret.left(4)), qPrintable(record.message));
        }
        // The edit still holds the full secret, so the searches did not pass just because the
        // password was lost.
        QCOMPARE(edit->password(), secret);
    }

    void groupBoxFolds()
    {
        TvCollapsibleGroupBox box;
        box.setTitle(QStringLiteral("Advanced Settings"));
        auto grid = new QGridLayout(&box);
        auto baseDn = new TvLineEdit(&box);
        auto hiddenByApp = new QLabel(QStringLiteral("hidden"), &box);
        // This child is hidden before the box folds, so unfolding must bring back only what the
        // box itself hid.
        hiddenByApp->hide();
        grid->addWidget(new QLabel(QStringLiteral("Base DN:"), &box), 0, 0);
        grid->addWidget(baseDn, 0, 1);
        grid->addWidget(hiddenByApp, 1, 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box, Vemo::Test::scaledMs(5000)));
        QSignalSpy toggled(&box, &TvCollapsibleGroupBox::expandedChanged);

        // The box starts folded, with its children hidden.
        QVERIFY(!box.isExpanded());
        QVERIFY(!baseDn->isVisible());
        // The folded height is kept to show that unfolding makes the hint taller.
        const int foldedHeight = box.sizeHint().height();

        // A click on the title unfolds.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(10, 5));
        QVERIFY(box.isExpanded());
        QCOMPARE(toggled.size(), 1);
        QVERIFY(baseDn->isVisible());
        QVERIFY2(!hiddenByApp->isVisible(), "a child the application hid must stay hidden");
        QVERIFY(box.sizeHint().height() > foldedHeight);

        // A widget added while folded stays folded away until the box opens.
        box.setExpanded(false);
        QVERIFY(!baseDn->isVisible());
        auto flags = new TvLineEdit(&box);
        grid->addWidget(flags, 2, 1);
        // The layout shows a new child through a queued call, which posts a layout request in
        // turn: two rounds of posted events, however slow the machine.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!flags->isVisible());

        // Space on the focused title unfolds again.
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Space);
        QVERIFY(box.isExpanded());
        QVERIFY(flags->isVisible());
        QVERIFY(baseDn->isVisible());
        // There have been three toggles so far: the click, the setExpanded(false) call and the key
        // press.
        QCOMPARE(toggled.size(), 3);

        box.setExpanded(true);
        // Setting the state the box already has emits nothing.
        QCOMPARE(toggled.size(), 3);
    }

    void scrollAreaFollowsItsWidget()
    {
        TvAdjustingScrollArea area;
        auto content = new QWidget;
        auto layout = new QVBoxLayout(content);
        auto first = new QLabel(QStringLiteral("First row"), content);
        layout->addWidget(first);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area, Vemo::Test::scaledMs(5000)));
        // At first the hint covers at least the content's own hint, so all of the content fits.
        const QSize before = area.sizeHint();
        QVERIFY(before.width() >= content->sizeHint().width());
        QVERIFY(before.height() >= content->sizeHint().height());

        // Once the widget grows, so does the hint.
        auto more = new QLabel(QStringLiteral("A much longer second row of the form, wider than the first"), content);
        // A minimum height of 200 pixels makes the growth measurable.
        more->setMinimumHeight(200);
        layout->addWidget(more);
        // The hint changes only after the layout handles its posted events, so the check retries.
        QTRY_VERIFY_WITH_TIMEOUT(area.sizeHint().height() >= before.height() + 200, Vemo::Test::scaledMs(30000));
        QVERIFY(area.sizeHint().width() > before.width());

        // Bounded by the screen.
        more->setMinimumSize(20000, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            area.sizeHint().height() <= area.screen()->availableSize().height(), Vemo::Test::scaledMs(30000));
        QVERIFY(area.sizeHint().width() <= area.screen()->availableSize().width());
    }
};

// QTEST_MAIN creates a full QApplication, which the widgets need.
QTEST_MAIN(TvWidgetsTest)
#include "tst_tvwidgets.moc"
