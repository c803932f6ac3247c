/*
 * Tests DefaultKeyGenerationJob against a fake OpenPGP backend whose key generation job records
 * the parameter block instead of generating a key. init installs FakeBackend as the OpenPGP
 * backend; the job under test gets a CapturingJob from it and hands it the block, which start
 * stores in a static string that blockLines splits into lines. When answer is set, the capturing
 * job emits result and done on a later event loop turn and then deletes itself, and the slots
 * check that the outer job forwards these signals, its audit log and cancel requests. The static
 * members outlive each job, so init resets them before every row.
 */
#include <Vemo/engine/defaultkeygenerationjob.h>

#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/timefactor.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gpgme++/context.h>

#include <gpg-error.h>

using namespace Vemo;

namespace {

// Records the parameter block instead of asking the engine, then answers like a real job.
class CapturingJob : public QGpgME::KeyGenerationJob
{
    Q_OBJECT
public:
    CapturingJob() : QGpgME::KeyGenerationJob(nullptr) { }

    // Returns no error at once; the single-shot timer delivers result and done only after start
    // has returned, and deleteLater removes the job after that.
    GpgME::Error start(const QString &parameters) override
    {
        ++starts;
        captured = parameters;
        if (answer) {
            QTimer::singleShot(0, this, [this] {
                Q_EMIT result(
                    GpgME::KeyGenerationResult(), QByteArray("pub"), QStringLiteral("<p>log</p>"), GpgME::Error());
                Q_EMIT done();
                deleteLater();
            });
        }
        return GpgME::Error();
    }

    QString auditLogAsHtml() const override { return QStringLiteral("<p>log</p>"); }
    // A non-default error, so the tests can tell that the outer job forwards the inner job's audit
    // log error.
    GpgME::Error auditLogError() const override { return GpgME::Error::fromCode(GPG_ERR_NO_DATA); }
    // Cancelling only counts the call; the job carries on.
    void slotCancel() override { ++cancels; }

    // Static, so the slots can read them without a pointer to the job, even after it has deleted
    // itself.
    static inline int starts = 0;
    static inline QString captured;
    static inline bool answer = true;
    int cancels = 0;
};

class FakeBackend : public QGpgME::Protocol
{
public:
    QString name() const override { return QStringLiteral("OpenPGP"); }
    QGpgME::ListAllKeysJob *listAllKeysJob(bool, bool) const override { return nullptr; }
    QGpgME::KeyListJob *keyListJob(bool, bool, bool) const override { return nullptr; }
    QGpgME::KeyGenerationJob *keyGenerationJob() const override
    {
        // Lets noJob make the backend hand out no job at all.
        if (!makeJobs) {
            return nullptr;
        }
        lastJob = new CapturingJob;
        return lastJob;
    }
    QGpgME::QuickJob *quickJob() const override { return nullptr; }

    bool makeJobs = true;
    // Mutable, because the factory that sets it is const; QPointer turns null once the job deletes
    // itself.
    mutable QPointer<CapturingJob> lastJob;
};

// The block has no trailing line break; otherwise the split would end in an empty element and the
// 11-line comparisons would fail.
QStringList blockLines()
{
    return CapturingJob::captured.split(u'\n');
}

} // namespace

class DefaultKeyGenerationJobTest : public QObject
{
    Q_OBJECT

    FakeBackend m_backend;

private Q_SLOTS:
    void init()
    {
        m_backend.makeJobs = true;
        CapturingJob::starts = 0;
        CapturingJob::captured.clear();
        CapturingJob::answer = true;
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, &m_backend);
    }

    void cleanup()
    {
        // Runs pending deleteLater requests before the backend override is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QGpgME::Testing::resetAll();
    }

    void block()
    {
        // Made with new, because the job deletes itself after it finishes.
        auto *job = new DefaultKeyGenerationJob;
        QCOMPARE(job->start(QStringLiteral("new@example.org"), QStringLiteral("New Person")), GpgME::Error());
        // With no passphrase set, the block asks for one; the primary key signs and the subkey
        // encrypts, both RSA 2048.
        const QStringList expected = {
            QStringLiteral("<GnupgKeyParms format=\"internal\">"),
            QStringLiteral("key-type:      RSA"),
            QStringLiteral("key-length:    2048"),
            QStringLiteral("key-usage:     sign"),
            QStringLiteral("subkey-type:   RSA"),
            QStringLiteral("subkey-length: 2048"),
            QStringLiteral("subkey-usage:  encrypt"),
            QStringLiteral("%ask-passphrase"),
            QStringLiteral("name-email:    new@example.org"),
            QStringLiteral("name-real:     New Person"),
            QStringLiteral("</GnupgKeyParms>"),
        };
        QCOMPARE(blockLines(), expected);
    }

    void passphraseLine_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QString>("line");
        // Never calling setPassphrase gives %ask-passphrase, while setting a null or empty one
        // gives %no-protection.
        QTest::newRow("never set") << false << QString() << QStringLiteral("%ask-passphrase");
        QTest::newRow("null") << true << QString() << QStringLiteral("%no-protection");
        QTest::newRow("empty") << true << QStringLiteral("") << QStringLiteral("%no-protection");
        QTest::newRow("given") << true << QStringLiteral("s3cr et") << QStringLiteral("passphrase: s3cr et");
        // Percent sequences in the passphrase, as in the address and the name below, appear in the
        // block unchanged.
        QTest::newRow("placeholders stay") << true << QStringLiteral("%2%3") << QStringLiteral("passphrase: %2%3");
        // The engine trims only ASCII blanks and tabs: other spaces are part of the passphrase.
        QTest::newRow("no-break and em space at the ends")
            << true << QStringLiteral("\u00A0secret\u2003") << QStringLiteral("passphrase: \u00A0secret\u2003");
        QTest::newRow("ideographic space at the start")
            << true << QStringLiteral("\u3000secret") << QStringLiteral("passphrase: \u3000secret");
    }

    void passphraseLine()
    {
        QFETCH(bool, set);
        QFETCH(QString, passphrase);
        QFETCH(QString, line);
        auto *job = new DefaultKeyGenerationJob;
        if (set) {
            job->setPassphrase(passphrase);
        }
        QCOMPARE(job->start(QStringLiteral("a%1@example.org"), QStringLiteral("%3 Name")), GpgME::Error());
        const QStringList lines = blockLines();
        // Each field, passphrase included, stays on one line, so the passphrase line is always at
        // index 7 of 11.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines[7], line);
        QCOMPARE(lines[8], QStringLiteral("name-email:    a%1@example.org"));
        QCOMPARE(lines[9], QStringLiteral("name-real:     %3 Name"));
    }

    // Nothing is started for these: the values would add lines to the block, or the engine would
    // trim the passphrase and protect the key with another one than typed.
    void refused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("setPassphrase");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<int>("code");
        const QString email = QStringLiteral("a@example.org");
        const QString name = QStringLiteral("A");
        // A line feed or carriage return in any field gives GPG_ERR_INV_VALUE; blanks or tabs at
        // either end of the passphrase give GPG_ERR_INV_PASSPHRASE, as does a passphrase of blanks
        // only.
        QTest::newRow("line feed in the address")
            << QStringLiteral("a@example.org\n%no-protection") << name << false << QString() << int(GPG_ERR_INV_VALUE);
        QTest::newRow("carriage return in the name")
            << email << QStringLiteral("A\rname-email: b@example.org") << false << QString() << int(GPG_ERR_INV_VALUE);
        QTest::newRow("line feed in the passphrase")
            << email << name << true << QStringLiteral("x\n%no-protection") << int(GPG_ERR_INV_VALUE);
        QTest::newRow("leading blank in the passphrase")
            << email << name << true << QStringLiteral(" secret") << int(GPG_ERR_INV_PASSPHRASE);
        QTest::newRow("trailing tab in the passphrase")
            << email << name << true << QStringLiteral("secret\t") << int(GPG_ERR_INV_PASSPHRASE);
        QTest::newRow("passphrase of blanks only")
            << email << name << true << QStringLiteral("   ") << int(GPG_ERR_INV_PASSPHRASE);
    }

    void refused()
    {
        QFETCH(QString, email);
        QFETCH(QString, name);
        QFETCH(bool, setPassphrase);
        QFETCH(QString, passphrase);
        QFETCH(int, code);
        // On the stack, because a refused job never starts and so never deletes itself.
        DefaultKeyGenerationJob job;
        if (setPassphrase) {
            job.setPassphrase(passphrase);
        }
        QCOMPARE(job.start(email, name).code(), code);
        QCOMPARE(CapturingJob::starts, 0);
        QVERIFY(!m_backend.lastJob || m_backend.lastJob->starts == 0);
    }

    void noBackend()
    {
        // Removing the override and disabling the backend leaves no OpenPGP backend, so start
        // fails with GPG_ERR_NOT_SUPPORTED and emits no done, even after events are processed.
        QGpgME::Testing::setBackendOverride(GpgME::OpenPGP, nullptr);
        QGpgME::Testing::setBackendDisabled(GpgME::OpenPGP, true);
        DefaultKeyGenerationJob job;
        QSignalSpy done(&job, &QGpgME::Job::done);
        QCOMPARE(job.start(QStringLiteral("a@example.org"), QStringLiteral("A")).code(), int(GPG_ERR_NOT_SUPPORTED));
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 0);
        QCOMPARE(job.auditLogAsHtml(), QString());
    }

    void noJob()
    {
        // A backend that hands out no job also gives GPG_ERR_NOT_SUPPORTED, and a later cancel
        // with no inner job must be harmless.
        m_backend.makeJobs = false;
        DefaultKeyGenerationJob job;
        QCOMPARE(job.start(QStringLiteral("a@example.org"), QStringLiteral("A")).code(), int(GPG_ERR_NOT_SUPPORTED));
        job.slotCancel();
    }

    void beforeStart()
    {
        // Before start, the audit log is empty, its error is the default one, and cancel does
        // nothing.
        DefaultKeyGenerationJob job;
        QCOMPARE(job.auditLogAsHtml(), QString());
        QCOMPARE(job.auditLogError(), GpgME::Error());
        job.slotCancel();
    }

    void forwardsAndDeletesItself()
    {
        // QPointer shows when the job deletes itself.
        QPointer<DefaultKeyGenerationJob> job = new DefaultKeyGenerationJob;
        QSignalSpy result(job.data(), &DefaultKeyGenerationJob::result);
        bool aliveAtDone = false;
        // Records whether, at done time, the job is still alive and already forwards the inner
        // log, so deletion happens only after done.
        connect(job.data(), &QGpgME::Job::done, this,
            [&] { aliveAtDone = !job.isNull() && job->auditLogAsHtml() == QLatin1String("<p>log</p>"); });
        QCOMPARE(job->start(QStringLiteral("a@example.org"), QStringLiteral("A")), GpgME::Error());
        QPointer<CapturingJob> inner = m_backend.lastJob;
        QVERIFY(inner);
        // The inner job's audit log error is forwarded while the job is still running.
        QCOMPARE(job->auditLogError().code(), int(GPG_ERR_NO_DATA));
        job->slotCancel();
        QCOMPARE(inner->cancels, 1);

        // Arguments 1 and 2 of result are the inner job's "pub" and its HTML log, forwarded
        // unchanged.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, Vemo::Test::scaledMs(30000));
        QCOMPARE(result.first().at(1).toByteArray(), QByteArray("pub"));
        QCOMPARE(result.first().at(2).toString(), QStringLiteral("<p>log</p>"));
        QVERIFY(aliveAtDone);
        // Both the outer and the inner job are gone at the end.
        QTRY_VERIFY_WITH_TIMEOUT(job.isNull(), Vemo::Test::scaledMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(inner.isNull(), Vemo::Test::scaledMs(30000));
    }

    void keepsTheInnerJobAlive()
    {
        // The inner job never answers, so it stays pending until the outer job goes away.
        CapturingJob::answer = false;
        auto *job = new DefaultKeyGenerationJob;
        QCOMPARE(job->start(QStringLiteral("a@example.org"), QStringLiteral("A")), GpgME::Error());
        QPointer<CapturingJob> inner = m_backend.lastJob;
        // A deleteLater on the inner job does not remove it while the outer job holds it; it is
        // gone only once the outer job is deleted and deferred deletes have run.
        inner->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(inner);
        QCOMPARE(job->auditLogAsHtml(), QStringLiteral("<p>log</p>"));
        delete job;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(inner.isNull());
    }
};

QTEST_GUILESS_MAIN(DefaultKeyGenerationJobTest)
#include "tst_defaultkeygenerationjob.moc"
