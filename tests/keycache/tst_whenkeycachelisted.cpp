// "Do this once the key cache has listed": at once on a listed cache; else the cache is held and
// listed, and the call comes with keyListingDone, once, never to a destroyed context nor after
// the call was dropped. No engine: the back-ends are off, so every listing ends at once in an
// error, as a listing that cannot start does.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>

#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/cachedkeys.h"
#include "support/timefactor.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Vemo;
namespace Seams = QGpgME::Testing;

class WhenKeyCacheListedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        Seams::setBackendDisabled(GpgME::OpenPGP, true);
        Seams::setBackendDisabled(GpgME::CMS, true);
    }

    void cleanup()
    {
        Seams::resetAll();
        // A cache let go at a listing's end goes in the next turn of the event loop; every case
        // starts with a new one.
        QCoreApplication::sendPostedEvents();
    }

    void listedCacheRunsAtOnce()
    {
        std::shared_ptr<KeyCache> cache = Test::fillKeyCache();
        QObject context;
        WhenKeyCacheListed listed;
        int calls = 0;
        listed.run(&context, [&calls] { ++calls; });
        QCOMPARE(calls, 1);
        QVERIFY(!listed.isPending());
        Test::emptyKeyCache(cache);
    }

    // Nobody else holds the cache: the call holds it, and lets go of it once it has run.
    void unlistedCacheIsHeldAndListed()
    {
        QObject context;
        WhenKeyCacheListed listed;
        int calls = 0;
        bool listedWhenCalled = false;
        std::weak_ptr<KeyCache> cache;
        listed.run(&context, [&] {
            ++calls;
            listedWhenCalled = KeyCache::instance()->initialized();
        });
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache.expired());
        QCOMPARE(calls, 0);
        QVERIFY(listed.isPending());

        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, Vemo::Test::scaledMs(30000));
        QVERIFY(listedWhenCalled);
        QVERIFY(!listed.isPending());
        QTRY_VERIFY_WITH_TIMEOUT(cache.expired(), Vemo::Test::scaledMs(30000));
    }

    // A call dropped while it waits never comes; one listing ends whatever is pending at once.
    void droppedCallsNeverCome_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("firstCalls");
        QTest::addColumn<int>("secondCalls");
        QTest::newRow("context destroyed") << QStringLiteral("context") << 0 << 0;
        QTest::newRow("cancelled") << QStringLiteral("cancel") << 0 << 0;
        QTest::newRow("helper destroyed") << QStringLiteral("helper") << 0 << 0;
        QTest::newRow("run again") << QStringLiteral("again") << 0 << 1;
        QTest::newRow("kept") << QString() << 1 << 0;
    }

    void droppedCallsNeverCome()
    {
        QFETCH(QString, how);
        QFETCH(int, firstCalls);
        QFETCH(int, secondCalls);
        std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
        auto context = std::make_unique<QObject>();
        auto listed = std::make_unique<WhenKeyCacheListed>();
        int first = 0;
        int second = 0;
        listed->run(context.get(), [&first] { ++first; });
        if (how == QLatin1String("context")) {
            context.reset();
            QVERIFY(!listed->isPending());
        } else if (how == QLatin1String("cancel")) {
            listed->cancel();
        } else if (how == QLatin1String("helper")) {
            listed.reset();
        } else if (how == QLatin1String("again")) {
            listed->run(context.get(), [&second] { ++second; });
        }
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(first, firstCalls);
        QCOMPARE(second, secondCalls);
        if (listed) {
            QVERIFY(!listed->isPending());
        }
        cache->setKeys({});
        QCOMPARE(first, firstCalls);
        QCOMPARE(second, secondCalls);
    }

    // A refresh that is cancelled ends without keyListingDone: the call waits for the next listing.
    void cancelledListingKeepsTheCallPending()
    {
        std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
        QObject context;
        WhenKeyCacheListed listed;
        int calls = 0;
        listed.run(&context, [&calls] { ++calls; });
        cache->cancelKeyListing();
        QTest::qWait(Vemo::Test::scaledMs(100));
        QCOMPARE(calls, 0);
        QVERIFY(listed.isPending());
        cache->setKeys({});
        QCOMPARE(calls, 1);
    }

    // The function may start the next wait, or destroy the helper that called it.
    void theCallMayRunAgainOrEndTheHelper()
    {
        std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
        QObject context;
        auto listed = std::make_unique<WhenKeyCacheListed>();
        int calls = 0;
        listed->run(&context, [&] {
            ++calls;
            // Listed by now: runs at once, inside this call.
            listed->run(&context, [&] {
                ++calls;
                listed.reset();
            });
        });
        cache->setKeys({});
        QCOMPARE(calls, 2);
        QVERIFY(!listed);
    }
};

QTEST_GUILESS_MAIN(WhenKeyCacheListedTest)
#include "tst_whenkeycachelisted.moc"
