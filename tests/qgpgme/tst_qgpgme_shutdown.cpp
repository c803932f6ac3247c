// Jobs still running when the application quits are stopped, answered and deleted, so that no
// worker outlives the application.

#include "support/timefactor.h"

#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace QGpgME;

class ShutdownTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aboutToQuitStopsJobs()
    {
        Testing::setHoldJobs(true);
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        QVERIFY(job);
        QPointer<ListAllKeysJob> guard(job);
        int results = 0;
        int dones = 0;
        bool canceled = false;
        connect(job, &ListAllKeysJob::result, this, [&](const GpgME::KeyListResult &result) {
            ++results;
            canceled = result.error().isCanceled();
        });
        connect(job, &Job::done, this, [&] { ++dones; });
        QVERIFY(!job->start());
        QTRY_COMPARE_WITH_TIMEOUT(Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));

        // The application's own loop ends: aboutToQuit comes while the job is held.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        QCOMPARE(Testing::heldJobCount(), 0);
        QCOMPARE(results, 1);
        QVERIFY(canceled);
        QCOMPARE(dones, 1);
        QVERIFY(guard.isNull());
    }

    void exitWithRunningJob()
    {
        // No aboutToQuit here (QtTest quits without it): the application's destruction stops the
        // job; the sanitizer run checks that nothing leaks or runs on.
        Testing::setHoldJobs(true);
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        QVERIFY(!job->start());
        QTRY_COMPARE_WITH_TIMEOUT(Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));
    }
};

QTEST_GUILESS_MAIN(ShutdownTest)
#include "tst_qgpgme_shutdown.moc"
