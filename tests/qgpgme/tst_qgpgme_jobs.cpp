// The layer's back-ends and jobs against the real engine with a copy of the fixture home.

#include <Vemo/qgpgme/job.h>
#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/qgpgme/quickjob.h>

#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gpgme++/context.h>

#include <gpg-error.h>
#include <gpgme.h>

#include <cstring>

using namespace QGpgME;

Q_DECLARE_METATYPE(GpgME::Protocol)

namespace {

const Protocol *backend(GpgME::Protocol protocol)
{
    return protocol == GpgME::OpenPGP ? openpgp() : smime();
}

QByteArrayList fingerprintsOf(GpgME::Protocol protocol, bool secretOnly)
{
    static const QStringList ownRoles {
        QStringLiteral("own-ed25519"), QStringLiteral("own-rsa"), QStringLiteral("x509-own")};
    QByteArrayList out;
    for (const Vemo::Test::FixtureRole &role : Vemo::Test::fixtureRoles()) {
        if (role.protocol == protocol && (!secretOnly || ownRoles.contains(role.role))) {
            out.append(role.fingerprint.toUpper());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

QByteArrayList fingerprintsOf(const std::vector<GpgME::Key> &keys)
{
    QByteArrayList out;
    for (const GpgME::Key &key : keys) {
        out.append(QByteArray(key.primaryFingerprint()).toUpper());
    }
    return out;
}

// Collects what a job emits, checking that every signal arrives in the thread that made the job.
struct Recorder
{
    int results = 0;
    int dones = 0;
    int nextKeys = 0;
    bool wrongThread = false;
    bool nextKeyAfterResult = false;
    GpgME::Error error;
    std::vector<GpgME::Key> keys;
    std::vector<std::pair<int, int>> progress;

    void checkThread()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            wrongThread = true;
        }
    }
    void watch(Job *job)
    {
        QObject::connect(job, &Job::done, job, [this] {
            checkThread();
            ++dones;
        });
        QObject::connect(job, &Job::jobProgress, job, [this](int current, int total) {
            checkThread();
            progress.emplace_back(current, total);
        });
    }
    void watch(ListAllKeysJob *job)
    {
        watch(static_cast<Job *>(job));
        QObject::connect(job, &ListAllKeysJob::result, job,
            [this](const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &k) {
                checkThread();
                ++results;
                error = result.error();
                keys = k;
            });
    }
    void watch(KeyListJob *job)
    {
        watch(static_cast<Job *>(job));
        QObject::connect(job, &KeyListJob::nextKey, job, [this](const GpgME::Key &) {
            checkThread();
            ++nextKeys;
            if (results > 0) {
                nextKeyAfterResult = true;
            }
        });
        QObject::connect(job, &KeyListJob::result, job,
            [this](const GpgME::KeyListResult &result, const std::vector<GpgME::Key> &k) {
                checkThread();
                ++results;
                error = result.error();
                keys = k;
            });
    }
    bool waitDone(int timeout = 60000)
    {
        return QTest::qWaitFor([this] { return dones > 0; }, Vemo::Test::scaledMs(timeout));
    }
};

// Lets queued signals and deferred deletions run.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(Vemo::Test::scaledMs(50));
}

} // namespace

class JobsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("GNUPGHOME"));
        QVERIFY(openpgp());
        QVERIFY(smime());
        QVERIFY(!fingerprintsOf(GpgME::OpenPGP, false).isEmpty());
        QVERIFY(!fingerprintsOf(GpgME::CMS, false).isEmpty());
    }

    void cleanup()
    {
        Testing::resetAll();
        settle();
    }

    void listAllKeys_data()
    {
        QTest::addColumn<GpgME::Protocol>("protocol");
        QTest::newRow("OpenPGP") << GpgME::OpenPGP;
        QTest::newRow("CMS") << GpgME::CMS;
    }

    void listAllKeys()
    {
        QFETCH(GpgME::Protocol, protocol);
        ListAllKeysJob *job = backend(protocol)->listAllKeysJob(false, true);
        QVERIFY(job);
        QVERIFY(Job::context(job)); // before start
        QPointer<ListAllKeysJob> guard(job);
        Recorder rec;
        rec.watch(job);
        job->setOptions(ListAllKeysJob::DisableAutomaticTrustDatabaseCheck);

        QCOMPARE(job->start(true).code(), 0);
        QVERIFY(rec.waitDone());
        settle();
        QCOMPARE(rec.results, 1);
        QCOMPARE(rec.dones, 1);
        QVERIFY(!rec.wrongThread);
        QCOMPARE(rec.error.code(), 0);
        QVERIFY(guard.isNull()); // deleted after done()

        // Every key of the home, in ascending fingerprint order.
        QCOMPARE(fingerprintsOf(rec.keys), fingerprintsOf(protocol, false));
        const QByteArrayList secret = fingerprintsOf(protocol, true);
        for (const GpgME::Key &key : rec.keys) {
            const QByteArray fpr(key.primaryFingerprint());
            QVERIFY2(key.subkey(0).keyGrip() && std::strlen(key.subkey(0).keyGrip()) == 40, fpr.constData());
            QVERIFY2(key.hasSecret() == secret.contains(fpr.toUpper()), fpr.constData());
            QCOMPARE(bool(key.keyListMode() & GpgME::Validate), true);
        }
    }

    void listAllKeysConnectedByName()
    {
        // The key cache connects the result by its normalised signature.
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        QVERIFY(job);
        QSignalSpy spy(job, SIGNAL(result(GpgME::KeyListResult, std::vector<GpgME::Key>)));
        QVERIFY(spy.isValid());
        QSignalSpy done(job, SIGNAL(done()));
        QVERIFY(done.isValid());
        QVERIFY(!job->start());
        QVERIFY(done.wait(Vemo::Test::scaledMs(60000)));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(1).value<std::vector<GpgME::Key>>().size(),
            size_t(fingerprintsOf(GpgME::OpenPGP, false).size()));
    }

    void listAllKeysKeepsModesOfContext()
    {
        // Signatures and notations added through the context before start reach the engine.
        ListAllKeysJob *job = openpgp()->listAllKeysJob(false, true);
        Job::context(job)->addKeyListMode(GpgME::Signatures | GpgME::SignatureNotations);
        Recorder rec;
        rec.watch(job);
        QVERIFY(!job->start());
        QVERIFY(rec.waitDone());
        const QByteArray full = Vemo::Test::fingerprint(QStringLiteral("full")).toUpper();
        bool found = false;
        for (const GpgME::Key &key : rec.keys) {
            if (QByteArray(key.primaryFingerprint()).toUpper() == full) {
                found = true;
                QVERIFY(key.keyListMode() & GpgME::Signatures);
                QVERIFY(key.userID(0).numSignatures() >= 2); // self-signature and the certification
            }
        }
        QVERIFY(found);
    }

    void keyListPatterns_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("secretOnly");
        QTest::addColumn<QByteArrayList>("expected");

        const auto fpr = [](const char *role) { return Vemo::Test::fingerprint(QLatin1String(role)).toUpper(); };
        QByteArrayList two {fpr("other-1"), fpr("other-2")};
        std::sort(two.begin(), two.end());
        QTest::newRow("fingerprint and address")
            << QStringList {QString::fromLatin1(fpr("other-1")), QStringLiteral("carol@example.net")} << false << two;
        QTest::newRow("secret keys only") << QStringList() << true << fingerprintsOf(GpgME::OpenPGP, true);
        QTest::newRow("no match") << QStringList {QStringLiteral("nobody@nowhere.invalid")} << false
                                  << QByteArrayList();
        QTest::newRow("all keys") << QStringList() << false << fingerprintsOf(GpgME::OpenPGP, false);
    }

    void keyListPatterns()
    {
        QFETCH(QStringList, patterns);
        QFETCH(bool, secretOnly);
        QFETCH(QByteArrayList, expected);

        KeyListJob *job = openpgp()->keyListJob(false, false, true);
        QVERIFY(job);
        Recorder rec;
        rec.watch(job);
        QVERIFY(!job->start(patterns, secretOnly));
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.results, 1);
        QCOMPARE(rec.dones, 1);
        QVERIFY(!rec.wrongThread);
        QVERIFY(!rec.nextKeyAfterResult);
        QCOMPARE(size_t(rec.nextKeys), rec.keys.size());
        QByteArrayList got = fingerprintsOf(rec.keys);
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
    }

    void cancelHeldJob()
    {
        Testing::setHoldJobs(true);
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        Recorder rec;
        rec.watch(job);
        QVERIFY(!job->start());
        QTRY_COMPARE_WITH_TIMEOUT(Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));
        QTest::qWait(Vemo::Test::scaledMs(100));
        QCOMPARE(rec.results, 0); // held: nothing answered yet
        job->slotCancel();
        QVERIFY(rec.waitDone());
        settle();
        QCOMPARE(rec.results, 1);
        QCOMPARE(rec.dones, 1);
        QVERIFY(rec.error.isCanceled());
        QVERIFY(rec.keys.empty());
        QCOMPARE(Testing::heldJobCount(), 0);
    }

    void releaseHeldJobs()
    {
        // Two requests held at once, both answered after one release.
        Testing::setHoldJobs(true);
        const int startedBefore = Testing::startedJobCount();
        ListAllKeysJob *a = openpgp()->listAllKeysJob();
        ListAllKeysJob *b = smime()->listAllKeysJob();
        Recorder ra;
        Recorder rb;
        ra.watch(a);
        rb.watch(b);
        QVERIFY(!a->start());
        QVERIFY(!b->start());
        QCOMPARE(Testing::startedJobCount(), startedBefore + 2);
        QTRY_COMPARE_WITH_TIMEOUT(Testing::heldJobCount(), 2, Vemo::Test::scaledMs(30000));
        Testing::setHoldJobs(false);
        Testing::releaseHeldJobs();
        QVERIFY(ra.waitDone());
        QVERIFY(rb.waitDone());
        QCOMPARE(ra.error.code(), 0);
        QCOMPARE(fingerprintsOf(ra.keys), fingerprintsOf(GpgME::OpenPGP, false));
        QCOMPARE(fingerprintsOf(rb.keys), fingerprintsOf(GpgME::CMS, false));
    }

    void cancelRunningListing()
    {
        // A cancel that comes while the engine works still ends with the cancel error.
        KeyListJob *job = smime()->keyListJob(false, false, true);
        Recorder rec;
        rec.watch(job);
        QVERIFY(!job->start({}));
        job->slotCancel();
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.results, 1);
        QCOMPARE(rec.dones, 1);
        QVERIFY(rec.error.isCanceled());
    }

    void deleteRunningJob()
    {
        // Destroying a job whose worker runs stops the worker; nothing is emitted afterwards.
        Testing::setHoldJobs(true);
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        Recorder rec;
        rec.watch(job);
        QVERIFY(!job->start());
        QTRY_COMPARE_WITH_TIMEOUT(Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));
        delete job;
        QCOMPARE(Testing::heldJobCount(), 0);
        settle();
        QCOMPARE(rec.results, 0);
        QCOMPARE(rec.dones, 0);
    }

    void failedStart()
    {
        // A listing job answers a failed start synchronously and with done() only.
        Testing::failNextJobStart();
        ListAllKeysJob *job = openpgp()->listAllKeysJob();
        QPointer<ListAllKeysJob> guard(job);
        Recorder rec;
        rec.watch(job);
        const GpgME::Error error = job->start();
        QCOMPARE(error.code(), GPG_ERR_INV_ENGINE);
        QCOMPARE(rec.dones, 0); // not inside start
        QVERIFY(rec.waitDone());
        settle();
        QCOMPARE(rec.dones, 1);
        QCOMPARE(rec.results, 0);
        QVERIFY(guard.isNull());

        // The seam applies once.
        ListAllKeysJob *next = openpgp()->listAllKeysJob();
        Recorder rn;
        rn.watch(next);
        QVERIFY(!next->start());
        QVERIFY(rn.waitDone());
        QCOMPARE(rn.results, 1);

        // A second start of the same job is refused.
        KeyListJob *twice = openpgp()->keyListJob();
        Recorder rt;
        rt.watch(twice);
        QVERIFY(!twice->start({}));
        QCOMPARE(twice->start({}).code(), GPG_ERR_INV_STATE);
        QVERIFY(rt.waitDone());
        settle();
        QCOMPARE(rt.dones, 1);
        QCOMPARE(rt.results, 1);
    }

    void quickJobAnswersFailedStart_data()
    {
        QTest::addColumn<bool>("seam");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QDateTime>("expires");
        QTest::addColumn<int>("code");
        QTest::newRow("engine start failure")
            << true << QStringLiteral("a@example.org") << QDateTime() << int(GPG_ERR_INV_ENGINE);
        QTest::newRow("expiry in the past") << false << QStringLiteral("a@example.org")
                                            << QDateTime::currentDateTimeUtc().addDays(-1) << int(GPG_ERR_INV_VALUE);
        QTest::newRow("empty user ID") << false << QStringLiteral("  ") << QDateTime() << int(GPG_ERR_INV_USER_ID);
    }

    void quickJobAnswersFailedStart()
    {
        // The approval dialog ignores the start error and waits for result().
        QFETCH(bool, seam);
        QFETCH(QString, uid);
        QFETCH(QDateTime, expires);
        QFETCH(int, code);
        if (seam) {
            Testing::failNextJobStart();
        }
        QuickJob *job = openpgp()->quickJob();
        QVERIFY(job);
        QSignalSpy result(job, &QuickJob::result);
        QSignalSpy done(job, &Job::done);
        // Read in the result handler, as the approval dialog does: never a success without a key.
        GpgME::KeyGenerationResult contextResult;
        connect(job, &QuickJob::result, this, [&] { contextResult = Job::context(job)->keyGenerationResult(); });
        QCOMPARE(int(job->startCreate(uid, {}, expires).code()), code);
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(result.size(), 1);
        QCOMPARE(int(result.at(0).at(0).value<GpgME::Error>().code()), code);
        QCOMPARE(done.size(), 1);
        QVERIFY(contextResult.error());
        QVERIFY(!contextResult.fingerprint());
    }

    void disabledBackend()
    {
        Testing::setBackendDisabled(GpgME::OpenPGP, true);
        QVERIFY(!openpgp());
        QVERIFY(smime());
        Testing::setBackendDisabled(GpgME::OpenPGP, false);
        QVERIFY(openpgp());
        QVERIFY(!smime()->quickJob()); // quick key creation is OpenPGP only
    }

    void keyGenerationWithoutPassphrase()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        KeyGenerationJob *job = openpgp()->keyGenerationJob();
        QVERIFY(job);
        QVERIFY(Job::context(job));
        Recorder rec;
        rec.watch(job);
        GpgME::KeyGenerationResult generated;
        GpgME::Error auditError;
        connect(job, &KeyGenerationJob::result, this,
            [&](const GpgME::KeyGenerationResult &r, const QByteArray &, const QString &, const GpgME::Error &e) {
                rec.checkThread();
                ++rec.results;
                generated = r;
                auditError = e;
            });
        const QString params
            = QStringLiteral("<GnupgKeyParms format=\"internal\">\n"
                             "Key-Type: RSA\nKey-Length: 2048\nKey-Usage: sign\n"
                             "Name-Real: Gen Erated\nName-Comment: marker-7731\nName-Email: gen@example.org\n"
                             "Expire-Date: 0\n%no-protection\n</GnupgKeyParms>\n");
        QVERIFY(!job->start(params));
        QVERIFY(rec.waitDone(120000));
        QCOMPARE(rec.results, 1);
        QCOMPARE(rec.dones, 1);
        QVERIFY(!rec.wrongThread);
        QVERIFY2(!generated.error(), generated.error().asString());
        QVERIFY(generated.fingerprint());
        QCOMPARE(auditError.code(), GPG_ERR_NOT_IMPLEMENTED); // gpg keeps no audit log
        // RSA prime generation reports progress, queued like every other signal.
        QVERIFY(!rec.progress.empty());
        // The parameter block never reaches a log line.
        QVERIFY(!capture.contains(QStringLiteral("marker-7731")));
        QVERIFY(!capture.contains(QStringLiteral("no-protection")));

        // The new key is there, with its secret part.
        KeyListJob *list = openpgp()->keyListJob();
        Recorder rl;
        rl.watch(list);
        QVERIFY(!list->start({QString::fromLatin1(generated.fingerprint())}, true));
        QVERIFY(rl.waitDone());
        QCOMPARE(rl.keys.size(), size_t(1));
        QCOMPARE(QString::fromUtf8(rl.keys.front().userID(0).email()), QStringLiteral("gen@example.org"));
    }

    void certificateRequest()
    {
        // gpgsm writes a request for an existing key into the job's data.
        const GpgME::Key own = Vemo::Test::fixtureKey(QStringLiteral("x509-own"));
        QVERIFY(!own.isNull() && own.subkey(0).keyGrip());
        KeyGenerationJob *job = smime()->keyGenerationJob();
        QByteArray request;
        GpgME::Error error = GpgME::Error::fromCode(GPG_ERR_GENERAL);
        GpgME::Error auditError;
        connect(job, &KeyGenerationJob::result, this,
            [&](const GpgME::KeyGenerationResult &r, const QByteArray &pubkeyData, const QString &,
                const GpgME::Error &e) {
                error = r.error();
                request = pubkeyData;
                auditError = e;
            });
        QSignalSpy done(job, &Job::done);
        QVERIFY(!job->start(QStringLiteral("<GnupgKeyParms format=\"internal\">\nKey-Type: RSA\nKey-Grip: %1\n"
                                           "Key-Usage: sign\nName-DN: CN=Request Test,O=Vemo Test\n</GnupgKeyParms>\n")
                .arg(QLatin1String(own.subkey(0).keyGrip()))));
        QVERIFY(done.wait(Vemo::Test::scaledMs(60000)));
        QVERIFY2(!error, error.asString());
        QVERIFY(request.size() > 100);
        QCOMPARE(auditError.code(), GPG_ERR_NO_DATA);
    }

    void quickCreate_data()
    {
        QTest::addColumn<QByteArray>("algo");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("algorithmName");
        QTest::addColumn<int>("expectedDays");
        QTest::newRow("ed25519 for 30 days") << QByteArray("ed25519") << 30 << QStringLiteral("EdDSA") << 30;
        // No algorithm and no date: the engine's defaults, which in GnuPG 2.2 expire after two years.
        QTest::newRow("engine defaults") << QByteArray() << 0 << QStringLiteral("RSA") << 730;
    }

    void quickCreate()
    {
        QFETCH(QByteArray, algo);
        QFETCH(int, days);
        QFETCH(QString, algorithmName);
        QFETCH(int, expectedDays);

        QuickJob *job = openpgp()->quickJob();
        QVERIFY(job);
        QByteArray fingerprint;
        GpgME::Error error = GpgME::Error::fromCode(GPG_ERR_GENERAL);
        int dones = 0;
        // The result handler reads the context, as the approval dialog does.
        connect(job, &QuickJob::result, this, [&](const GpgME::Error &e) {
            error = e;
            fingerprint = Job::context(job)->keyGenerationResult().fingerprint();
        });
        connect(job, &Job::done, this, [&] { ++dones; });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString uid
            = QStringLiteral("Quick %1 <quick@example.org>").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(
            !job->startCreate(uid, algo, days ? now.addDays(days) : QDateTime(), GpgME::Key(), GPGME_CREATE_NOPASSWD));
        QVERIFY(QTest::qWaitFor([&] { return dones > 0; }, Vemo::Test::scaledMs(120000)));
        QVERIFY2(!error, error.asString());
        QCOMPARE(fingerprint.size(), 40);

        KeyListJob *list = openpgp()->keyListJob();
        Recorder rec;
        rec.watch(list);
        QVERIFY(!list->start({QString::fromLatin1(fingerprint)}, true));
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.keys.size(), size_t(1));
        const GpgME::Subkey primary = rec.keys.front().subkey(0);
        QCOMPARE(QString::fromLatin1(primary.publicKeyAlgorithmAsString()), algorithmName);
        QVERIFY(!primary.neverExpires());
        const qint64 lifetime = qint64(primary.expirationTime()) - now.toSecsSinceEpoch();
        QVERIFY2(qAbs(lifetime - qint64(expectedDays) * 86400) < 86400, qPrintable(QString::number(lifetime)));
    }

    void auditLog_data()
    {
        QTest::addColumn<GpgME::Protocol>("protocol");
        QTest::addColumn<int>("code");
        // gpgsm keeps logs for message operations only: a listing has none to give.
        QTest::newRow("CMS listing: no log") << GpgME::CMS << int(GPG_ERR_NO_DATA);
        QTest::newRow("OpenPGP: none") << GpgME::OpenPGP << int(GPG_ERR_NOT_IMPLEMENTED);
    }

    void auditLog()
    {
        QFETCH(GpgME::Protocol, protocol);
        QFETCH(int, code);
        KeyListJob *job = backend(protocol)->keyListJob(false, false, true);
        QString html;
        GpgME::Error error = GpgME::Error::fromCode(GPG_ERR_GENERAL);
        connect(job, &KeyListJob::result, this,
            [&](const GpgME::KeyListResult &, const std::vector<GpgME::Key> &, const QString &h,
                const GpgME::Error &e) {
                html = h;
                error = e;
                // The job's own accessors agree with the signal.
                QCOMPARE(job->auditLogAsHtml(), h);
                QCOMPARE(job->auditLogError().code(), e.code());
            });
        QSignalSpy done(job, &Job::done);
        QVERIFY(!job->start({}));
        QVERIFY(done.wait(Vemo::Test::scaledMs(60000)));
        QCOMPARE(int(error.code()), code);
        QVERIFY(html.isEmpty());

        Job plain;
        QVERIFY(!Job::context(&plain));
        QCOMPARE(plain.auditLogError().code(), GPG_ERR_NOT_IMPLEMENTED);
        QVERIFY(!Job::context(nullptr));
    }
};

QTEST_GUILESS_MAIN(JobsTest)
#include "tst_qgpgme_jobs.moc"
