/*
 * Exercises FileSystemWatcher on real files under a fresh temporary root. Each test builds a tree,
 * sets up a watcher (often with a short delay), attaches a Recorder, then changes files and checks
 * either the recorded signal sequence or the library's debug lines caught by LogCapture. Scan
 * behaviour (which paths are watched, in what order, and how name lists and links limit descent)
 * is read from "- watching" log lines. Batch behaviour (coalescing, the order of directory and
 * file signals, enabling and disabling, deleting the watcher inside a slot) is read from the
 * Recorder's event list. Expected signals are awaited with QTRY and the scaled Arrival timeout;
 * absent ones are checked after the scaled Silence.
 */
#include <Vemo/engine/filesystemwatcher.h>

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Vemo::FileSystemWatcher;
using Vemo::Test::LogCapture;

namespace {
// Category whose debug lines LogCapture collects; the scan checks match text inside these lines,
// such as "- watching" and "- found new file".
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");

// inotify delivers within milliseconds, but loaded machines vary: wait generously for what must
// come, and a fixed while for what must not.
constexpr int Arrival = 30000;
// Both are milliseconds passed through scaledMs, so the time factor of a slow machine stretches
// them; Silence can only be a fixed wait, because a signal that must not come cannot be awaited.
constexpr int Silence = 400;

// Opens in append mode, so an existing file is modified and grows, and a missing one is created; a
// call therefore always changes the file. It fails if the open fails or fewer bytes than
// content.size() were written, e.g. 1 byte for the default "x".
bool writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(content) == content.size();
}

// Every signal of one watcher, in order: "triggered", "dir:<path>", "file:<path>".
class Recorder
{
public:
    // The watcher is the context object of each connection, so the lambdas are disconnected once
    // the watcher is destroyed; events are appended in the order the watcher emits them.
    explicit Recorder(FileSystemWatcher *watcher)
    {
        QObject::connect(watcher, &FileSystemWatcher::triggered, watcher, [this]() {
            events.append(QStringLiteral("triggered"));
            if (!firstTrigger.isValid()) {
                firstTrigger.start();
            }
        });
        QObject::connect(watcher, &FileSystemWatcher::directoryChanged, watcher,
            [this](const QString &path) { events.append(QStringLiteral("dir:") + path); });
        QObject::connect(watcher, &FileSystemWatcher::fileChanged, watcher,
            [this](const QString &path) { events.append(QStringLiteral("file:") + path); });
    }
    // Counts "triggered" entries, that is the number of batches seen so far; QTRY_COMPARE on it
    // waits for an exact number of batches, not merely one or more.
    int triggers() const { return events.count(QStringLiteral("triggered")); }

    QStringList events;
    QElapsedTimer firstTrigger;
};

} // namespace

class FileSystemWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void recursiveWatchList();
    void whitelistLimitsDescent();
    void linkCycleEndsAndLinksAreFollowed();
    void blacklistRemovesWatchedNames();

    void newFileInWatchedDirectory();
    void newSubdirectoryWithContent();
    void changedAndDeletedFiles();
    void ignoredNames_data();
    void ignoredNames();
    void burstIsCoalesced();
    void batchOrder();
    void disableKeepsPendingBatchAndReenableFindsNewFiles();
    void setEnabledTwiceChangesNothing();
    void removedPathIsNotReported();
    void pathsConstructorScansAtOnce();
    void receiverMayDeleteTheWatcher();

private:
    // Recreated by init for every test function and every data row, so no test sees another's
    // files; cleanup resets it, which removes the directory.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
};

void FileSystemWatcherTest::init()
{
    // The parent directory comes from VEMO_TEST_TMP; the XXXXXX part is replaced so that every
    // test gets a unique name.
    m_tmp = std::make_unique<QTemporaryDir>(qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/w-XXXXXX"));
    QVERIFY(m_tmp->isValid());
    // Expected paths are built from m_root and compared literally with what the watcher logs and
    // signals, so the root is resolved once to its canonical form.
    m_root = QFileInfo(m_tmp->path()).canonicalFilePath();
}

void FileSystemWatcherTest::cleanup()
{
    m_tmp.reset();
}

void FileSystemWatcherTest::recursiveWatchList()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d/sub/deeper")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/b.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/a.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/.hidden")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/x.LOCK")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/sub/c.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/sub/deeper/e.txt")));

    LogCapture capture({libraryCategory});
    FileSystemWatcher watcher;
    // The pattern is lower case but is expected to exclude x.LOCK below; .hidden is expected to be
    // skipped by the scan as well.
    watcher.blacklistFiles({QStringLiteral("*.lock")});
    // missing.txt does not exist, yet the expected list includes it right after /d: a given path
    // is watched whether or not it exists.
    watcher.addPaths({m_root + QStringLiteral("/d"), m_root + QStringLiteral("/missing.txt")});

    QStringList watched;
    for (const QString &line : capture.messages(libraryCategory)) {
        // Only lines with this marker name a watched path; other lines of the category are
        // ignored.
        const int at = line.indexOf(QStringLiteral("- watching "));
        if (at >= 0) {
            // 11 is the length of "- watching ", so mid() keeps what follows; stripping the quotes
            // and the root leaves e.g. "/d/a.txt".
            watched.append(line.mid(at + 11).remove(QLatin1Char('"')).remove(m_root));
        }
    }
    // The given paths first, then level by level, each listing sorted.
    QCOMPARE(watched,
        (QStringList {QStringLiteral("/d"), QStringLiteral("/missing.txt"), QStringLiteral("/d/a.txt"),
            QStringLiteral("/d/b.txt"), QStringLiteral("/d/sub"), QStringLiteral("/d/sub/c.txt"),
            QStringLiteral("/d/sub/deeper"), QStringLiteral("/d/sub/deeper/e.txt")}));
}

void FileSystemWatcherTest::whitelistLimitsDescent()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("g/private-keys-v1.d")));
    QVERIFY(writeFile(m_root + QStringLiteral("/g/pubring.kbx")));
    QVERIFY(writeFile(m_root + QStringLiteral("/g/trustdb.gpg")));
    QVERIFY(writeFile(m_root + QStringLiteral("/g/private-keys-v1.d/A.key")));

    LogCapture capture({libraryCategory});
    FileSystemWatcher watcher;
    watcher.whitelistFiles({QStringLiteral("*.kbx")});
    watcher.addPath(m_root + QStringLiteral("/g"));
    // Two lines: g itself and pubring.kbx; trustdb.gpg fails the whitelist, and private-keys-v1.d
    // is neither watched nor entered.
    QCOMPARE(capture.count(QStringLiteral("- watching")), 2);
    QVERIFY(capture.contains(QStringLiteral("pubring.kbx")));
    QVERIFY(!capture.contains(QStringLiteral("private-keys-v1.d")));
}

void FileSystemWatcherTest::linkCycleEndsAndLinksAreFollowed()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d/sub")));
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("outside")));
    QVERIFY(writeFile(m_root + QStringLiteral("/d/sub/f.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/outside/o.txt")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/d"), m_root + QStringLiteral("/d/sub/back")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/d/sub"), m_root + QStringLiteral("/d/sub/self")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/outside"), m_root + QStringLiteral("/d/ext")));

    LogCapture capture({libraryCategory});
    FileSystemWatcher watcher;
    // A short delay keeps the single batch expected below quick to arrive.
    watcher.setDelay(50);
    Recorder recorder(&watcher);
    watcher.addPath(m_root + QStringLiteral("/d"));

    // Entered once each: d, d/sub and (through the link) outside; the links into d are watched
    // themselves but not entered again.
    QCOMPARE(capture.count(QStringLiteral("- watching")), 7);
    // The seven: d, d/ext, d/sub, o.txt inside ext, then back, f.txt and self inside sub.
    QVERIFY(capture.contains(QStringLiteral("/d/ext/o.txt")));
    // The trailing slash only matches paths below a link, so these check that neither link was
    // entered, while the link names themselves may appear.
    QVERIFY(!capture.contains(QStringLiteral("/d/sub/back/")));
    QVERIFY(!capture.contains(QStringLiteral("/d/sub/self/")));

    // A new link to a watched directory inside it ends as well.
    QVERIFY(QFile::link(m_root + QStringLiteral("/d"), m_root + QStringLiteral("/d/again")));
    // One batch for the new link: a change of d and the new entry d/again; d is not entered again,
    // so nothing else is reported.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events,
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/d"),
            QStringLiteral("file:") + m_root + QStringLiteral("/d/again")}));
}

void FileSystemWatcherTest::blacklistRemovesWatchedNames()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    // Lower-case ".lock" against the upper-case "*.LOCK" added later, so this also relies on
    // matching that ignores case.
    const QString lockFile = m_root + QStringLiteral("/d/pubring.kbx.lock");
    const QString keyring = m_root + QStringLiteral("/d/pubring.kbx");
    QVERIFY(writeFile(lockFile));
    QVERIFY(writeFile(keyring));

    FileSystemWatcher watcher;
    watcher.addPath(m_root + QStringLiteral("/d"));
    // Attached after addPath, so only events caused after this point are recorded.
    Recorder recorder(&watcher);
    // A name pattern given later also silences matching paths already added.
    watcher.blacklistFiles({QStringLiteral("*.LOCK")});
    QVERIFY(writeFile(lockFile));
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, QStringList());
    QVERIFY(writeFile(keyring));
    QTRY_VERIFY_WITH_TIMEOUT(
        recorder.events.contains(QStringLiteral("file:") + keyring), Vemo::Test::scaledMs(Arrival));
    // Even in the batch that reports the keyring, the lock file's earlier change is absent rather
    // than merely delayed.
    QVERIFY(!recorder.events.contains(QStringLiteral("file:") + lockFile));
}

void FileSystemWatcherTest::newFileInWatchedDirectory()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    FileSystemWatcher watcher;
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);

    const QString created = m_root + QStringLiteral("/d/new.txt");
    QVERIFY(writeFile(created));
    // At least one trigger, because a newly created file may also bring a later batch of its own.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.triggers() >= 1, Vemo::Test::scaledMs(Arrival));
    // Only the first batch is compared: the trigger, then the directory, then the new file.
    QCOMPARE(recorder.events.mid(0, 3),
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/d"),
            QStringLiteral("file:") + created}));

    // Watched from now on: a change is reported as a file change only.
    QTest::qWait(Vemo::Test::scaledMs(100));
    // Cleared after the short wait above, so late events from the creation do not count in the
    // check of the modification.
    recorder.events.clear();
    QVERIFY(writeFile(created, "more"));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.events.isEmpty(), Vemo::Test::scaledMs(Arrival));
    // This extra wait lets a trailing directory report, if any, arrive before its absence is
    // checked.
    QTest::qWait(Vemo::Test::scaledMs(100));
    QCOMPARE(recorder.events.first(), QStringLiteral("triggered"));
    QVERIFY(recorder.events.contains(QStringLiteral("file:") + created));
    QVERIFY(!recorder.events.contains(QStringLiteral("dir:") + m_root + QStringLiteral("/d")));
}

void FileSystemWatcherTest::newSubdirectoryWithContent()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("staging/sub")));
    QVERIFY(writeFile(m_root + QStringLiteral("/staging/sub/inner.txt")));
    FileSystemWatcher watcher;
    // A 100 ms delay gives the moved-in tree time to settle into a single batch.
    watcher.setDelay(100);
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);

    // Moved in at once, with its content.
    QVERIFY(QDir().rename(m_root + QStringLiteral("/staging/sub"), m_root + QStringLiteral("/d/sub")));
    // One batch that names only the top entry d/sub, not inner.txt inside it, although the whole
    // tree arrived at once.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events,
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/d"),
            QStringLiteral("file:") + m_root + QStringLiteral("/d/sub")}));

    // Its content is watched too.
    recorder.events.clear();
    // No addPath for d/sub: the watcher is expected to have added the moved-in content itself.
    QVERIFY(writeFile(m_root + QStringLiteral("/d/sub/inner.txt"), "changed"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QVERIFY(recorder.events.contains(QStringLiteral("file:") + m_root + QStringLiteral("/d/sub/inner.txt")));
}

void FileSystemWatcherTest::changedAndDeletedFiles()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    const QString file = m_root + QStringLiteral("/d/known.txt");
    QVERIFY(writeFile(file));
    FileSystemWatcher watcher;
    watcher.setDelay(100);
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);

    // Deleting a known file is reported as a file event only, with no directory event.
    QVERIFY(QFile::remove(file));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events, (QStringList {QStringLiteral("triggered"), QStringLiteral("file:") + file}));

    // Gone from the known files, so a file of that name is new again.
    recorder.events.clear();
    // Recreated under the same name: reported like any new file, with the directory event first.
    QVERIFY(writeFile(file));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events,
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/d"),
            QStringLiteral("file:") + file}));
}

// Each row sets both lists, creates one file name in a watched directory, and says whether a
// "file:" event for it must appear.
void FileSystemWatcherTest::ignoredNames_data()
{
    QTest::addColumn<QStringList>("blacklist");
    QTest::addColumn<QStringList>("whitelist");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("reported");

    // Pattern and name differ only in case, and the name is still rejected.
    QTest::newRow("blacklisted, other case")
        << QStringList {QStringLiteral("*.lock")} << QStringList() << QStringLiteral("DATA.LOCK") << false;
    // The pattern must match the whole name; a ".lock" inside the name is not enough.
    QTest::newRow("blacklist matches whole names only")
        << QStringList {QStringLiteral("*.lock")} << QStringList() << QStringLiteral("data.lock.txt") << true;
    QTest::newRow("not whitelisted") << QStringList() << QStringList {QStringLiteral("*.kbx")}
                                     << QStringLiteral("trustdb.gpg") << false;
    QTest::newRow("whitelisted") << QStringList() << QStringList {QStringLiteral("*.kbx")}
                                 << QStringLiteral("pubring.kbx") << true;
    // Both lists match the name; the blacklist decides.
    QTest::newRow("blacklist beats whitelist")
        << QStringList {QStringLiteral("pub*")} << QStringList {QStringLiteral("*.kbx")}
        << QStringLiteral("pubring.kbx") << false;
    // With both lists empty, only the leading dot keeps this name out.
    QTest::newRow("hidden") << QStringList() << QStringList() << QStringLiteral(".hidden") << false;
}

void FileSystemWatcherTest::ignoredNames()
{
    QFETCH(QStringList, blacklist);
    QFETCH(QStringList, whitelist);
    QFETCH(QString, name);
    QFETCH(bool, reported);

    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    FileSystemWatcher watcher;
    watcher.blacklistFiles(blacklist);
    watcher.whitelistFiles(whitelist);
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);

    const QString path = m_root + QStringLiteral("/d/") + name;
    QVERIFY(writeFile(path));
    if (reported) {
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.events.contains(QStringLiteral("file:") + path), Vemo::Test::scaledMs(Arrival));
    } else {
        QTest::qWait(Vemo::Test::scaledMs(Silence));
        QCOMPARE(recorder.events, QStringList());
        if (blacklist.isEmpty() && whitelist.isEmpty()) {
            return; // hidden names are skipped by directory scans only
        }
        // Even when watched explicitly, a change to a name the lists reject is ignored.
        watcher.addPath(path);
        QVERIFY(writeFile(path, "again"));
        QTest::qWait(Vemo::Test::scaledMs(Silence));
        QCOMPARE(recorder.events, QStringList());
    }
}

void FileSystemWatcherTest::burstIsCoalesced()
{
    // Watched directly as a file, with no parent directory among the watched paths.
    const QString file = m_root + QStringLiteral("/burst.txt");
    QVERIFY(writeFile(file));
    FileSystemWatcher watcher;
    watcher.setDelay(100);
    QCOMPARE(watcher.delay(), 100);
    watcher.addPath(file);
    Recorder recorder(&watcher);

    QElapsedTimer sinceLast;
    // Three writes 20 ms apart, each inside the 100 ms delay; sinceLast is restarted at every
    // write, so it ends up timing from the last one.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(writeFile(file, "burst"));
        sinceLast.start();
        QTest::qWait(20); // not scaled: shorter than the watcher's delay of 100 ms
    }
    // Three writes, one batch.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    const qint64 waited = sinceLast.elapsed();
    // The batch comes at least about one delay after the last write, so every write restarted the
    // wait; e.g. writes at 0, 20 and 40 ms give a batch near 140 ms and waited near 100. The 10 ms
    // margin absorbs timer imprecision.
    QVERIFY2(waited >= 90, qPrintable(QString::number(waited)));
    // The wait makes sure no second batch follows before the full list is compared.
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, (QStringList {QStringLiteral("triggered"), QStringLiteral("file:") + file}));
}

void FileSystemWatcherTest::batchOrder()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("b")));
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("a")));
    const QString known = m_root + QStringLiteral("/a/known.txt");
    QVERIFY(writeFile(known));
    FileSystemWatcher watcher;
    // 300 ms is long enough for the three writes below to fall into one batch.
    watcher.setDelay(300);
    // b is given before a; in the expected first batch, directory events come before file events,
    // and files are sorted by path: a/known.txt, b/c.txt, b/z.txt, although z.txt was written
    // first.
    watcher.addPaths({m_root + QStringLiteral("/b"), m_root + QStringLiteral("/a")});
    Recorder recorder(&watcher);

    QVERIFY(writeFile(m_root + QStringLiteral("/b/z.txt")));
    QVERIFY(writeFile(m_root + QStringLiteral("/b/c.txt")));
    QVERIFY(writeFile(known, "changed"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    // Written only after the first batch went out, so it forms a second batch.
    QVERIFY(writeFile(m_root + QStringLiteral("/a/m.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 2, Vemo::Test::scaledMs(Arrival));
    QTest::qWait(Vemo::Test::scaledMs(Silence));

    // First batch: two new files in b and the change in a; the directories before the files.
    const int second = recorder.events.lastIndexOf(QStringLiteral("triggered"));
    // Everything before the second "triggered" belongs to the first batch.
    QCOMPARE(recorder.events.mid(0, second),
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/b"),
            QStringLiteral("file:") + known, QStringLiteral("file:") + m_root + QStringLiteral("/b/c.txt"),
            QStringLiteral("file:") + m_root + QStringLiteral("/b/z.txt")}));
    QCOMPARE(recorder.events.mid(second),
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/a"),
            QStringLiteral("file:") + m_root + QStringLiteral("/a/m.txt")}));
}

void FileSystemWatcherTest::disableKeepsPendingBatchAndReenableFindsNewFiles()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    const QString known = m_root + QStringLiteral("/d/known.txt");
    QVERIFY(writeFile(known));
    FileSystemWatcher watcher;
    // The long delay keeps the batch waiting when the watcher is disabled below.
    watcher.setDelay(300);
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);

    QVERIFY(writeFile(known, "changed"));
    QTest::qWait(100); // not scaled: the notification has arrived; the batch waits for its delay
    // Disabled while that batch is still waiting; the test expects it to be delivered anyway.
    watcher.setEnabled(false);
    QVERIFY(!watcher.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events, (QStringList {QStringLiteral("triggered"), QStringLiteral("file:") + known}));

    // Unseen while disabled.
    recorder.events.clear();
    const QString created = m_root + QStringLiteral("/d/created.txt");
    // Both the creation and the modification happen while disabled, and neither is reported.
    QVERIFY(writeFile(created));
    QVERIFY(writeFile(known, "changed again"));
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, QStringList());

    // Re-enabling is expected to look for new files: created.txt is reported with its directory,
    // while the change to known.txt made while disabled is not.
    watcher.setEnabled(true);
    QVERIFY(watcher.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.triggers(), 1, Vemo::Test::scaledMs(Arrival));
    QCOMPARE(recorder.events,
        (QStringList {QStringLiteral("triggered"), QStringLiteral("dir:") + m_root + QStringLiteral("/d"),
            QStringLiteral("file:") + created}));
}

void FileSystemWatcherTest::setEnabledTwiceChangesNothing()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    FileSystemWatcher watcher;
    watcher.addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(&watcher);
    // Capture starts after setup, so only lines caused by the setEnabled calls count.
    LogCapture capture({libraryCategory});
    // Already enabled: no scan for new files is expected, which the absent log line shows.
    watcher.setEnabled(true);
    QVERIFY(!capture.contains(QStringLiteral("checking for new files")));
    watcher.setEnabled(false);
    // A second disable must emit nothing and leave the watcher disabled.
    watcher.setEnabled(false);
    QVERIFY(!watcher.isEnabled());
    QCOMPARE(recorder.events, QStringList());
}

void FileSystemWatcherTest::removedPathIsNotReported()
{
    const QString file = m_root + QStringLiteral("/file.txt");
    QVERIFY(writeFile(file));
    FileSystemWatcher watcher;
    watcher.addPath(file);
    Recorder recorder(&watcher);
    // Removed before any change, so no batch for this file is pending.
    watcher.removePath(file);
    QVERIFY(writeFile(file, "changed"));
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, QStringList());

    // Removed paths stay removed after switching off and on.
    watcher.setEnabled(false);
    // The scan that re-enabling runs must not bring back the removed path.
    watcher.setEnabled(true);
    QVERIFY(writeFile(file, "changed again"));
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, QStringList());
}

void FileSystemWatcherTest::pathsConstructorScansAtOnce()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d/sub")));
    const QString file = m_root + QStringLiteral("/d/sub/f.txt");
    QVERIFY(writeFile(file));

    LogCapture capture({libraryCategory});
    // The constructor taking paths, with no parent object.
    FileSystemWatcher watcher({m_root + QStringLiteral("/d")}, nullptr);
    // The first batch went out inside the constructor.
    QVERIFY(capture.contains(QStringLiteral("- found new file")));
    // The log shows the file in the subdirectory was found during that first scan.
    QVERIFY(capture.contains(QStringLiteral("/d/sub/f.txt")));
    // Attached after construction, so the constructor's batch is never recorded; the 100 ms wait
    // checks that nothing from it arrives late.
    Recorder recorder(&watcher);
    QTest::qWait(Vemo::Test::scaledMs(100));
    QCOMPARE(recorder.events, QStringList());

    QVERIFY(writeFile(file, "changed"));
    QTRY_VERIFY_WITH_TIMEOUT(recorder.events.contains(QStringLiteral("file:") + file), Vemo::Test::scaledMs(Arrival));
}

void FileSystemWatcherTest::receiverMayDeleteTheWatcher()
{
    QVERIFY(QDir(m_root).mkpath(QStringLiteral("d")));
    auto *watcher = new FileSystemWatcher;
    watcher->addPath(m_root + QStringLiteral("/d"));
    int triggers = 0;
    // No context object: the lambda deletes the watcher while it is emitting triggered, and nulls
    // the captured pointer so that the QTRY below ends.
    QObject::connect(watcher, &FileSystemWatcher::triggered, [&triggers, &watcher]() {
        ++triggers;
        delete watcher;
        watcher = nullptr;
    });
    QVERIFY(writeFile(m_root + QStringLiteral("/d/one.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!watcher, Vemo::Test::scaledMs(Arrival));
    // Exactly one trigger: deleting the watcher inside its own signal must not bring a crash or a
    // repeated emission.
    QCOMPARE(triggers, 1);

    // Deleting a watcher with a waiting batch drops it without signals.
    auto *delayed = new FileSystemWatcher;
    delayed->setDelay(200);
    delayed->addPath(m_root + QStringLiteral("/d"));
    Recorder recorder(delayed);
    QVERIFY(writeFile(m_root + QStringLiteral("/d/two.txt")));
    QTest::qWait(100); // not scaled: shorter than the watcher's delay of 200 ms
    // Deleted while the 200 ms batch is still waiting for its delay.
    delete delayed;
    QTest::qWait(Vemo::Test::scaledMs(Silence));
    QCOMPARE(recorder.events, QStringList());
}

// The event loop of the QCoreApplication made here is what qWait and the QTRY macros spin, and it
// delivers the watcher's notifications and timers.
QTEST_GUILESS_MAIN(FileSystemWatcherTest)
#include "tst_filesystemwatcher.moc"
