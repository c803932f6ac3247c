// Vemo::DocAction: an installed documentation file wins over the web address, the web address
// serves when the file is missing, and without either the action is hidden. The desktop's opener
// is replaced by a recorder, so nothing is launched.

#include <Vemo/widgets/docaction.h>

#include "support/logcapture.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Local files are recorded with their paths cleaned: the action opens them as found, "dir/../x".
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // URLs received by open(), in arrival order. init() clears the list before each data row.
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by name through QDesktopServices::setUrlHandler, so it must stay a slot with this
    // signature.
    void open(const QUrl &url)
    {
        // Cleaning turns a path such as "app/../docs/handbook.html" into its plain form. The
        // comparisons with QUrl::fromLocalFile paths then match.
        opened.append(url.isLocalFile() ? QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())) : url);
    }
};

// Fails if the file cannot be opened or nothing is written, and callers check this with QVERIFY.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("<html></html>") > 0;
}

} // namespace

class DocActionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // docs holds handbook.html and a subfolder named "folder". Routing file and https URLs to the
    // recorder means no triggered action opens anything for real.
    void initTestCase()
    {
        QVERIFY(docs.isValid());
        QVERIFY(touch(docs.filePath(QStringLiteral("handbook.html"))));
        QVERIFY(QDir(docs.path()).mkdir(QStringLiteral("folder")));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    }

    // Removes the handlers before the recorder they point to is destroyed with the test object.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init() { recorder.opened.clear(); }

    void target_data()
    {
        // The documentation folder as a hint relative to the application's directory.
        const QString hint = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(docs.path());
        // The hint must be relative, since the rows below also try it with a leading slash added.
        QVERIFY(!hint.startsWith(QLatin1Char('/')));
        const QUrl web(QStringLiteral("https://docs.example.org/handbook/"));
        const QUrl file = QUrl::fromLocalFile(docs.filePath(QStringLiteral("handbook.html")));

        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("pathHint");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QUrl>("opens"); // invalid: hidden and disabled

        const QString present = QStringLiteral("handbook.html");
        const QString missing = QStringLiteral("missing.html");
        const QString nowhere = QStringLiteral("nowhere");

        QTest::newRow("file present: opens it, not the url") << present << hint << web << file;
        // A leading slash on the hint still finds the same file, so the hint is taken relative to
        // the application directory.
        QTest::newRow("file present, hint with a slash") << present << QString(QLatin1Char('/') + hint) << web << file;
        QTest::newRow("file present, no url") << present << hint << QUrl() << file;
        QTest::newRow("absolute file name ignores the hint") << docs.filePath(present) << nowhere << web << file;
        QTest::newRow("file missing: opens the url") << missing << hint << web << web;
        // "nowhere" holds no handbook.html, so the action falls back to the web address.
        QTest::newRow("file in another folder: opens the url") << present << nowhere << web << web;
        QTest::newRow("neither: hidden") << missing << hint << QUrl() << QUrl();
        // A folder with the given name does not count as the documentation file.
        QTest::newRow("a folder is no file: opens the url") << QStringLiteral("folder") << hint << web << web;
        QTest::newRow("a folder is no file: hidden") << QStringLiteral("folder") << hint << QUrl() << QUrl();
        QTest::newRow("empty file name: hidden") << QString() << hint << QUrl() << QUrl();
        QTest::newRow("empty file name: opens the url") << QString() << hint << web << web;
        // A space in the host makes this QUrl invalid, and the action treats it as having no web
        // address.
        QTest::newRow("neither, invalid url: hidden")
            << missing << hint << QUrl(QStringLiteral("http://a b")) << QUrl();
    }

    void target()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, pathHint);
        QFETCH(QUrl, url);
        QFETCH(QUrl, opens);

        // Collects messages of this logging category so that the "Opening:" line can be checked
        // after triggering.
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        Vemo::DocAction action(QIcon(), QStringLiteral("Handbook"), fileName, pathHint, url);
        QCOMPARE(action.text(), QStringLiteral("Handbook"));
        QCOMPARE(action.isVisible(), opens.isValid());
        QCOMPARE(action.isEnabled(), opens.isValid());

        action.trigger();
        if (opens.isValid()) {
            QCOMPARE(recorder.opened, QList<QUrl> {opens});
            QVERIFY(capture.contains(QStringLiteral("Opening:")));
        } else {
            QVERIFY(recorder.opened.isEmpty());
            // Not even a programmatic trigger of the slot behind the action opens anything.
            Q_EMIT action.triggered();
            QVERIFY(recorder.opened.isEmpty());
        }
    }

    void defaultFolderNextToApplication()
    {
        // Without a hint the documentation is looked for in ../share/vemora of the application.
        const QString share = QCoreApplication::applicationDirPath() + QStringLiteral("/../share");
        const QString folder = share + QStringLiteral("/vemora");
        // Records which directories already existed, so that only the ones this test creates are
        // removed afterwards.
        const bool madeShare = !QDir(share).exists();
        const bool madeFolder = !QDir(folder).exists();
        QVERIFY(QDir().mkpath(folder));
        // The process id in the name keeps the file from clashing with other files in a shared
        // folder.
        const QString name = QStringLiteral("tst-docaction-%1.html").arg(QCoreApplication::applicationPid());
        QVERIFY(touch(folder + QLatin1Char('/') + name));
        Vemo::DocAction action(QIcon(), QStringLiteral("Handbook"), name, QString(), QUrl());
        action.trigger();
        // The cleanup runs before the checks because a failing QVERIFY or QCOMPARE returns early
        // and would leave the file behind.
        QFile::remove(folder + QLatin1Char('/') + name);
        if (madeFolder) {
            QDir().rmdir(folder);
        }
        if (madeShare) {
            QDir().rmdir(share);
        }
        QVERIFY(action.isVisible());
        QCOMPARE(recorder.opened.size(), 1);
        // The recorder stores cleaned paths, so the expected path is cleaned too, removing the
        // "/../" from the folder path.
        QCOMPARE(recorder.opened.at(0).toLocalFile(), QDir::cleanPath(folder + QLatin1Char('/') + name));
    }

private:
    QTemporaryDir docs;
    UrlRecorder recorder;
};

QTEST_MAIN(DocActionTest)
#include "tst_docaction.moc"
