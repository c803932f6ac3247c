// FileNameRequester as a user drives it: completion from the file system, the dialog the button
// opens for each filter and mode (answered by a zero-delay timer), the change signal, tool tips
// and the button's hint.

#include "support/timefactor.h"

#include <Vemo/widgets/filenamerequester.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Vemo;

namespace {

// Looks up the requester's line edit by its object name; findChild gives nullptr when no child has
// that name, which construction checks before any other test relies on it.
QLineEdit *lineEdit(const FileNameRequester &r)
{
    return r.findChild<QLineEdit *>(QStringLiteral("lineedit"));
}

// Finds the tool button the same way, by the object name "button".
QToolButton *button(const FileNameRequester &r)
{
    return r.findChild<QToolButton *>(QStringLiteral("button"));
}

// What the dialog opened by the button looked like.
struct SeenDialog
{
    // Stays false when the timer fires and the active modal widget is not a QFileDialog; the other
    // fields then keep these defaults.
    bool found = false;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool dirsOnly = false;
    QStringList nameFilters;
    QString directory;
    QStringList selectedFiles;
    bool parentIsRequester = false;
};

// Clicks the button; the modal file dialog is inspected and then handled by answer.
SeenDialog clickAndAnswer(FileNameRequester &r, const std::function<void(QFileDialog *)> &answer)
{
    SeenDialog seen;
    // The zero-delay timer is posted before the click, so it runs inside the event loop of the
    // modal dialog the click opens, while the click below has not yet returned. Using &r as
    // context drops the timer if the requester is gone first.
    QTimer::singleShot(0, &r, [&]() {
        auto dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        seen.found = true;
        seen.fileMode = dialog->fileMode();
        seen.acceptMode = dialog->acceptMode();
        seen.dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        seen.nameFilters = dialog->nameFilters();
        seen.directory = dialog->directory().absolutePath();
        // Read before answer runs, so this is what the requester preselected, not what the answer
        // chose.
        seen.selectedFiles = dialog->selectedFiles();
        seen.parentIsRequester = dialog->parentWidget() == &r;
        // Both answers in this file close the dialog, which ends its modal loop and lets the click
        // below return with seen filled in.
        answer(dialog);
    });
    // Returns only after the dialog the button opened has been closed.
    QTest::mouseClick(button(r), Qt::LeftButton);
    return seen;
}

void touch(const QString &path)
{
    QFile f(path);
    // QVERIFY here records a failure and returns from touch only, not from the calling test.
    // Opening for writing creates an empty file.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Overrides the virtual requestFileName, so a click gets answer at once without any dialog, and
// asked counts how often the button asked.
class FixedAnswerRequester : public FileNameRequester
{
public:
    using FileNameRequester::FileNameRequester;
    // Empty until the test sets it, so the first click checks that an empty answer leaves the text
    // alone.
    QString answer;
    int asked = 0;
    QString requestFileName() override
    {
        ++asked;
        return answer;
    }
};

} // namespace

// Lets QDir::Filters be a column of the test data and be read back with QFETCH.
Q_DECLARE_METATYPE(QDir::Filters)

class FileNameRequesterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // m_dir is shared by the dialog tests as the folder their file names live in.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void construction()
    {
        QWidget parent;
        // parent owns the requester, so it is deleted through parent unless deleted below first.
        auto r = new FileNameRequester(&parent);
        QLineEdit *edit = lineEdit(*r);
        QToolButton *b = button(*r);
        QVERIFY(edit && b);
        QCOMPARE(b->toolTip(), QStringLiteral("Open file dialog"));
        QCOMPARE(b->accessibleName(), QStringLiteral("Open file dialog"));
        QVERIFY(edit->isClearButtonEnabled());
        QCOMPARE(r->focusProxy(), edit);
        QCOMPARE(r->focusPolicy(), edit->focusPolicy());

        auto layout = qobject_cast<QHBoxLayout *>(r->layout());
        QVERIFY(layout);
        QCOMPARE(layout->objectName(), QStringLiteral("hlay"));
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(layout->itemAt(0)->widget(), edit);
        QCOMPARE(layout->itemAt(1)->widget(), b);

        QCompleter *completer = edit->completer();
        QVERIFY(completer);
        QCOMPARE(completer->objectName(), QStringLiteral("completer"));
        auto model = qobject_cast<QFileSystemModel *>(completer->model());
        QVERIFY(model);
        QCOMPARE(model->objectName(), QStringLiteral("dirmodel"));
        // The completer's file-system model uses the same filter as the requester, so completion
        // offers only what the dialog could pick.
        QVERIFY(r->filter() & QDir::Files);
        QCOMPARE(model->filter(), r->filter());

        QVERIFY(r->existingOnly());
        QVERIFY(r->nameFilter().isEmpty());
        QVERIFY(r->fileName().isEmpty());

        const FileNameRequester dirs(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(dirs.filter(), QDir::Dirs | QDir::NoDotAndDotDot);
        // The properties reach the same state.
        QVERIFY(r->setProperty("fileName", QStringLiteral("/x")));
        QVERIFY(r->setProperty("existingOnly", false));
        QCOMPARE(r->fileName(), QStringLiteral("/x"));
        QVERIFY(!r->existingOnly());
        delete r; // the members go before the widget, without touching freed children
        // After delete the requester has left parent's child list, so parent's later destruction
        // has nothing left to free.
        QVERIFY(parent.children().isEmpty());
    }

    void dialogForSettings_data()
    {
        QTest::addColumn<bool>("withFilter");
        // filter is used only when withFilter is true; the rows without it build the requester
        // with its default filter.
        QTest::addColumn<QDir::Filters>("filter");
        QTest::addColumn<bool>("existingOnly");
        QTest::addColumn<QFileDialog::FileMode>("fileMode");
        QTest::addColumn<QFileDialog::AcceptMode>("acceptMode");
        QTest::addColumn<bool>("dirsOnly");

        // Any filter holding QDir::Dirs without QDir::Files gives a directory dialog, whether or
        // not existingOnly is set.
        QTest::newRow("directories only: directory dialog")
            << true << QDir::Filters(QDir::Dirs) << true << QFileDialog::Directory << QFileDialog::AcceptOpen << true;
        QTest::newRow("directories only, not existing-only: still a directory dialog")
            << true << QDir::Filters(QDir::Dirs | QDir::NoDotAndDotDot) << false << QFileDialog::Directory
            << QFileDialog::AcceptOpen << true;
        // With Files in the filter as well, the requester falls back to an open dialog for one
        // existing file.
        QTest::newRow("directories and files: open dialog")
            << true << QDir::Filters(QDir::Dirs | QDir::Files) << true << QFileDialog::ExistingFile
            << QFileDialog::AcceptOpen << false;
        QTest::newRow("default filter: open dialog")
            << false << QDir::Filters() << true << QFileDialog::ExistingFile << QFileDialog::AcceptOpen << false;
        // With existingOnly off and the default filter, the dialog lets the user name a file that
        // is not there yet.
        QTest::newRow("default filter, any name: save dialog")
            << false << QDir::Filters() << false << QFileDialog::AnyFile << QFileDialog::AcceptSave << false;
    }

    // The dialog is checked, then cancelled: the text stays and nothing is emitted.
    void dialogForSettings()
    {
        QFETCH(bool, withFilter);
        QFETCH(QDir::Filters, filter);
        QFETCH(bool, existingOnly);
        QFETCH(QFileDialog::FileMode, fileMode);
        QFETCH(QFileDialog::AcceptMode, acceptMode);
        QFETCH(bool, dirsOnly);

        std::unique_ptr<FileNameRequester> r
            = withFilter ? std::make_unique<FileNameRequester>(filter) : std::make_unique<FileNameRequester>();
        r->setExistingOnly(existingOnly);
        r->setNameFilter(QStringLiteral("Certificates (*.pem *.der)"));
        // out.pem is never created; the save dialog must still start from it.
        const QString start = m_dir.filePath(QStringLiteral("out.pem"));
        r->setFileName(start);
        r->show();
        QSignalSpy changed(r.get(), &FileNameRequester::fileNameChanged);

        const SeenDialog seen = clickAndAnswer(*r, [](QFileDialog *dialog) { dialog->reject(); });
        QVERIFY(seen.found);
        QCOMPARE(seen.fileMode, fileMode);
        QCOMPARE(seen.acceptMode, acceptMode);
        QCOMPARE(seen.dirsOnly, dirsOnly);
        QVERIFY(seen.parentIsRequester);
        // Directory dialogs are not checked for name filters, since they pick folders and not
        // files.
        if (fileMode != QFileDialog::Directory) {
            QCOMPARE(seen.nameFilters, QStringList({"Certificates (*.pem *.der)"}));
        }
        if (acceptMode == QFileDialog::AcceptSave) {
            // The save dialog starts at the current text.
            QCOMPARE(seen.directory, m_dir.path());
            // The preselected file is the full path that was set as the text.
            QCOMPARE(seen.selectedFiles, QStringList({start}));
        }
        QCOMPARE(r->fileName(), start);
        QCOMPARE(changed.count(), 0);
    }

    void chosenFileBecomesTheText()
    {
        const QString file = m_dir.filePath(QStringLiteral("chosen.pem"));
        // Created first because the default requester only accepts files that exist.
        touch(file);
        FileNameRequester r;
        r.show();
        QSignalSpy changed(&r, &FileNameRequester::fileNameChanged);
        const SeenDialog seen = clickAndAnswer(r, [&file](QFileDialog *dialog) {
            dialog->setDirectory(QFileInfo(file).absolutePath());
            dialog->selectFile(file);
            // The dialog is accepted as if the user pressed its button, so the requester takes the
            // selected file from it.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(seen.found);
        QCOMPARE(r.fileName(), file);
        QCOMPARE(changed.count(), 1);
        // The single signal carries the new file name as its only argument.
        QCOMPARE(changed.at(0).at(0).toString(), file);
    }

    // The button asks through the virtual function; an empty answer changes nothing.
    void buttonGoesThroughRequestFileName()
    {
        FixedAnswerRequester r;
        r.setFileName(QStringLiteral("/old"));
        QSignalSpy changed(&r, &FileNameRequester::fileNameChanged);
        // No dialog opens here; the override answers with its empty answer at once.
        QTest::mouseClick(button(r), Qt::LeftButton);
        QCOMPARE(r.asked, 1);
        QCOMPARE(r.fileName(), QStringLiteral("/old"));
        QCOMPARE(changed.count(), 0);
        r.answer = QStringLiteral("/new");
        QTest::mouseClick(button(r), Qt::LeftButton);
        QCOMPARE(r.asked, 2);
        // A non-empty answer replaces the text and is announced by one signal.
        QCOMPARE(r.fileName(), QStringLiteral("/new"));
        QCOMPARE(changed.count(), 1);
    }

    void fileNameChanged()
    {
        FileNameRequester r;
        QSignalSpy changed(&r, &FileNameRequester::fileNameChanged);
        r.setFileName(QStringLiteral("/a"));
        QCOMPARE(changed.count(), 1);
        // Setting the same text again emits nothing.
        r.setFileName(QStringLiteral("/a"));
        QCOMPARE(changed.count(), 1);
        // Typed text: one signal per keystroke, with the text so far.
        changed.clear();
        // setFileName left the cursor at the end, so the keys append to "/a".
        QTest::keyClicks(lineEdit(r), QStringLiteral("bc"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("/abc"));
        QCOMPARE(r.fileName(), QStringLiteral("/abc"));
    }

    void toolTipsAndHints()
    {
        FileNameRequester r;
        r.setToolTip(QStringLiteral("Where the log goes"));
        // A tool tip set on the requester goes to the line edit, while the button keeps its own.
        QCOMPARE(lineEdit(r)->toolTip(), QStringLiteral("Where the log goes"));
        QCOMPARE(button(r)->toolTip(), QStringLiteral("Open file dialog"));

        // The button hint sets both the button's tool tip and its accessible name, and touches
        // neither of the line edit's.
        r.setButtonHint(QStringLiteral("Choose the log file"));
        QCOMPARE(button(r)->toolTip(), QStringLiteral("Choose the log file"));
        QCOMPARE(button(r)->accessibleName(), QStringLiteral("Choose the log file"));
        QCOMPARE(lineEdit(r)->toolTip(), QStringLiteral("Where the log goes"));
        QVERIFY(lineEdit(r)->accessibleName().isEmpty());

        r.setAccessibleNameOfLineEdit(QStringLiteral("Log file"));
        QCOMPARE(lineEdit(r)->accessibleName(), QStringLiteral("Log file"));
        QCOMPARE(button(r)->accessibleName(), QStringLiteral("Choose the log file"));
    }

    void completion_data()
    {
        QTest::addColumn<bool>("dirsOnly");
        QTest::addColumn<QStringList>("offered");
        // Of the four entries only those starting with "al" are offered; beta.pem never matches
        // the prefix.
        QTest::newRow("files and directories") << false << QStringList({"alpha.pem", "alpine", "alps.pem"});
        // The directory filter drops both .pem files, leaving the folder alpine.
        QTest::newRow("directories only") << true << QStringList({"alpine"});
    }

    void completion()
    {
        QFETCH(bool, dirsOnly);
        QFETCH(QStringList, offered);
        // A folder of its own per row, so the files other tests create in m_dir cannot show up as
        // completions.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        touch(dir.filePath(QStringLiteral("alpha.pem")));
        touch(dir.filePath(QStringLiteral("alps.pem")));
        touch(dir.filePath(QStringLiteral("beta.pem")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("alpine")));

        std::unique_ptr<FileNameRequester> r = dirsOnly
            ? std::make_unique<FileNameRequester>(QDir::Dirs | QDir::NoDotAndDotDot)
            : std::make_unique<FileNameRequester>();
        r->show();
        // Waits until the window is shown so the focus and key events below reach the line edit.
        QVERIFY(QTest::qWaitForWindowExposed(r.get(), Vemo::Test::scaledMs(5000)));
        QLineEdit *edit = lineEdit(*r);
        edit->setFocus();
        QCompleter *completer = edit->completer();
        // Typed folder by folder as a user would: the model reads each folder in the background,
        // and the folder's name is offered once its parent has been read.
        const QStringList folders = dir.path().split(u'/', Qt::SkipEmptyParts);
        for (const QString &folder : folders) {
            QTest::keyClick(edit, '/');
            QTest::keyClicks(edit, folder);
            // Waits until the completer offers something for the folder just typed, which shows
            // its parent has been read.
            QTRY_VERIFY_WITH_TIMEOUT(completer->completionCount() > 0, Vemo::Test::scaledMs(30000));
        }
        // Starts the last segment, so the completer is asked for the names in the temporary folder
        // that begin with "al".
        QTest::keyClicks(edit, QStringLiteral("/al"));
        // Walks the completer's rows and keeps just the file names; sorting makes the check
        // independent of the order the model lists them in.
        const auto completions = [completer]() {
            QStringList names;
            for (int i = 0; i < completer->completionCount(); ++i) {
                completer->setCurrentRow(i);
                names.append(QFileInfo(completer->currentCompletion()).fileName());
            }
            names.sort();
            return names;
        };
        // The completer is fed the whole text of the line edit as its prefix.
        QCOMPARE(completer->completionPrefix(), edit->text());
        // Retried until the model has read the last folder in the background, as a single check
        // could run before that.
        QTRY_COMPARE_WITH_TIMEOUT(completions(), offered, Vemo::Test::scaledMs(30000));
    }

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(FileNameRequesterTest)
#include "tst_filenamerequester.moc"
