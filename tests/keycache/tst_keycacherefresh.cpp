// The cache against the fixture home: the wait for the first listing, reloads, cancellation,
// the missing back-end, remarks and the auto-refresh suspension. The layer's seams hold list
// jobs open, fail their start or switch a back-end off.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/keycacheautorefreshsuspension.h>

#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

#include <gpg-error.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace Vemo;
namespace Seams = QGpgME::Testing;

namespace {

// The library's logging category; LogCapture only collects messages from the categories it is
// given.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");

// Keeps the cache's order unsorted, so comparing with the sorted fixtureFingerprints also checks
// that the cache lists keys sorted by fingerprint.
QStringList fingerprints(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const auto &key : keys) {
        result << QString::fromLatin1(key.primaryFingerprint());
    }
    return result;
}

// A negative protocol selects every fixture role; otherwise only roles whose protocol equals the
// given GpgME protocol value are included, sorted for comparison with the cache.
QStringList fixtureFingerprints(int protocol = -1)
{
    QStringList result;
    for (const auto &role : Test::fixtureRoles()) {
        if (protocol < 0 || role.protocol == protocol) {
            result << QString::fromLatin1(role.fingerprint);
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Returns the index of the first line that contains the text, or -1 if none does, so the tests can
// check the order in which log messages appeared.
int indexOfLine(const QStringList &lines, const QString &text)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text)) {
            return i;
        }
    }
    return -1;
}

} // namespace

class KeyCacheRefreshTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<KeyCache> cache;
    // Set only by the watchdog; each waiting test checks that it is still false, so a wait ended
    // by the watchdog fails rather than passing on empty data.
    bool timedOut = false;

    // Ends a wait that would otherwise hang the test.
    void armWatchdog()
    {
        timedOut = false;
        // Besides setting the flag, the watchdog gives the cache an empty key set, which lets a
        // blocked keys() call return after the scaled thirty seconds.
        QTimer::singleShot(Vemo::Test::scaledMs(30000), cache.get(), [this] {
            timedOut = true;
            cache->setKeys({});
        });
    }

    // Runs action once, as soon as the refresh's two list jobs are held.
    void whenJobsAreHeld(std::function<void()> action)
    {
        // The poll runs every 5 ms inside the nested event loop of the caller's blocking keys()
        // call; it stops and schedules its own deletion before calling the action, so the action
        // runs exactly once even if the count stays at 2.
        auto *poll = new QTimer(cache.get());
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, this, [poll, action] {
            if (Seams::heldJobCount() == 2) {
                poll->stop();
                poll->deleteLater();
                action();
            }
        });
        poll->start();
    }

private Q_SLOTS:
    // Guards against an empty fixture, which would let the comparisons below pass against an empty
    // cache.
    void initTestCase() { QVERIFY(!fixtureFingerprints().isEmpty()); }

    void init()
    {
        Seams::resetAll();
        // Every test needs a fresh, uninitialized cache, so cleanup must have released the
        // previous test's instance.
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
    }

    void cleanup()
    {
        // Seams are reset first, and the held-job count must then fall to 0 before the cache is
        // released; a refresh still running would otherwise outlive the test.
        Seams::resetAll();
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 0, Vemo::Test::scaledMs(30000));
        if (cache && Testing::KeyCacheIndexes(*cache).refreshRunning()) {
            QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
            QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        }
        cache.reset();
        // Let cancelled list jobs answer and every job delete itself.
        QTest::qWait(Vemo::Test::scaledMs(300));
    }

    void firstListingWait()
    {
        Test::LogCapture log({logCategory});
        QStringList order;
        connect(cache.get(), &KeyCache::keysMayHaveChanged, this, [&] { order << QStringLiteral("changed"); });
        connect(cache.get(), &KeyCache::keyListingDone, this,
            [&](const GpgME::KeyListResult &result) { order << QStringLiteral("done %1").arg(result.error().code()); });
        armWatchdog();

        const std::vector<GpgME::Key> &keys = cache->keys();

        QVERIFY(!timedOut);
        QVERIFY(cache->initialized());
        // On the first listing, keysMayHaveChanged comes before keyListingDone, and done reports
        // error code 0.
        QCOMPARE(order, QStringList({QStringLiteral("changed"), QStringLiteral("done 0")}));
        QCOMPARE(fingerprints(keys), fixtureFingerprints());
        QVERIFY(!cache->pgpOnly());
        const QStringList lines = log.messages(logCategory);
        const int waiting = indexOfLine(lines, QStringLiteral("Waiting for keycache."));
        QVERIFY(waiting >= 0);
        // The "available" message must come after the "Waiting" message, not merely be present.
        QVERIFY(indexOfLine(lines, QStringLiteral("Keycache available.")) > waiting);

        // The fixture's own keys (OpenPGP and the own certificate) have secret keys.
        QStringList secret = fingerprints(cache->secretKeys());
        QVERIFY(secret.contains(QString::fromLatin1(Test::fingerprint(QStringLiteral("own-rsa")))));
        QVERIFY(secret.contains(QString::fromLatin1(Test::fingerprint(QStringLiteral("x509-own")))));
        QVERIFY(!secret.contains(QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1")))));
    }

    void nestedWaitsEndWithOneListing()
    {
        Test::LogCapture log({logCategory});
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        const int started = Seams::startedJobCount();
        QStringList order;
        // Both timers fire in the same turn of the event loop: the outer keys() call blocks in a
        // nested loop, where the second timer fires and also blocks, so the inner call must return
        // first.
        QTimer::singleShot(0, this, [&] {
            order << QStringLiteral("outer waits");
            cache->keys();
            order << QStringLiteral("outer done");
        });
        QTimer::singleShot(0, this, [&] {
            order << QStringLiteral("inner waits");
            cache->keys();
            order << QStringLiteral("inner done");
        });
        armWatchdog();
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 4, Vemo::Test::scaledMs(40000));
        QVERIFY(!timedOut);
        QCOMPARE(order,
            QStringList({QStringLiteral("outer waits"), QStringLiteral("inner waits"), QStringLiteral("inner done"),
                QStringLiteral("outer done")}));
        // Two waits share one refresh: one done signal and two started jobs, one for each
        // protocol.
        QCOMPARE(done.count(), 1);
        QCOMPARE(Seams::startedJobCount() - started, 2);
        QVERIFY(log.contains(QStringLiteral("- refresh already running")));
    }

    void normalReloadWhileRunning()
    {
        Test::LogCapture log({logCategory});
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        Seams::setHoldJobs(true);
        cache->reload();
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        const int started = Seams::startedJobCount();

        // A normal reload during a running refresh only logs and starts no jobs; the short wait
        // gives any stray start time to show up in the count.
        cache->reload(GpgME::OpenPGP, KeyCache::NormalReload);
        QVERIFY(log.contains(QStringLiteral("- refresh already running")));
        QTest::qWait(Vemo::Test::scaledMs(50));
        QCOMPARE(Seams::startedJobCount(), started);

        Seams::releaseHeldJobs();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        // The extra wait checks that no second listing follows the released one, which would raise
        // either signal count to 2.
        QTest::qWait(Vemo::Test::scaledMs(200));
        QCOMPARE(done.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(done.at(0).at(0).value<GpgME::KeyListResult>().error().code(), 0u);
        QCOMPARE(fingerprints(cache->keys()), fixtureFingerprints());
    }

    void forceReloadReplacesTheRunningRefresh()
    {
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        Seams::setHoldJobs(true);
        cache->reload();
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        const int started = Seams::startedJobCount();

        // A forced reload cancels the held refresh and starts two new jobs, which are held in
        // turn; the cancelled refresh emits no done signal.
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        // The old jobs leave the hold cancelled; the new refresh's jobs take their place.
        QTRY_COMPARE_WITH_TIMEOUT(Seams::startedJobCount(), started + 2, Vemo::Test::scaledMs(30000));
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        QCOMPARE(done.count(), 0);

        Seams::releaseHeldJobs();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QTest::qWait(Vemo::Test::scaledMs(300));
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).value<GpgME::KeyListResult>().error().code(), 0u);
        QVERIFY(cache->initialized());
        QCOMPARE(fingerprints(cache->keys()), fixtureFingerprints());
    }

    void waitEndsWhenItsRefreshIsCancelled_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelKeyListing") << QStringLiteral("cancel");
        QTest::newRow("forced reload") << QStringLiteral("force");
        QTest::newRow("auto-refresh suspension") << QStringLiteral("suspend");
    }

    // Each row cancels the refresh that the blocked keys() call is waiting for, from inside that
    // wait; the wait must end without a done signal and with the cache still empty and
    // uninitialized.
    void waitEndsWhenItsRefreshIsCancelled()
    {
        QFETCH(QString, how);
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        const Testing::KeyCacheIndexes idx(*cache);
        std::shared_ptr<KeyCacheAutoRefreshSuspension> suspension;
        Seams::setHoldJobs(true);
        whenJobsAreHeld([&] {
            if (how == QLatin1String("cancel")) {
                cache->cancelKeyListing();
            } else if (how == QLatin1String("force")) {
                cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
            } else {
                suspension = KeyCache::suspendAutoRefresh();
            }
        });
        armWatchdog();

        const std::vector<GpgME::Key> &keys = cache->keys();

        QVERIFY(!timedOut);
        QCOMPARE(done.count(), 0);
        QVERIFY(!cache->initialized());
        QVERIFY(keys.empty());
        if (how == QLatin1String("cancel")) {
            // Cancelling leaves the timer alone.
            QVERIFY(!idx.refreshRunning());
            // After cancelKeyListing, no refresh is running, but the refresh timer stays active.
            QVERIFY(idx.timerActive());
        } else if (how == QLatin1String("suspend")) {
            QVERIFY(!idx.refreshRunning());
            // While the suspension is held, the timer is stopped; releasing the last holder
            // restarts it.
            QVERIFY(!idx.timerActive());
            suspension.reset();
            QVERIFY(idx.timerActive());
        } else {
            // The forced reload's own refresh goes on and completes.
            QVERIFY(idx.refreshRunning());
            // Its jobs may not have started yet: let them run unheld.
            Seams::setHoldJobs(false);
            Seams::releaseHeldJobs();
            QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
            QCOMPARE(fingerprints(keys), fixtureFingerprints());
        }
    }

    void cancelledFirstRefreshStaysUninitialized()
    {
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        Seams::setHoldJobs(true);
        cache->reload();
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        // Cancelling before the held jobs are released means their results must be discarded: no
        // signals, still uninitialized, and the auto-refresh timer stays active.
        cache->cancelKeyListing();
        Seams::releaseHeldJobs();
        QTRY_COMPARE_WITH_TIMEOUT(Seams::heldJobCount(), 0, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(300));
        QCOMPARE(done.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!cache->initialized());
        QVERIFY(Testing::KeyCacheIndexes(*cache).timerActive());
    }

    void noBackendGivesError124()
    {
        // With both back-ends disabled, no listing can start; the blocked keys() must still
        // return, and the cache counts as initialized with an empty key set.
        Seams::setBackendDisabled(GpgME::OpenPGP, true);
        Seams::setBackendDisabled(GpgME::CMS, true);
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        armWatchdog();

        // The wait ends also when the refresh fails.
        QVERIFY(cache->keys().empty());

        QVERIFY(!timedOut);
        QVERIFY(cache->initialized());
        QCOMPARE(done.count(), 1);
        // The done signal carries the whole encoded error value, not just the code; no
        // keysMayHaveChanged is emitted because nothing was listed.
        QCOMPARE(done.at(0).at(0).value<GpgME::KeyListResult>().error().encodedError(), 124u);
        QCOMPARE(changed.count(), 0);
    }

    void failedStartOfOneProtocolKeepsTheOther()
    {
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        // The OpenPGP job is started first.
        Seams::failNextJobStart(GpgME::Error::fromCode(GPG_ERR_INV_ENGINE));
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(fingerprints(cache->keys()), fixtureFingerprints(GpgME::CMS));
        QCOMPARE(fixtureFingerprints(GpgME::CMS).size(), 4);
        QCOMPARE(done.count(), 1);
        QCOMPARE(changed.count(), 1);
        // The refresh still reports the start error in its done signal, while keysMayHaveChanged
        // fires once for the CMS keys.
        QCOMPARE(done.at(0).at(0).value<GpgME::KeyListResult>().error().code(), unsigned(GPG_ERR_INV_ENGINE));
    }

    void remarksCauseASecondListing()
    {
        Test::LogCapture log({logCategory});
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        const int started = Seams::startedJobCount();
        // Enabling remarks on an uninitialized cache starts no job by itself; the first listing
        // starts when keys() is called.
        cache->enableRemarks(true);
        QCOMPARE(Seams::startedJobCount(), started);
        armWatchdog();

        const std::vector<GpgME::Key> &keys = cache->keys();
        QVERIFY(!timedOut);
        QCOMPARE(done.count(), 1);
        // The first listing fetched no signatures.
        const auto isOpenPGP = [](const GpgME::Key &key) { return key.protocol() == GpgME::OpenPGP; };
        auto pgp = std::find_if(keys.begin(), keys.end(), isOpenPGP);
        QVERIFY(pgp != keys.end());
        // The first listing is done without signatures; only the second one, started because
        // remarks are on, lists signatures and signature notations.
        QCOMPARE(pgp->keyListMode() & GpgME::Signatures, 0u);

        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 2, Vemo::Test::scaledMs(30000));
        QVERIFY(log.contains(QStringLiteral("Reloading keycache with remarks enabled")));
        // Two listings of two jobs each make four started jobs; the same keys reference is then
        // read again and is expected to show the relisted keys.
        QCOMPARE(Seams::startedJobCount() - started, 4);
        pgp = std::find_if(keys.begin(), keys.end(), isOpenPGP);
        QVERIFY(pgp != keys.end());
        QCOMPARE(pgp->keyListMode() & (GpgME::Signatures | GpgME::SignatureNotations),
            unsigned(GpgME::Signatures | GpgME::SignatureNotations));

        // Switching it on again starts nothing; off and on again on an idle cache relists.
        cache->enableRemarks(true);
        QTest::qWait(Vemo::Test::scaledMs(100));
        QCOMPARE(Seams::startedJobCount() - started, 4);
        // Turning remarks off and back on, with no refresh running, starts one more listing: two
        // jobs and a third done signal.
        cache->enableRemarks(false);
        cache->enableRemarks(true);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 3, Vemo::Test::scaledMs(30000));
        QCOMPARE(Seams::startedJobCount() - started, 6);
    }

    void suspensionIsSharedAndRestoresTheInterval()
    {
        const Testing::KeyCacheIndexes idx(*cache);
        cache->setRefreshInterval(3);
        const int started = Seams::startedJobCount();

        // Every request for a suspension returns the same shared object, and the interval stays 0
        // with the timer stopped until the last holder lets it go.
        auto first = KeyCache::suspendAutoRefresh();
        auto second = KeyCache::suspendAutoRefresh();
        QCOMPARE(first.get(), second.get());
        QCOMPARE(cache->refreshInterval(), 0);
        QVERIFY(!idx.timerActive());

        first.reset();
        QCOMPARE(cache->refreshInterval(), 0);
        QVERIFY(!idx.timerActive());

        second.reset();
        QCOMPARE(cache->refreshInterval(), 3);
        QVERIFY(idx.timerActive());
        // The restored interval of 3 comes back as a timer of 3 × 3,600,000 ms, so the interval
        // counts hours; lifting the suspension starts no refresh.
        QCOMPARE(idx.timerInterval(), 3 * 3600000);
        QTest::qWait(Vemo::Test::scaledMs(50));
        QVERIFY(!idx.refreshRunning());
        QCOMPARE(Seams::startedJobCount(), started);
    }

    void suspensionWithoutACacheHolder()
    {
        cache.reset();
        auto suspension = KeyCache::suspendAutoRefresh();
        // The cache it made went with its construction; a new one is not suspended.
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
        // A cache created after the suspension has the interval 1 and an active timer; releasing
        // the older suspension leaves both unchanged.
        QCOMPARE(cache->refreshInterval(), 1);
        suspension.reset();
        QCOMPARE(cache->refreshInterval(), 1);
        QVERIFY(Testing::KeyCacheIndexes(*cache).timerActive());
    }
};

QTEST_GUILESS_MAIN(KeyCacheRefreshTest)
#include "tst_keycacherefresh.moc"
