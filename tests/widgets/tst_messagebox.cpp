// The message boxes with and without the audit-log button, what pressing it opens, the boxes set
// up for the caller, and the audit-log viewer: its size across viewers, copy and save.

#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/messagebox.h>
#include <Vemo/widgets/nameandemailwidget.h>

#include <Vemo/filters/auditlogentry.h>

#include "boxanswerer.h"
#include "support/timefactor.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include <gpg-error.h>

using namespace Vemo;

Q_DECLARE_METATYPE(Vemo::AuditLogEntry)

namespace {

// The log as HTML markup: the viewer is expected to show, copy and save it as "Data verification
// succeeded", and the tests look for "Data verification" in the viewer's plain text.
const QString sampleLog = QStringLiteral("<div class=\"GnuPGAuditLog\"><b>Data verification</b> succeeded</div>");

// Builds an audit-log entry from a libgpg-error code and a text, with code 0 standing for no
// error, so each row can pair a text with the error that came with it.
AuditLogEntry entry(int code, const QString &text)
{
    return AuditLogEntry(text, GpgME::Error::fromCode(gpg_err_code_t(code)));
}

// Only visible top-level viewers count, so a viewer that has been closed but not yet deleted does
// not count as open.
QList<AuditLogViewer *> openViewers()
{
    QList<AuditLogViewer *> viewers;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto viewer = qobject_cast<AuditLogViewer *>(widget); viewer && viewer->isVisible()) {
            viewers << viewer;
        }
    }
    return viewers;
}

// The posted deferred deletions are processed right away, so any deleteLater a closing viewer
// posted takes effect before the next row starts counting viewers.
void closeViewers()
{
    for (AuditLogViewer *viewer : openViewers()) {
        viewer->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Saves through the viewer's file dialog, answering it with fileName (empty: cancelled).
QList<BoxAnswerer::Box> saveAs(AuditLogViewer &viewer, const QString &fileName)
{
    // The answer rejects anything that is not a file dialog and treats an empty fileName as a
    // cancel, so saveAs(viewer, QString()) exercises the cancelled path.
    BoxAnswerer answerer({[fileName](QDialog *dialog) {
        auto fileDialog = qobject_cast<QFileDialog *>(dialog);
        if (!fileDialog || fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        fileDialog->selectFile(fileName);
        // Invoked through the meta-object, so the dialog runs its own accept checks as if the user
        // had pressed Save.
        QMetaObject::invokeMethod(fileDialog, "accept");
    }});
    // Clicking runs the save, and with it the dialog, before click() returns, so the recorded
    // boxes are complete here.
    viewer.findChild<QPushButton *>(QStringLiteral("saveAsBtn"))->click();
    return answerer.boxes();
}

// Answers the viewer's file dialog with fileName as typed: the dialog would refuse a missing folder.
BoxAnswerer::Answer saveUnchecked(const QString &fileName)
{
    // The returned answer is meant to be the first in an answerer's list, for the file dialog, and
    // the caller adds a later answer for the error box that follows.
    return [fileName](QDialog *dialog) {
        auto fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        // Without this option an existing file would bring up a confirmation box and shift which
        // answer meets which box.
        fileDialog->setOption(QFileDialog::DontConfirmOverwrite);
        fileDialog->selectFile(fileName);
        // Calling done(Accepted) skips QFileDialog::accept and its checks, so the viewer receives
        // the path exactly as selected.
        QMetaObject::invokeMethod(fileDialog, "done", Q_ARG(int, QDialog::Accepted));
    };
}

QString readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as "(missing)", so a failed QCOMPARE shows that word
    // rather than an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing)");
}

// Whether any text of the document is a link.
bool hasAnchor(const QTextDocument &document)
{
    // Walks every block and every fragment inside it, because a link can be a fragment in the
    // middle of a line.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                return true;
            }
        }
    }
    return false;
}

// A plain label's text as it is drawn: with a buddy, "&&" is an "&" and a lone "&" marks the
// shortcut and is not drawn.
QString shownLabelText(const QLabel *label)
{
    // Without a buddy a QLabel draws "&" literally, so the text is returned unchanged.
    if (!label->buddy()) {
        return label->text();
    }
    QString shown;
    const QString text = label->text();
    // Example: "R&&D" gives "R&D", since the first "&" is skipped and the second is kept. "R&D"
    // gives "RD". A trailing "&" has nothing after it and is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size()) {
            ++i;
        }
        shown += text.at(i);
    }
    return shown;
}

} // namespace

// Each test drives a dialog that runs modally and is answered through BoxAnswerer; dir collects
// the files written by the save tests.
class MessageBoxTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    // Viewers opened by one test row would otherwise be counted by the next row's openViewers().
    void cleanup() { closeViewers(); }

    void boxes_data()
    {
        QTest::addColumn<bool>("isError");
        QTest::addColumn<AuditLogEntry>("auditLog");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        // An error box with an empty log and code 0 has nothing to show, so its only button is OK.
        QTest::newRow("error, empty sampleLog")
            << true << entry(0, QString()) << QString() << "Error" << QStringList({"OK"});
        // With a log, an error box names its extra button "Diagnostics" and an information box
        // names it "Show Audit Log". The expected lists are sorted because the test sorts the
        // buttons it finds.
        QTest::newRow("error with a log")
            << true << entry(0, sampleLog) << QString() << "Error" << QStringList({"Diagnostics", "OK"});
        QTest::newRow("information with a log")
            << false << entry(0, sampleLog) << QString() << "Information" << QStringList({"OK", "Show Audit Log"});
        // A caption that is not empty replaces the default title "Information" or "Error".
        QTest::newRow("caption") << false << entry(0, sampleLog) << "Signed"
                                 << "Signed" << QStringList({"OK", "Show Audit Log"});
        // GPG_ERR_NO_DATA removes the button even though the entry has a text.
        QTest::newRow("no data, with a text")
            << false << entry(GPG_ERR_NO_DATA, sampleLog) << QString() << "Information" << QStringList({"OK"});
        // With GPG_ERR_GENERAL the button stays even without a text, because pressing it explains
        // the error. GPG_ERR_NOT_IMPLEMENTED removes it.
        QTest::newRow("not supported") << true << entry(GPG_ERR_NOT_IMPLEMENTED, QString()) << QString() << "Error"
                                       << QStringList({"OK"});
        QTest::newRow("another error") << true << entry(GPG_ERR_GENERAL, QString()) << QString() << "Error"
                                       << QStringList({"Diagnostics", "OK"});
    }

    void boxes()
    {
        QFETCH(bool, isError);
        QFETCH(AuditLogEntry, auditLog);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        // The answerer clicks OK, so the box closes without opening any viewer, and the last check
        // confirms that none is open.
        BoxAnswerer answerer({BoxAnswerer::click(QStringLiteral("OK"))});
        QWidget parent;
        if (isError) {
            MessageBox::error(&parent, QStringLiteral("It failed."), auditLog, caption);
        } else {
            MessageBox::information(&parent, QStringLiteral("It worked."), auditLog, caption);
        }
        QCOMPARE(answerer.boxes().size(), 1);
        const BoxAnswerer::Box box = answerer.boxes().front();
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, isError ? "It failed." : "It worked.");
        QStringList shown = box.buttons;
        // Sorting makes the comparison independent of the platform's button order.
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, buttons);
        QVERIFY(openViewers().isEmpty());
    }

    void auditLogButton_data()
    {
        QTest::addColumn<AuditLogEntry>("auditLog");
        QTest::addColumn<QString>("explained"); // the information box shown instead of the log
        QTest::newRow("a sampleLog") << entry(0, sampleLog) << QString();
        QTest::newRow("another error") << entry(GPG_ERR_GENERAL, QString())
                                       << "An error occurred while trying to retrieve the GnuPG Audit Log:\n";
    }

    // The button opens the log after the box has closed, or explains why there is none.
    void auditLogButton()
    {
        QFETCH(AuditLogEntry, auditLog);
        QFETCH(QString, explained);
        // Pressing the button is the box's only answer, so whatever opens afterwards comes from
        // that press.
        BoxAnswerer answerer({BoxAnswerer::click(QStringLiteral("Diagnostics"))});
        QWidget parent;
        MessageBox::error(&parent, QStringLiteral("It failed."), auditLog);
        if (explained.isEmpty()) {
            // Only the message box itself was recorded, which shows the viewer is not a dialog
            // answered while the box still runs.
            QCOMPARE(answerer.boxes().size(), 1);
            const QList<AuditLogViewer *> viewers = openViewers();
            QCOMPARE(viewers.size(), 1);
            QCOMPARE(viewers.front()->windowTitle(), "GnuPG Audit Log Viewer");
            // The viewer is parented to the widget the box was opened for, not to the box, which
            // is already gone.
            QCOMPARE(viewers.front()->parentWidget(), &parent);
            QVERIFY(viewers.front()->findChild<QTextEdit *>("m_textEdit")->toPlainText().contains("Data verification"));
        } else {
            // The second recorded box is the explanation raised for GPG_ERR_GENERAL in place of
            // the viewer.
            QCOMPARE(answerer.boxes().size(), 2);
            QVERIFY2(answerer.boxes().at(1).text.startsWith(explained), qPrintable(answerer.boxes().at(1).text));
            QCOMPARE(answerer.boxes().at(1).title, "GnuPG Audit Log Error");
            QVERIFY(openViewers().isEmpty());
        }
    }

    void parentGoneWhileTheBoxRuns_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::newRow("pressed, then the parent goes: the log opens without a parent") << true;
        QTest::newRow("the parent goes first: the box goes with it, nothing opens") << false;
    }

    // A parent destroyed while the box runs takes the box with it and the call returns; a press
    // made before still counts.
    void parentGoneWhileTheBoxRuns()
    {
        QFETCH(bool, pressed);
        // The parent is created on the heap because the answer deletes it while the box is still
        // running.
        auto parent = new QWidget;
        BoxAnswerer answerer({[parent, pressed](QDialog *dialog) {
            if (pressed) {
                // The press is handled before the parent goes, so it still counts even though the
                // box is destroyed along with its parent.
                BoxAnswerer::click(QStringLiteral("Show Audit Log"))(dialog);
            }
            delete parent;
        }});
        MessageBox::information(parent, QStringLiteral("Done."), entry(0, sampleLog));
        QCOMPARE(answerer.boxes().size(), 1);
        const QList<AuditLogViewer *> viewers = openViewers();
        QCOMPARE(viewers.size(), pressed ? 1 : 0);
        if (pressed) {
            // The viewer opens without a parent, because the original parent no longer exists.
            QCOMPARE(viewers.front()->parentWidget(), nullptr);
            QVERIFY(viewers.front()->findChild<QTextEdit *>("m_textEdit")->toPlainText().contains("Data verification"));
        }
    }

    void showAuditLogExplains_data()
    {
        QTest::addColumn<AuditLogEntry>("auditLog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // GPG_ERR_NOT_IMPLEMENTED wins over a text that is present and gives the "System Error"
        // explanation.
        QTest::newRow("not supported") << entry(GPG_ERR_NOT_IMPLEMENTED, sampleLog) << "System Error"
                                       << "Your system does not have support for GnuPG Audit Logs";
        // An empty text gives the same explanation whether the code is 0 or GPG_ERR_NO_DATA.
        QTest::newRow("no sampleLog") << entry(0, QString()) << "No GnuPG Audit Log"
                                      << "No GnuPG Audit Log available for this operation.";
        QTest::newRow("no data, no text") << entry(GPG_ERR_NO_DATA, QString()) << "No GnuPG Audit Log"
                                          << "No GnuPG Audit Log available for this operation.";
    }

    void showAuditLogExplains()
    {
        QFETCH(AuditLogEntry, auditLog);
        QFETCH(QString, title);
        QFETCH(QString, text);
        BoxAnswerer answerer({});
        // With no parent and an empty caption, the only thing shown is the explaining box,
        // recorded by an answerer that has no answers of its own.
        AuditLogViewer::showAuditLog(nullptr, auditLog, QString());
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().front().title, title);
        QCOMPARE(answerer.boxes().front().text, text);
        QVERIFY(openViewers().isEmpty());
    }

    // The message boxes leave the button out for code 58; the viewer still shows its text.
    void noDataWithTextStillShows()
    {
        // The caption passed here becomes the viewer's window title.
        AuditLogViewer::showAuditLog(nullptr, entry(GPG_ERR_NO_DATA, sampleLog), QStringLiteral("Verify"));
        const QList<AuditLogViewer *> viewers = openViewers();
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.front()->windowTitle(), "Verify");
    }

    void createdBoxes()
    {
        QWidget parent;
        // create() builds the box without showing it and uses the last argument as the window
        // title.
        std::unique_ptr<QDialog> box(
            MessageBox::create(&parent, QDialogButtonBox::Ok | QDialogButtonBox::Cancel, QMessageBox::Warning,
                QStringLiteral("Go on?"), TvGuiItem(QStringLiteral("&Details")), QStringLiteral("Question")));
        QVERIFY(!box->isVisible());
        QCOMPARE(box->windowTitle(), "Question");
        box->show();
        // The extra "Details" button closes the box with result 3, a value distinct from the
        // standard buttons' results.
        BoxAnswerer::click(QStringLiteral("Details"))(box.get());
        QCOMPARE(box->result(), 3);
        QVERIFY(!box->isVisible());
        box->show();
        BoxAnswerer::click(QStringLiteral("Cancel"))(box.get());
        // The standard button's own enum value is the dialog's result.
        QCOMPARE(box->result(), int(QDialogButtonBox::Cancel));

        // The audit-log button opens the log each time and leaves the box open.
        std::unique_ptr<QDialog> shown(MessageBox::createAndShow(&parent, QDialogButtonBox::Ok, QMessageBox::Critical,
            QStringLiteral("Failed."), entry(0, sampleLog), QStringLiteral("Result")));
        QVERIFY(shown->isVisible());
        // Pressing it twice opens two separate viewers, and the box stays up between the presses.
        BoxAnswerer::click(QStringLiteral("Diagnostics"))(shown.get());
        BoxAnswerer::click(QStringLiteral("Diagnostics"))(shown.get());
        QVERIFY(shown->isVisible());
        QCOMPARE(openViewers().size(), 2);
        BoxAnswerer::click(QStringLiteral("OK"))(shown.get());
        QVERIFY(!shown->isVisible());
        QCOMPARE(shown->result(), int(QDialogButtonBox::Ok));

        // Without a log to show there is no such button.
        std::unique_ptr<QDialog> plain(MessageBox::createAndShow(&parent, QDialogButtonBox::Ok,
            QMessageBox::Information, QStringLiteral("Done."), entry(0, QString()), QStringLiteral("Result")));
        // With an empty log and code 0, OK is the box's only push button.
        QCOMPARE(plain->findChildren<QPushButton *>().size(), 1);
    }

    // The first viewer opens at 600 x 400; the next one where the last was left.
    void viewerKeepsItsSize()
    {
        {
            // A viewer built before any has been resized opens at 600 x 400.
            AuditLogViewer viewer(sampleLog);
            QCOMPARE(viewer.size(), QSize(600, 400));
            // Destroying this viewer at the end of the block stores 720 x 510, and the next viewer
            // opens at that size.
            viewer.resize(720, 510);
        }
        AuditLogViewer viewer(sampleLog);
        QCOMPARE(viewer.size(), QSize(720, 510));
    }

    void copyLeavesNothingSelected()
    {
        AuditLogViewer viewer(sampleLog);
        viewer.show();
        // Clearing first makes sure a stale clipboard text cannot satisfy the comparison.
        QApplication::clipboard()->clear();
        viewer.findChild<QPushButton *>(QStringLiteral("copyClipBtn"))->click();
        // The clipboard gets the log as plain text, with the markup stripped.
        QCOMPARE(QApplication::clipboard()->text(), "Data verification succeeded");
        // The copy works through a selection, and the test requires that selection to be gone
        // afterwards.
        QVERIFY(!viewer.findChild<QTextEdit *>(QStringLiteral("m_textEdit"))->textCursor().hasSelection());
    }

    void save_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("written");
        // ".html" is added when the chosen name does not already end in it.
        QTest::newRow("no suffix") << "report"
                                   << "report.html";
        // The suffix check is case-sensitive, so "log.HTML" still gets ".html" appended.
        QTest::newRow("suffix in capitals") << "log.HTML"
                                            << "log.HTML.html";
        QTest::newRow("suffix") << "kept.html"
                                << "kept.html";
    }

    void save()
    {
        QFETCH(QString, answer);
        QFETCH(QString, written);
        AuditLogViewer viewer(sampleLog);
        // A title containing "&", "<" and ">" checks that the saved file escapes it.
        viewer.setWindowTitle(QStringLiteral("Sign & Encrypt <1>"));
        viewer.show();
        saveAs(viewer, dir.filePath(answer));
        // The file wraps the log, unchanged, between fixed HTML lines, and puts the escaped title
        // in a <title> element: "&" becomes "&amp;" and "<1>" becomes "&lt;1&gt;".
        QCOMPARE(readFile(dir.filePath(written)),
            "<html><head>\n<title>Sign &amp; Encrypt &lt;1&gt;</title>\n</head><body>\n" + sampleLog
                + "\n</body></html>\n");
    }

    void saveWithoutTitleOrCancelled()
    {
        AuditLogViewer viewer(sampleLog);
        viewer.setWindowTitle(QString());
        viewer.show();
        saveAs(viewer, dir.filePath(QStringLiteral("untitled")));
        // With an empty title the head of the saved file is left empty, with no <title> element.
        QCOMPARE(readFile(dir.filePath(QStringLiteral("untitled.html"))),
            "<html><head></head><body>\n" + sampleLog + "\n</body></html>\n");

        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        // A cancelled dialog writes nothing, so the folder's file list must stay the same.
        saveAs(viewer, QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    }

    // Every text the library puts into its boxes, captions and labels from a file name, a
    // caller's text or the configuration shows as given, whatever markup it holds.
    void ownTextsShowAsGiven_data()
    {
        QTest::addColumn<QString>("given");
        // Each row is a text that would change if interpreted as rich text, as an "&" mnemonic, as
        // an argument placeholder or as a window-modified mark.
        QTest::newRow("link") << QStringLiteral("<a href=mailto:x@evil.example>click here");
        QTest::newRow("bold") << QStringLiteral("<b>bold");
        QTest::newRow("image") << QStringLiteral("<img src=x>");
        QTest::newRow("entity") << QStringLiteral("Tom &amp; Jerry");
        QTest::newRow("mnemonic") << QStringLiteral("R&D");
        QTest::newRow("placeholders") << QStringLiteral("%1 and %2");
        QTest::newRow("modified mark") << QStringLiteral("draft [*]");
    }
    void ownTextsShowAsGiven()
    {
        QFETCH(QString, given);

        // The audit-log viewer's box about a file it could not save.
        {
            AuditLogViewer viewer(sampleLog);
            viewer.show();
            // The folder "missing" does not exist, so the save fails and its error box quotes the
            // name, with the given text inside it.
            const QString target = dir.filePath(QStringLiteral("missing/") + given + QStringLiteral(".html"));
            QString shown;
            bool link = true;
            // The first answer writes through the file dialog. The second reads the error box's
            // text browser as plain text, checks it for links and rejects the box.
            BoxAnswerer answerer({saveUnchecked(target), [&shown, &link](QDialog *dialog) {
                                      auto view
                                          = dialog->findChild<QTextBrowser *>(QStringLiteral("tv_messagebox_text"));
                                      shown = view->document()->toPlainText();
                                      link = hasAnchor(*view->document());
                                      dialog->reject();
                                  }});
            viewer.findChild<QPushButton *>(QStringLiteral("saveAsBtn"))->click();
            QCOMPARE(answerer.boxes().size(), 2);
            // The file dialog may make the name absolute its own way; the name itself is kept.
            QVERIFY2(shown.startsWith(QStringLiteral("Could not save to file \""))
                    && shown.contains(QStringLiteral("/missing/") + given + QStringLiteral(".html\": ")),
                qPrintable(shown));
            // A link in the given text would show up as an anchor if the box had interpreted it as
            // markup.
            QVERIFY(!link);
        }

        // A caption of the boxes with the audit-log button, shown as given.
        {
            QString title;
            BoxAnswerer answerer({[&title](QDialog *dialog) {
                // The title is read from the native window handle, which exists because the box is
                // on screen when the answer runs. A "[*]" mark would be stripped at that level.
                title = dialog->windowHandle()->title();
                dialog->reject();
            }});
            // GPG_ERR_GENERAL keeps the audit-log button, so this is the box that has the button.
            MessageBox::error(nullptr, QStringLiteral("Failed."), entry(GPG_ERR_GENERAL, QString()), given);
            QCOMPARE(answerer.boxes().size(), 1);
            QCOMPARE(title, given);
            std::unique_ptr<QDialog> created(MessageBox::create(nullptr, QDialogButtonBox::Ok, QMessageBox::Information,
                QStringLiteral("Done."), TvGuiItem(), given, TvMessageBox::NoOption));
            created->show();
            // windowHandle() can be null until the window is shown, so the test waits for exposure
            // before reading the title.
            QVERIFY(QTest::qWaitForWindowExposed(created.get(), Vemo::Test::scaledMs(5000)));
            QCOMPARE(created->windowHandle()->title(), given);
        }

        // The viewer's title, on screen and in the saved file.
        {
            AuditLogViewer::showAuditLog(nullptr, entry(0, sampleLog), given);
            const QList<AuditLogViewer *> viewers = openViewers();
            QCOMPARE(viewers.size(), 1);
            QVERIFY(QTest::qWaitForWindowExposed(viewers.front(), Vemo::Test::scaledMs(5000)));
            QCOMPARE(viewers.front()->windowHandle()->title(), given);
            const QString target = dir.filePath(QStringLiteral("titled.html"));
            // The file is removed first because each row saves to the same name, and an older file
            // could otherwise satisfy the check.
            QFile::remove(target);
            saveAs(*viewers.front(), target);
            // In the saved file the title is HTML-escaped, so markup in it is written as text.
            QVERIFY2(readFile(target).contains(
                         QStringLiteral("<title>") + given.toHtmlEscaped() + QStringLiteral("</title>")),
                qPrintable(readFile(target)));
            // Closing here keeps this row's viewer from being counted by the next row's
            // openViewers().
            closeViewers();
        }

        // A name label and hint from the configuration: plain text, "&" no shortcut.
        {
            NameAndEmailWidget widget;
            widget.setNameLabel(given);
            widget.setNameHint(given);
            widget.show();
            QVERIFY(QTest::qWaitForWindowExposed(&widget, Vemo::Test::scaledMs(5000)));
            QCOMPARE(widget.nameLabel(), given);
            QCOMPARE(widget.nameHint(), given);
            const QList<QLabel *> labels = widget.findChildren<QLabel *>();
            QStringList shownLabels;
            for (const QLabel *label : labels) {
                // Only visible labels with text are checked, and each of them must be plain text.
                if (label->isVisible() && !label->text().isEmpty()) {
                    QCOMPARE(label->textFormat(), Qt::PlainText);
                    shownLabels << shownLabelText(label);
                }
            }
            // The given text must appear exactly twice among what is drawn, once as the name label
            // and once as the hint.
            QVERIFY2(shownLabels.count(given) == 2, qPrintable(shownLabels.join(QLatin1String(" | "))));
        }
    }

    void saveFails()
    {
        AuditLogViewer viewer(sampleLog);
        viewer.show();
        // Two missing folder levels make the write fail.
        const QString target = dir.filePath(QStringLiteral("missing/folder/log.html"));
        // The first answer handles the file dialog and the second presses OK on the error box.
        BoxAnswerer answerer({saveUnchecked(target), BoxAnswerer::click(QStringLiteral("OK"))});
        viewer.findChild<QPushButton *>(QStringLiteral("saveAsBtn"))->click();
        QCOMPARE(answerer.boxes().size(), 2);
        QCOMPARE(answerer.boxes().at(1).title, "File Save Error");
        QVERIFY2(answerer.boxes().at(1).text.startsWith("Could not save to file \"" + target + "\": "),
            qPrintable(answerer.boxes().at(1).text));
        // A failed save leaves the viewer open.
        QVERIFY(viewer.isVisible());
    }
};

QTEST_MAIN(MessageBoxTest)

#include "tst_messagebox.moc"
