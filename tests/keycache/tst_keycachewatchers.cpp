// The cache's file-system watchers against a copy of the fixture home: a change of the key ring
// starts a refresh, and the watchers are off while one runs. List jobs are held open through the
// layer's seam so that "while a refresh runs" lasts as long as the test needs.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/keycacheautorefreshsuspension.h>

#include <Vemo/engine/filesystemwatcher.h>
#include <Vemo/engine/gnupg.h>

#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

#include <algorithm>

using namespace Vemo;
namespace Seams = QGpgME::Testing;

// Checks when the process-wide key cache switches real file-system watchers on and off. Each test
// adds its watchers both to the shared list and to the cache, so later tests also see the watchers
// of earlier ones, and the tests depend on their order. For example, suspensionSwitchesThemOff
// expects all watchers on because cancelledRefreshLeavesThemOff switched them back on. The QGpgME
// testing seam holds list jobs open, so a refresh keeps running until the test releases them, and
// cleanup resets the seam after each test. settle waits out late watcher reports so that a refresh
// they start ends before the next test.
class KeyCacheWatchersTest : public QObject
{
    Q_OBJECT

private:
    // The mutable singleton, shared by all tests and released only in cleanupTestCase.
    std::shared_ptr<KeyCache> cache;
    // Every watcher handed to the cache so far, including those from earlier tests; allWatchers
    // inspects all of them.
    std::vector<std::shared_ptr<FileSystemWatcher>> watchers;
    // QTemporaryDir replaces XXXXXX with a unique suffix. The folder only serves as a path to
    // watch; nothing is written into it.
    QTemporaryDir folder {qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/watched-XXXXXX")};

    // Reads the cache's private refresh state through the testing accessor built on the cache.
    bool refreshRunning() const { return Testing::KeyCacheIndexes(*cache).refreshRunning(); }

    bool allWatchers(bool enabled) const
    {
        // On an empty list std::all_of yields true for either state.
        return std::all_of(watchers.cbegin(), watchers.cend(),
            [enabled](const std::shared_ptr<FileSystemWatcher> &w) { return w->isEnabled() == enabled; });
    }

    std::shared_ptr<FileSystemWatcher> addWatcher(const QString &path)
    {
        auto watcher = std::make_shared<FileSystemWatcher>();
        watcher->addPath(path);
        watchers.push_back(watcher);
        // The local copy in watchers lets allWatchers check this watcher later, since the cache
        // gives no way to list its watchers.
        cache->addFileSystemWatcher(watcher);
        return watcher;
    }

    // Waits until the cache is idle and no watcher report is pending any more.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!refreshRunning(), Vemo::Test::scaledMs(30000));
        // A watcher report can arrive after the first idle check and start another refresh. The
        // pause gives it time to arrive, and the second check waits that refresh out.
        QTest::qWait(Vemo::Test::scaledMs(500));
        QTRY_VERIFY_WITH_TIMEOUT(!refreshRunning(), Vemo::Test::scaledMs(30000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        GpgME::initializeLibrary();
        QVERIFY(folder.isValid());
        // The first full listing is loaded here; later tests rely on the fixture keys already
        // being in the cache.
        cache = KeyCache::mutableInstance();
        // The spy exists before reload, so a keyListingDone emitted early is not missed.
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
    }

    // Turns job holding off even when a test failed while jobs were held, so the next test's
    // reloads can finish.
    void cleanup() { Seams::resetAll(); }

    void cleanupTestCase()
    {
        cache.reset();
        watchers.clear();
    }

    void nullWatcherIsIgnored()
    {
        // A null watcher is dropped. The calls that follow must neither touch it nor start a
        // refresh.
        cache->addFileSystemWatcher(nullptr);
        cache->enableFileSystemWatcher(false);
        cache->enableFileSystemWatcher(true);
        QVERIFY(!refreshRunning());
    }

    void watcherAddedWhileARefreshRuns()
    {
        Seams::setHoldJobs(true);
        cache->reload();
        // With jobs held, the reload cannot finish, so the refresh is still running here.
        QVERIFY(refreshRunning());
        const auto watcher = addWatcher(folder.path());
        // A watcher added during a refresh starts switched off, like those the cache already had.
        QVERIFY(!watcher->isEnabled());

        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        // Holding is turned off before the held jobs are released; the finished listing then emits
        // keyListingDone and switches the watcher on.
        Seams::setHoldJobs(false);
        Seams::releaseHeldJobs();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QVERIFY(watcher->isEnabled());
        settle();
    }

    void changedKeyRingStartsOneRefresh()
    {
        // A fixture key that is deleted from the real key ring below; the first check shows the
        // cache holds it beforehand.
        const QByteArray removed = Test::fingerprint(QStringLiteral("other-2"));
        QVERIFY(!cache->findByFingerprint(removed.constData()).isNull());

        auto watcher = std::make_shared<FileSystemWatcher>();
        // The whitelist limits reports to the file names gnupgFileWhitelist returns.
        watcher->whitelistFiles(gnupgFileWhitelist());
        watcher->addPath(gnupgHomeDirectory());
        watchers.push_back(watcher);
        cache->addFileSystemWatcher(watcher);
        QVERIFY(watcher->isEnabled());
        // Lets any report caused by setting up this watcher pass before the spy starts, so done
        // counts only the refresh that the deletion starts.
        settle();

        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        Seams::setHoldJobs(true);
        QProcess gpg;
        // With --batch and --yes, gpg deletes the public key without asking.
        gpg.start(QStringLiteral("gpg"),
            {QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--delete-keys"),
                QString::fromLatin1(removed)});
        QVERIFY(gpg.waitForFinished(Vemo::Test::scaledMs(30000)));
        QCOMPARE(gpg.exitCode(), 0);

        // inotify takes its time; the refresh that the report starts holds the watchers off.
        QTRY_VERIFY_WITH_TIMEOUT(refreshRunning(), Vemo::Test::scaledMs(30000));
        QVERIFY(allWatchers(false));
        Seams::setHoldJobs(false);
        Seams::releaseHeldJobs();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QVERIFY(allWatchers(true));
        QVERIFY(cache->findByFingerprint(removed.constData()).isNull());
        settle();
        // After settle there is still exactly one listing, so the deletion led to a single
        // refresh.
        QCOMPARE(done.count(), 1);
    }

    void completedRefreshSwitchesThemOnAgain()
    {
        addWatcher(folder.path());
        // Switches all watchers off by hand, so the reload below must be what turns them back on.
        cache->enableFileSystemWatcher(false);
        QVERIFY(allWatchers(false));
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QVERIFY(allWatchers(true));
        settle();
    }

    void cancelledRefreshLeavesThemOff()
    {
        // Holding stays on until cleanup, so this reload never finishes by itself.
        Seams::setHoldJobs(true);
        cache->reload();
        QVERIFY(allWatchers(false));
        cache->cancelKeyListing();
        QTRY_VERIFY_WITH_TIMEOUT(!refreshRunning(), Vemo::Test::scaledMs(30000));
        // A cancelled refresh does not switch the watchers back on; only the explicit call below
        // does.
        QVERIFY(allWatchers(false));
        cache->enableFileSystemWatcher(true);
        QVERIFY(allWatchers(true));
    }

    void suspensionSwitchesThemOff()
    {
        QVERIFY(allWatchers(true));
        // While the returned object lives, the watchers stay off. Resetting it switches them on
        // again.
        auto suspension = KeyCache::suspendAutoRefresh();
        QVERIFY(allWatchers(false));
        suspension.reset();
        QVERIFY(allWatchers(true));
    }
};

QTEST_GUILESS_MAIN(KeyCacheWatchersTest)
#include "tst_keycachewatchers.moc"
