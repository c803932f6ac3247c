/*
 * Drives the message box helpers through the event loops they run. answerNextBox queues a
 * zero-delay timer before a blocking call. The timer's callback finds the active modal dialog,
 * snapshots it into Seen, then closes it. Tests that pass NoExec get the dialog back unshown and
 * inspect it directly. copiedFromBox gathers the five routes by which a box's text leaves it, so
 * several tests compare all five against the given text. Widgets are found by their object names,
 * so those names are part of what is tested. The random-text tests log their seed so a failing
 * text can be rebuilt.
 */
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/platform/tvsharedconfig.h>

#include "support/labelfit.h"
#include "support/timefactor.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// What a user saw in a box, read while it ran.
struct Seen
{
    // False when no modal dialog was found, so a test can tell a box that never appeared, as after
    // "do not show again", from one that did.
    bool shown = false;
    QString title;
    // As a screen reader reads it: rich text without its markup.
    QString text;
    // The error list's rows in order; it stays empty when the box has no list widget.
    QStringList items;
    // Only whether a child named tv_messagebox_icon exists; its pixmap is not looked at.
    bool hasIcon = false;
    // Text of the first check box found, empty when the box has none.
    QString ask;
    // True when the message view lets the mouse follow links, the AllowLink case.
    bool linksOpen = false;
    // A QPointer, so it turns null once the box is deleted; tests use that to show a blocking call
    // disposed of its dialog.
    QPointer<QDialog> dialog;
    // Only compared, never used once the box has closed.
    QWidget *parent = nullptr;
};

// Finds the message view by object name; it is null if the dialog has no such child.
QTextBrowser *messageText(const QDialog *dialog)
{
    return dialog->findChild<QTextBrowser *>(QStringLiteral("tv_messagebox_text"));
}

Seen read(QDialog *dialog)
{
    Seen seen;
    // Read before the null check, so a missing dialog yields a Seen with every field at its
    // default.
    seen.shown = dialog && dialog->isVisible();
    if (!dialog) {
        return seen;
    }
    seen.dialog = dialog;
    seen.parent = dialog->parentWidget();
    seen.title = dialog->windowTitle();
    if (auto view = messageText(dialog)) {
        // The accessible name rather than the document's plain text, so the test sees the text as
        // assistive tools get it.
        seen.text = QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name);
        seen.linksOpen = view->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
    }
    if (auto list = dialog->findChild<QListWidget *>()) {
        for (int i = 0; i < list->count(); ++i) {
            seen.items.push_back(list->item(i)->text());
        }
    }
    seen.hasIcon = dialog->findChild<QLabel *>(QStringLiteral("tv_messagebox_icon")) != nullptr;
    // Only the first check box found is read.
    if (auto box = dialog->findChild<QCheckBox *>()) {
        seen.ask = box->text();
    }
    return seen;
}

// Null when the dialog has no button box or the box lacks that button.
QPushButton *button(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    auto box = dialog->findChild<QDialogButtonBox *>();
    return box ? box->button(which) : nullptr;
}

// Answers the next modal box from the event loop it runs: reads it, then lets `act` close it.
void answerNextBox(Seen &seen, std::function<void(QDialog *)> act)
{
    // A zero timeout fires once the blocking call's own event loop is running with the modal
    // dialog up, so this must be called before the box is opened. seen is captured by reference,
    // so the caller's Seen must outlive the box.
    QTimer::singleShot(0, [&seen, act] {
        // Null when nothing modal is open, as when the box was suppressed; read then leaves shown
        // false and act is skipped.
        auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        seen = read(dialog);
        if (dialog) {
            act(dialog);
        }
    });
}

void clickOk(QDialog *dialog)
{
    // Clicking goes through the button box as a user would, rather than calling accept directly.
    QTest::mouseClick(button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
}

// The code points of a text, for a failure message.
QString codes(const QString &text)
{
    QStringList out;
    // toUcs4 joins surrogate pairs, so an emoji shows as one code, not two halves; "a" followed by
    // a no-break space gives "61 a0".
    for (const char32_t c : text.toUcs4()) {
        out << QString::number(c, 16);
    }
    return out.join(QLatin1Char(' '));
}

// What the routes out give for a box's whole text: the clipboard, the accessible name and the
// details area's clipboard (the X11 selection, where there is one, must equal the clipboard).
QStringList copiedFromBox(const QString &given, TvMessageBox::Options options)
{
    // The owner on the stack deletes the dialog when the function returns.
    QWidget owner;
    auto dialog = new QDialog(&owner);
    TvMessageBox::createTvMessageBox(
        dialog, nullptr, QMessageBox::Information, given, {}, {}, nullptr, options | TvMessageBox::NoExec, given);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000))) {
        // An empty list fails any compare against the expected five copies.
        return {};
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto copyAll = [clipboard](QTextBrowser *view) {
        // Cleared first, so a stale clipboard cannot pass for a copy.
        clipboard->clear();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        const QString copied = clipboard->text();
        // Where the platform has a selection buffer, a mismatch is returned as the copy itself, so
        // it shows up in the failing compare.
        if (clipboard->supportsSelection() && clipboard->text(QClipboard::Selection) != copied) {
            return QStringLiteral("selection differs: ") + clipboard->text(QClipboard::Selection);
        }
        return copied;
    };
    QTextBrowser *view = messageText(dialog);
    // What a screen reader reads out and navigates, too.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    // textInterface may be null; the placeholder string then fails the compare visibly instead of
    // crashing.
    QAccessibleTextInterface *text = accessible->textInterface();
    // Routes in order: clipboard, accessible name, accessible value, text interface, then the
    // details copy added below; route numbers in failure messages count in this order.
    QStringList copies {copyAll(view), accessible->text(QAccessible::Name), accessible->text(QAccessible::Value),
        text ? text->text(0, text->characterCount()) : QStringLiteral("no text interface")};
    // The details area stays collapsed until its button is clicked, so it must be opened before
    // its text can be selected.
    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("tv_messagebox_details_button")), Qt::LeftButton);
    copies << copyAll(dialog->findChild<QTextBrowser *>(QStringLiteral("tv_messagebox_details")));
    return copies;
}

} // namespace

class TvMessageBoxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names the helper to call; the WId rows pass the owner's native window id instead of
    // the widget.
    void blockingBoxes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QStringList>("items");

        // A null caption gives the helper's default title for its kind.
        QTest::newRow("information, default title") << "information" << QString() << "Saved."
                                                    << "Information"
                                                    << "Saved." << QStringList();
        QTest::newRow("information, caption") << "information"
                                              << "Audit Log"
                                              << "Saved."
                                              << "Audit Log"
                                              << "Saved." << QStringList();
        QTest::newRow("error, default title") << "error" << QString() << "Failed."
                                              << "Error"
                                              << "Failed." << QStringList();
        // Angle brackets in text that is not rich text must show as written, not vanish as markup.
        QTest::newRow("plain text with an address stays as written")
            << "error" << QString() << "No key for Alice <alice@example.org>."
            << "Error"
            << "No key for Alice <alice@example.org>." << QStringList();
        QTest::newRow("plain text with a comparison") << "information" << QString() << "1 < 2 but 3 > 2"
                                                      << "Information"
                                                      << "1 < 2 but 3 > 2" << QStringList();
        // Rich text is rendered, so its accessible name is the plain text, with the paragraphs
        // split by a line feed.
        QTest::newRow("rich text is rendered")
            << "error" << QString() << "<qt><p>An error occurred:</p><p><b>Bad passphrase</b></p></qt>"
            << "Error"
            << "An error occurred:\nBad passphrase" << QStringList();
        // List items are shown as written, markup included.
        QTest::newRow("error list") << "errorList" << QString() << "There is a problem."
                                    << "Error"
                                    << "There is a problem."
                                    << QStringList {"Enter a name.", "<b>not bold</b>", "Enter a date."};
        QTest::newRow("information for a window id") << "informationWId" << QString() << "Done."
                                                     << "Information"
                                                     << "Done." << QStringList();
        QTest::newRow("error for a window id") << "errorWId"
                                               << "Oops"
                                               << "Failed."
                                               << "Oops"
                                               << "Failed." << QStringList();
    }
    void blockingBoxes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedText);
        QFETCH(QStringList, items);

        QWidget owner;
        // Shown so that a native window id exists for the WId rows and the box has a visible
        // parent.
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner, Vemo::Test::scaledMs(5000)));
        Seen seen;
        // Queued before the blocking call, whose event loop then answers it.
        answerNextBox(seen, clickOk);
        if (kind == QLatin1String("information")) {
            TvMessageBox::information(&owner, text, caption);
        } else if (kind == QLatin1String("error")) {
            TvMessageBox::error(&owner, text, caption);
        } else if (kind == QLatin1String("errorList")) {
            TvMessageBox::errorList(&owner, text, items, caption);
        } else if (kind == QLatin1String("informationWId")) {
            TvMessageBox::informationWId(owner.winId(), text, caption);
        } else {
            TvMessageBox::errorWId(owner.winId(), text, caption);
        }
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, expectedTitle);
        QCOMPARE(seen.text, expectedText);
        QCOMPARE(seen.items, items);
        QVERIFY(seen.hasIcon);
        // Even the WId variants must end up with the owner widget as the dialog's parent.
        QCOMPARE(seen.parent, &owner);
        QVERIFY(seen.ask.isEmpty());
        QVERIFY2(!seen.linksOpen, "links must not be followed without AllowLink");
        // The blocking helpers delete their dialog before returning, which nulls the QPointer in
        // Seen.
        QVERIFY2(seen.dialog.isNull(), "the box was not disposed of");
    }

    void windowIdWithoutWidget()
    {
        Seen seen;
        answerNextBox(seen, clickOk);
        // Window id 0 names no window; the box must still open, with no parent.
        TvMessageBox::errorWId(0, QStringLiteral("Failed."));
        QVERIFY(seen.shown);
        QCOMPARE(seen.parent, nullptr);
        QVERIFY(seen.dialog.isNull());
    }

    void allowLink()
    {
        Seen seen;
        answerNextBox(seen, clickOk);
        TvMessageBox::information(nullptr, QStringLiteral("See <a href=\"https://example.org/\">the manual</a>."),
            QString(), QString(), TvMessageBox::AllowLink);
        // The link's markup is gone from the name but its label stays.
        QCOMPARE(seen.text, QStringLiteral("See the manual."));
        QVERIFY(seen.linksOpen);
    }

    // How a Yes/No box ends, and what it returns.
    void answers_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");

        // Kept as int so rows can carry them through int columns and compare against the returned
        // enum.
        const int yes = QDialogButtonBox::Yes;
        const int no = QDialogButtonBox::No;
        QTest::newRow("Yes clicked") << 0 << "yes" << yes;
        QTest::newRow("No clicked") << 0 << "no" << no;
        // Escape rejects the box, and a rejected Yes/No box returns No.
        QTest::newRow("Escape counts as No") << 0 << "escape" << no;
        QTest::newRow("window closed counts as No") << 0 << "reject" << no;
        QTest::newRow("Enter takes Yes by default") << 0 << "enter" << yes;
        QTest::newRow("Enter takes No with DefaultToNo") << int(TvMessageBox::DefaultToNo) << "enter" << no;
        // The window-modal path must return the clicked button just like the application-modal
        // one.
        QTest::newRow("window-modal box answers too") << int(TvMessageBox::WindowModal) << "yes" << yes;
    }
    void answers()
    {
        QFETCH(int, options);
        QFETCH(QString, action);
        QFETCH(int, expected);

        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner, Vemo::Test::scaledMs(5000)));
        // The QPointer lets the final check see that the call deleted the dialog it was given.
        QPointer<QDialog> dialog = new QDialog(&owner);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
        Seen seen;
        answerNextBox(seen, [action](QDialog *box) {
            if (action == QLatin1String("yes")) {
                QTest::mouseClick(button(box, QDialogButtonBox::Yes), Qt::LeftButton);
            } else if (action == QLatin1String("no")) {
                QTest::mouseClick(button(box, QDialogButtonBox::No), Qt::LeftButton);
            } else if (action == QLatin1String("escape")) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (action == QLatin1String("enter")) {
                // Return goes to whatever has focus, so the default button decides; the box itself
                // takes the key when nothing has focus.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
            } else {
                // Closing the window rejects the box without touching any button.
                box->close();
            }
        });
        const QDialogButtonBox::StandardButton result
            = TvMessageBox::createTvMessageBox(dialog, buttons, QMessageBox::Question, QStringLiteral("Show the log?"),
                {}, {}, nullptr, TvMessageBox::Options::fromInt(options));
        QVERIFY(seen.shown);
        QCOMPARE(int(result), expected);
        // The blocking call deletes the dialog even though the caller created it.
        QVERIFY2(dialog.isNull(), "the box was not disposed of");
    }

    void askCheckBox_data()
    {
        QTest::addColumn<bool>("initially");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("expected");
        QTest::newRow("left unchecked") << false << false << false;
        QTest::newRow("checked by the user") << false << true << true;
        // Preset to checked and then clicked once, so the value written back is unchecked.
        QTest::newRow("preset, unchecked by the user") << true << true << false;
    }
    void askCheckBox()
    {
        QFETCH(bool, initially);
        QFETCH(bool, toggle);
        QFETCH(bool, expected);

        // No parent, since the blocking call deletes the dialog, as answers checks.
        auto dialog = new QDialog;
        // Both the preset and the result: the box starts from this value and the final state is
        // expected back in it.
        bool checked = initially;
        Seen seen;
        answerNextBox(seen, [toggle, initially](QDialog *box) {
            auto check = box->findChild<QCheckBox *>();
            QCOMPARE(check->isChecked(), initially);
            if (toggle) {
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            }
            clickOk(box);
        });
        TvMessageBox::createTvMessageBox(dialog, nullptr, QMessageBox::Warning, QStringLiteral("Careful."), {},
            QStringLiteral("Remember"), &checked, TvMessageBox::NoOption);
        QCOMPARE(seen.ask, QStringLiteral("Remember"));
        QCOMPARE(checked, expected);
    }

    void detailsAreCollapsed()
    {
        Seen seen;
        QString details;
        bool hiddenAtFirst = false;
        answerNextBox(seen, [&](QDialog *box) {
            auto view = box->findChild<QWidget *>(QStringLiteral("tv_messagebox_details"));
            // The view must exist and be hidden; a missing details widget does not count as
            // collapsed.
            hiddenAtFirst = view && !view->isVisible();
            QTest::mouseClick(
                box->findChild<QWidget *>(QStringLiteral("tv_messagebox_details_button")), Qt::LeftButton);
            if (view && view->isVisible()) {
                // Read only if the click revealed the view; otherwise details stays empty and the
                // compare below fails.
                details = QAccessible::queryAccessibleInterface(view)->text(QAccessible::Value);
            }
            clickOk(box);
        });
        TvMessageBox::createTvMessageBox(new QDialog, nullptr, QMessageBox::Critical, QStringLiteral("Failed."), {}, {},
            nullptr, TvMessageBox::NoOption, QStringLiteral("gpg: <no key>"));
        QVERIFY(hiddenAtFirst);
        QCOMPARE(details, QStringLiteral("gpg: <no key>"));
    }

    // What a box shows, returns, reads out and gives by every copying route is the text given;
    // it wraps within a sensible width, a long word anywhere, never inside a character.
    void textIsKeptWhole_data() { Vemo::Test::addWrapCases(); }
    void textIsKeptWhole()
    {
        // Rows from addWrapCases give the text passed in, what the box shows of it and its link
        // targets.
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(QStringList, hrefs);

        QWidget owner;
        auto dialog = new QDialog(&owner);
        // NoExec leaves the box unshown; the owner deletes it when the test ends.
        TvMessageBox::createTvMessageBox(dialog, nullptr, QMessageBox::Information, given, {}, {}, nullptr,
            TvMessageBox::AllowLink | TvMessageBox::NoExec);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QTextBrowser *view = messageText(dialog);
        QVERIFY(view);

        // The view's text property keeps the given string unchanged, markup and all.
        QCOMPARE(view->property("text").toString(), given);
        QCOMPARE(read(dialog).text, shown);
        QCOMPARE(Vemo::Test::linkTargets(*view->document()), hrefs);

        // Wrapped within the box, whole, and not inside a character.
        QVERIFY2(dialog->width() <= QFontMetrics(dialog->font()).averageCharWidth() * 100,
            qPrintable(QStringLiteral("%1 px wide").arg(dialog->width())));
        // A zero range in both directions means the whole text fits, and long words were wrapped,
        // not scrolled sideways.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        // One pixel of slack for rounding between the document's fractional width and the
        // viewport's whole-pixel width.
        QVERIFY(view->document()->idealWidth() <= view->viewport()->width() + 1);
        // An empty result means no line break falls inside a grapheme cluster.
        QCOMPARE(Vemo::Test::breakInsideCluster(*view->document()), QString());

        // Clicked into, Ctrl+A, Ctrl+C.
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        // A click near the top-left corner gives the view focus the way a user does.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), shown);
        // A rich copy carries HTML as well, which must hold no U+200B and must keep its links when
        // pasted back.
        QVERIFY(clipboard->mimeData()->hasHtml());
        const QString html = clipboard->mimeData()->html();
        QVERIFY(!html.contains(QChar(0x200B)));
        QTextDocument pasted;
        pasted.setHtml(html);
        QCOMPARE(Vemo::Test::linkTargets(pasted), hrefs);
        // Only the row tagged "<style>" checks that its colour survives into the copied HTML.
        if (QLatin1String(QTest::currentDataTag()) == QLatin1String("<style>")) {
            QVERIFY2(html.contains(QLatin1String("#c00000")), qPrintable(html));
        }
        if (clipboard->supportsSelection()) {
            QCOMPARE(clipboard->text(QClipboard::Selection), shown);
        }

        // Dragged over with the mouse from the first character to the last, then Ctrl+C.
        view->moveCursor(QTextCursor::Start);
        clipboard->clear();
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        QTextCursor start(view->document());
        const QPoint from = view->cursorRect(start).center();
        // In right-to-left text the end may be drawn at either side of the last line: dragged to
        // where the selection takes in the last character.
        QPoint to = view->cursorRect(end).center();
        // Tries the end's own point, then points just inside the left and right edges of its line;
        // the first that the view maps to the end position wins, and if none does, the cursor
        // rectangle's centre is kept.
        for (const QPoint &side : {to, QPoint(1, to.y()), QPoint(view->viewport()->width() - 2, to.y())}) {
            if (view->cursorForPosition(side).position() == end.position()) {
                to = side;
                break;
            }
        }
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        // A move halfway first, so the view sees a drag rather than a jump.
        QTest::mouseMove(view->viewport(), (from + to) / 2);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), shown);
        if (clipboard->supportsSelection()) {
            QCOMPARE(clipboard->text(QClipboard::Selection), shown);
        }
    }

    // A long message grows the box up to a share of the screen and scrolls beyond it; a
    // shorter one shows whole without scrolling.
    void longMessageScrolls_data()
    {
        // The text's height as a share of the screen's available height, measured at the widest a
        // message is laid out, whatever the screen is.
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("scrolls");
        // Just under the third of the screen that the box reaches before it starts to scroll.
        QTest::newRow("a tenth of the screen") << 0.1 << false;
        QTest::newRow("a third of the screen") << 0.33 << false;
        QTest::newRow("three screens") << 3.0 << true;
    }
    void longMessageScrolls()
    {
        QFETCH(double, share);
        QFETCH(bool, scrolls);
        const QString sentence = QStringLiteral("The certificate could not be read again. ");
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QTextDocument measured;
        measured.setDocumentMargin(0);
        measured.setDefaultFont(QApplication::font());
        // At most 80 average character widths or half the screen, whichever is smaller: 8 px
        // characters on a 1920 px wide area give 640.
        measured.setTextWidth(
            std::min(QFontMetrics(QApplication::font()).averageCharWidth() * 80, available.width() / 2));
        QString text = sentence.trimmed();
        // Sentences are added until the laid-out height reaches the share; a share of 0.1 on a
        // 1000 px tall area stops at the first text 100 px tall or more.
        while (measured.size().height() < share * available.height()) {
            text = text + QLatin1Char(' ') + sentence.trimmed();
            measured.setPlainText(text);
        }

        QWidget owner;
        auto dialog = new QDialog(&owner);
        TvMessageBox::createTvMessageBox(
            dialog, nullptr, QMessageBox::Warning, text, {}, {}, nullptr, TvMessageBox::NoExec);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QTextBrowser *view = messageText(dialog);
        const QRect screen = dialog->screen()->availableGeometry();
        // The frame height includes the title bar, so the whole window, not just its contents,
        // must fit.
        QVERIFY2(dialog->frameGeometry().height() <= screen.height(), qPrintable(QString::number(dialog->height())));
        QVERIFY(dialog->width() <= screen.width());
        const int documentHeight = int(view->document()->size().height());
        QScrollBar *bar = view->verticalScrollBar();
        // Both a scroll range and a visible bar must match the row.
        QCOMPARE(bar->maximum() > 0, scrolls);
        QCOMPARE(bar->isVisible(), scrolls);
        // The text is shown from its start.
        QCOMPARE(bar->value(), 0);
        // Every line can be brought into view.
        QVERIFY2(view->viewport()->height() + bar->maximum() >= documentHeight,
            qPrintable(QStringLiteral("%1 + %2 < %3")
                    .arg(view->viewport()->height())
                    .arg(bar->maximum())
                    .arg(documentHeight)));
        if (!scrolls) {
            QVERIFY(view->viewport()->height() >= documentHeight);
        } else {
            // The box grew before it began to scroll.
            QVERIFY(view->viewport()->height() >= screen.height() / 3);
        }
        // The text is plain, so the accessible name must equal it exactly.
        QCOMPARE(read(dialog).text, text);
    }

    // What leaves a text view (the clipboard, the X11 selection, the accessible name) holds the
    // characters of the text given, no more and no fewer: line breaks and no-break spaces as given,
    // no mark of the document's own; the details area alike.
    void copiesKeepTheGivenText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("expected");
        // Stored as int for the int column.
        const int plain = int(TvMessageBox::PlainText);
        const QString nbsp(QChar(0x00A0));
        QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond\r\n") << 0 << QStringLiteral("first\r\nsecond\r\n");
        QTest::newRow("lone CR") << QStringLiteral("first\rsecond") << 0 << QStringLiteral("first\rsecond");
        QTest::newRow("U+2028") << QStringLiteral("first\u2028second") << 0 << QStringLiteral("first\u2028second");
        QTest::newRow("no-break space and tab") << QStringLiteral("3072") + nbsp + QStringLiteral("bits\tRSA") << 0
                                                << QStringLiteral("3072") + nbsp + QStringLiteral("bits\tRSA");
        QTest::newRow("markup marked plain")
            << QStringLiteral("<b>x</b> &amp;\r\ny") << plain << QStringLiteral("<b>x</b> &amp;\r\ny");
        // Qt's own copy gives a line feed for the bounds of a table and of its cells.
        QTest::newRow("rich table") << QStringLiteral("<qt>Keys:<table><tr><td>a</td><td>b</td></tr></table>end</qt>")
                                    << 0 << QString();
        QTest::newRow("rich no-break space")
            << QStringLiteral("<qt>3072&nbsp;bits</qt>") << 0 << QStringLiteral("3072") + nbsp + QStringLiteral("bits");
    }
    void copiesKeepTheGivenText()
    {
        QFETCH(QString, given);
        QFETCH(int, options);
        QFETCH(QString, expected);
        // isNull, not isEmpty, so only the deliberately null row is derived.
        if (expected.isNull()) {
            QTextDocument qt;
            qt.setHtml(given);
            expected = qt.toPlainText();
        }
        // Five copies, one for each route copiedFromBox collects, all equal to the expected text.
        QCOMPARE(copiedFromBox(given, TvMessageBox::Options::fromInt(options)), QStringList(5, expected));
    }

    // The same over random plain texts of line breaks, blanks, no-break spaces, marks, surrogate
    // pairs and characters Qt treats as breaks.
    void copiesKeepRandomTexts()
    {
        // A fresh seed each run, printed, so a failing text can be rebuilt by seeding the
        // generator with it.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QStringList pieces {QStringLiteral("a"), QStringLiteral("Zz"), QStringLiteral(" "), QStringLiteral("  "),
            QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\n\r"),
            QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\u00A0"), QStringLiteral("\t"),
            QStringLiteral("e\u0301"), QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("\uFDD0"),
            QStringLiteral("\u00AD"), QStringLiteral("<b>"), QStringLiteral("&amp;"), QStringLiteral("\u05D0")};
        for (int round = 0; round < 300; ++round) {
            QString given;
            // Between 1 and 30 pieces, so the text is never empty.
            const int length = 1 + random.bounded(30);
            for (int i = 0; i < length; ++i) {
                given += pieces.at(random.bounded(pieces.size()));
            }
            // PlainText, so the "<b>" and "&amp;" pieces stay literal.
            const QStringList copies = copiedFromBox(given, TvMessageBox::PlainText);
            for (int route = 0; route < copies.size(); ++route) {
                if (copies.at(route) != given) {
                    QFAIL(qPrintable(QStringLiteral("seed %1, round %2, route %3: %4 became %5")
                            .arg(seed)
                            .arg(round)
                            .arg(route)
                            .arg(codes(given), codes(copies.at(route)))));
                }
            }
        }
    }

    // A long message without links is reached with Tab and scrolled with Page Down and Page Up.
    void longTextByKeyboard()
    {
        // 400 sentences, far more than fits on screen, so the view must scroll.
        const QString text = QStringLiteral("The certificate could not be read again. ").repeated(400).trimmed();
        QWidget owner;
        auto dialog = new QDialog(&owner);
        TvMessageBox::createTvMessageBox(
            dialog, nullptr, QMessageBox::Warning, text, {}, {}, nullptr, TvMessageBox::NoExec);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog, Vemo::Test::scaledMs(5000)));
        QTextBrowser *view = messageText(dialog);
        // At most six Tab presses; the loop stops once the view has focus, and the compare below
        // fails if it never gets it.
        for (int tab = 0; tab < 6 && QApplication::focusWidget() != view; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), view);
        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        QTest::keyClick(view, Qt::Key_PageDown);
        // Page Down must move off the top, and Page Up must bring it back.
        QVERIFY(bar->value() > 0);
        QTest::keyClick(view, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 0);
    }

    // A caption is shown as given; "[*]" is no placeholder of the caller's.
    void captionAsGiven_data()
    {
        QTest::addColumn<QString>("caption");
        // Rows cover one placeholder, two adjacent ones, several, and markup with a "%1" that must
        // not be formatted.
        QTest::newRow("[*]") << QStringLiteral("Draft [*] report");
        QTest::newRow("[*][*]") << QStringLiteral("[*][*]");
        QTest::newRow("three") << QStringLiteral("a[*]b[*][*]c");
        QTest::newRow("markup") << QStringLiteral("<b>R&D</b> %1");
    }
    void captionAsGiven()
    {
        QFETCH(QString, caption);
        QString shown;
        Seen seen;
        answerNextBox(seen, [&shown](QDialog *box) {
            // The native window's title is the one the platform shows, and the "[*]" handling
            // applies there rather than to the widget's own title.
            shown = box->windowHandle()->title();
            clickOk(box);
        });
        // errorList carries the caption here; one item is enough.
        TvMessageBox::errorList(nullptr, QStringLiteral("Failed."), {QStringLiteral("one")}, caption);
        QVERIFY(seen.shown);
        QCOMPARE(shown, caption);
    }

    // The items of an error list are reached with Tab, selected and copied.
    void errorListItemsCopied()
    {
        const QStringList items {
            QStringLiteral("Enter a name."), QStringLiteral("<b>not bold</b> &amp;"), QStringLiteral("Enter a date.")};
        QString copied;
        QString copiedOne;
        Seen seen;
        answerNextBox(seen, [&](QDialog *box) {
            auto list = box->findChild<QListWidget *>(QStringLiteral("tv_messagebox_list"));
            // If the box never becomes active or nothing has focus, it is still closed so the
            // blocking call returns; copied stays empty and the compare below fails.
            if (!QTest::qWaitForWindowActive(box, Vemo::Test::scaledMs(5000)) || !QApplication::focusWidget()) {
                clickOk(box);
                return;
            }
            for (int tab = 0; tab < 6 && QApplication::focusWidget() != list; ++tab) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            if (QApplication::focusWidget() == list) {
                // Select all and copy gives every item joined by line feeds, as the compare below
                // expects.
                QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
                copied = QGuiApplication::clipboard()->text();
                // Clicking the second item's centre selects it alone, so the next copy gives just
                // that item, markup as written.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
                QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
                copiedOne = QGuiApplication::clipboard()->text();
            }
            clickOk(box);
        });
        // Cleared before the box opens, so an earlier copy cannot satisfy the compare.
        QGuiApplication::clipboard()->clear();
        TvMessageBox::errorList(nullptr, QStringLiteral("There is a problem."), items);
        QVERIFY(seen.shown);
        QCOMPARE(copied, items.join(QLatin1Char('\n')));
        QCOMPARE(copiedOne, items.at(1));
    }

    // However much a box holds, it stays within the screen's available area with its buttons
    // on it, and the whole text can be scrolled to.

    // What leaves the message of a rich text holds no character the given text did not show: an
    // image or a rule is no character of the text. A U+FFFC the text itself holds stays.
    void richCopyHoldsNoObjectMark_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("marks");
        // An image has no character of the text, so the count of U+FFFC must be zero.
        QTest::newRow("img") << QStringLiteral("<qt>a<img src=x>b</qt>") << 0;
        QTest::newRow("img in a table") << QStringLiteral(
            "<qt><table><tr><td><img src=x></td><td>b</td></tr></table></qt>")
                                        << 0;
        // Two marks, the literal one and the entity; the image between them adds none.
        QTest::newRow("given mark beside an img") << QStringLiteral("<qt>a\uFFFC<img src=x>b&#xfffc;</qt>") << 2;
        QTest::newRow("given mark in plain text") << QStringLiteral("a\uFFFCb") << 1;
    }
    void richCopyHoldsNoObjectMark()
    {
        QFETCH(QString, given);
        QFETCH(int, marks);
        // No options, so the text may be taken as rich text.
        const QStringList copies = copiedFromBox(given, {});
        QCOMPARE(copies.size(), 5);
        for (const QString &copy : copies) {
            QVERIFY2(copy.count(QChar(QChar::ObjectReplacementCharacter)) == marks, qPrintable(codes(copy)));
        }
    }

    // The accessible value and text of the message (what a screen reader reads out and navigates)
    // are the text given, like its name.
    void accessibleTextIsTheGivenText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::newRow("no-break space") << QStringLiteral("3072\u00A0bits");
        QTest::newRow("CR LF") << QStringLiteral("first\r\nsecond");
        QTest::newRow("U+2028") << QStringLiteral("first\u2028second");
    }
    void accessibleTextIsTheGivenText()
    {
        QFETCH(QString, given);
        QWidget owner;
        auto dialog = new QDialog(&owner);
        // PlainText, so the text is never parsed as markup.
        TvMessageBox::createTvMessageBox(dialog, nullptr, QMessageBox::Information, given, {}, {}, nullptr,
            TvMessageBox::NoExec | TvMessageBox::PlainText);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(messageText(dialog));
        // Compared as lists of codes, so a failure shows which characters differ.
        QCOMPARE(codes(view->text(QAccessible::Name)), codes(given));
        QCOMPARE(codes(view->text(QAccessible::Value)), codes(given));
        QVERIFY(view->textInterface());
        // Characters from 0 to characterCount cover the whole text.
        QCOMPARE(codes(view->textInterface()->text(0, view->textInterface()->characterCount())), codes(given));
    }

    // A selected part copies the same part of the given text: from the start or from the end,
    // over random plain texts.
    void partialSelectionsCopyTheGivenText()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QStringList pieces {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\r"),
            QStringLiteral("\r\n"), QStringLiteral("\u2028"), QStringLiteral("\u00A0"), QStringLiteral("e\u0301"),
            QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("\u00AD"), QStringLiteral("\u200B"),
            QStringLiteral("\u05D0\u05D1"), QStringLiteral("\uFDD1"), QStringLiteral("\t")};
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Only 40 rounds, as each builds and shows a box.
        for (int round = 0; round < 40; ++round) {
            QString given;
            const int length = 1 + random.bounded(12);
            for (int i = 0; i < length; ++i) {
                given += pieces.at(random.bounded(pieces.size()));
            }
            // Scoped to the round, so each round's box is deleted before the next one is built.
            QWidget owner;
            auto dialog = new QDialog(&owner);
            TvMessageBox::createTvMessageBox(dialog, nullptr, QMessageBox::Information, given, {}, {}, nullptr,
                TvMessageBox::NoExec | TvMessageBox::PlainText);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
            QTextBrowser *view = messageText(dialog);
            view->setFocus();
            for (const bool fromStart : {true, false}) {
                // Logical moves, as the cursor's own character steps make them.
                QTextCursor cursor = view->textCursor();
                cursor.movePosition(fromStart ? QTextCursor::Start : QTextCursor::End);
                // Between 1 and given.size() steps; a cluster or surrogate pair may be a single
                // step, so the copy can be shorter than the step count, and the expected part is
                // cut to the copy's own length.
                const int steps = 1 + random.bounded(given.size());
                cursor.movePosition(fromStart ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter,
                    QTextCursor::KeepAnchor, steps);
                view->setTextCursor(cursor);
                clipboard->clear();
                QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
                const QString copied = clipboard->text();
                // Given "a\r\nb", a three-unit copy from the start expects "a\r\n", and from the
                // end "\r\nb".
                const QString expected = fromStart ? given.left(copied.size()) : given.right(copied.size());
                // An empty copy fails too, since at least one step was taken.
                if (copied.isEmpty() || copied != expected) {
                    QFAIL(qPrintable(QStringLiteral("seed %1, round %2, %3 steps from the %4: %5 gave %6")
                            .arg(seed)
                            .arg(round)
                            .arg(steps)
                            .arg(fromStart ? QStringLiteral("start") : QStringLiteral("end"))
                            .arg(codes(given), codes(copied))));
                }
            }
        }
    }

    // A caption with "[*]" stays as given when the box is marked modified.
    void captionAsGivenWhenModified()
    {
        const QString caption = QStringLiteral("Draft [*] report");
        QString shown;
        Seen seen;
        answerNextBox(seen, [&shown](QDialog *box) {
            // Marking the window modified is what would turn "[*]" into a marker if the caption
            // were treated as a placeholder.
            box->setWindowModified(true);
            shown = box->windowHandle()->title();
            clickOk(box);
        });
        TvMessageBox::error(nullptr, QStringLiteral("Failed."), caption);
        QVERIFY(seen.shown);
        QCOMPARE(shown, caption);
    }

    // Everything at once on a small screen: a long text with a 2,000-character word, a long error
    // list of long words and a huge details text shown: the box stays within the available area
    // and OK can be clicked.
    void hugeEverythingFitsTheScreen()
    {
        // A 2000-character word with no break point anywhere.
        const QString word = QString(2000, QLatin1Char('x'));
        const QString text = (word + QLatin1Char(' ')).repeated(8);
        QStringList items;
        for (int i = 0; i < 5000; ++i) {
            items << word + QString::number(i);
        }
        QWidget owner;
        auto dialog = new QDialog(&owner);
        TvMessageBox::createTvMessageBox(dialog, nullptr, QMessageBox::Critical, text, items, QStringLiteral("ask"),
            nullptr, TvMessageBox::NoExec, (word + QLatin1Char('\n')).repeated(3000));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        // Opening the details grows the box; the short wait lets the layout settle before
        // measuring.
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("tv_messagebox_details_button")), Qt::LeftButton);
        QTest::qWait(Vemo::Test::scaledMs(50));
        const QRect available = dialog->screen()->availableGeometry();
        qInfo() << "available" << available << "box" << dialog->frameGeometry();
        QVERIFY(dialog->width() <= available.width());
        QVERIFY(dialog->height() <= available.height());
        QPushButton *ok = button(dialog, QDialogButtonBox::Ok);
        QVERIFY(ok);
        // OK's rectangle in global coordinates, so it must lie on screen where it can be clicked.
        const QRect okRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        QVERIFY2(available.contains(okRect), qPrintable(QStringLiteral("OK at %1,%2").arg(okRect.x()).arg(okRect.y())));
    }

    void boxFitsTheScreen()
    {
        const QString word = QStringLiteral("x").repeated(200);
        const QString text = (QStringLiteral("Could not read ") + word + QLatin1Char(' ')).repeated(70);
        QStringList items;
        for (int i = 0; i < 60; ++i) {
            items << QStringLiteral("Item %1 ").arg(i) + word;
        }
        QWidget owner;
        auto dialog = new QDialog(&owner);
        // The box gets its own Ok and Cancel buttons this time.
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        TvMessageBox::createTvMessageBox(dialog, buttons, QMessageBox::Critical, text, items, QStringLiteral("Ask"),
            nullptr, TvMessageBox::NoExec, text);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("tv_messagebox_details_button")), Qt::LeftButton);
        QTest::qWait(Vemo::Test::scaledMs(20));
        // An empty string means no part of the box lies outside the screen.
        QCOMPARE(Vemo::Test::outsideScreen(dialog), QString());
        QTextBrowser *view = messageText(dialog);
        // The whole text must be reachable by scrolling.
        QVERIFY(view->viewport()->height() + view->verticalScrollBar()->maximum()
            >= int(view->document()->size().height()));
    }

    // A box set up without running belongs to the caller, who shows it and reads its result.
    void noExecLeavesTheBoxToTheCaller()
    {
        QWidget owner;
        auto dialog = new QDialog(&owner);
        auto buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
        bool checked = true;
        const QDialogButtonBox::StandardButton result
            = TvMessageBox::createTvMessageBox(dialog, buttons, QMessageBox::Information, QStringLiteral("Open it?"),
                {}, QStringLiteral("Ask"), &checked, TvMessageBox::NoExec);
        // NoExec returns NoButton, as no answer exists yet.
        QCOMPARE(result, QDialogButtonBox::NoButton);
        QVERIFY(!dialog->isVisible());
        // The layout is built even though the box has not been shown.
        QVERIFY(dialog->layout());
        QCOMPARE(read(dialog).text, QStringLiteral("Open it?"));

        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QTest::mouseClick(buttons->button(QDialogButtonBox::No), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // The dialog's result is the clicked standard button's value, so the caller can read it
        // after the box closes.
        QCOMPARE(dialog->result(), int(QDialogButtonBox::No));
        // The preset value is expected to be left as it was.
        QVERIFY(checked);
    }

    // While a window-modal box runs, the application's other windows still take input.
    void modality_data()
    {
        QTest::addColumn<int>("options");
        QTest::addColumn<bool>("otherWindowTakesInput");
        // An application-modal box blocks input to every other window.
        QTest::newRow("application-modal") << 0 << false;
        QTest::newRow("window-modal") << int(TvMessageBox::WindowModal) << true;
    }
    void modality()
    {
        QFETCH(int, options);
        QFETCH(bool, otherWindowTakesInput);

        QWidget owner;
        owner.show();
        QWidget other;
        auto otherButton = new QPushButton(QStringLiteral("Other"), &other);
        otherButton->resize(100, 30);
        other.resize(200, 100);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner, Vemo::Test::scaledMs(5000)));
        QVERIFY(QTest::qWaitForWindowExposed(&other, Vemo::Test::scaledMs(5000)));
        bool clicked = false;
        connect(otherButton, &QPushButton::clicked, this, [&clicked] { clicked = true; });

        Seen seen;
        answerNextBox(seen, [&](QDialog *box) {
            // The click goes to the other window's native handle while the box is up; it only
            // lands when the box is window-modal.
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, otherButton->geometry().center());
            clickOk(box);
        });
        TvMessageBox::information(
            &owner, QStringLiteral("Working."), QString(), QString(), TvMessageBox::Options::fromInt(options));
        QVERIFY(seen.shown);
        QCOMPARE(clicked, otherWindowTakesInput);
    }

    void emptyNameStoresNothing()
    {
        Seen seen;
        answerNextBox(seen, clickOk);
        TvMessageBox::information(nullptr, QStringLiteral("Hint."));
        QVERIFY(seen.shown);
        QVERIFY(seen.ask.isEmpty());
        // This slot runs before dontShowAgain, which stores a name, so the group must not exist
        // yet when no name is given.
        QVERIFY(!TvSharedConfig::openConfig()->groupList().contains(QStringLiteral("Notification Messages")));
    }

    void dontShowAgain()
    {
        const QString name = QStringLiteral("auditLogHint");
        Seen first;
        answerNextBox(first, [](QDialog *box) {
            auto check = box->findChild<QCheckBox *>();
            // Checks the box before OK, so the name's setting is stored.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            clickOk(box);
        });
        TvMessageBox::information(nullptr, QStringLiteral("Hint."), QString(), name);
        QVERIFY(first.shown);
        // The default question shown when a name is given.
        QCOMPARE(first.ask, QStringLiteral("Do not show this message again"));

        Seen second;
        answerNextBox(second, clickOk);
        // Same name: the box is suppressed and the call returns without showing it.
        TvMessageBox::information(nullptr, QStringLiteral("Hint."), QString(), name);
        QVERIFY2(!second.shown, "the box came back after 'do not show again'");
        // No box opened, so second's timer is still pending; a zero wait runs it now, before the
        // next timer is queued, so it cannot answer the third box.
        QTest::qWait(0);

        // Another name is still shown.
        Seen third;
        answerNextBox(third, clickOk);
        // A different name has its own stored setting, so this box still shows.
        TvMessageBox::information(nullptr, QStringLiteral("Other hint."), QString(), QStringLiteral("other"));
        QVERIFY(third.shown);
    }
};

QTEST_MAIN(TvMessageBoxTest)
#include "tst_tvmessagebox.moc"
