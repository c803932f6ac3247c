/*
 * Exercises the library's process helpers: launching gpg-agent and dirmngr, restarting the agent,
 * turning gpgconf --show-versions into version strings and about-components, gpgv signature
 * checks, and decoding gpg output. A shell script, FakeGpgConf, takes gpgconf's place through a
 * testing hook, records each call in a file and answers as its flag files say. setClock injects
 * s_fakeNow, so the launch rate limit can be stepped in milliseconds without real waiting. init
 * resets the launch state before each test, and cleanup waits until launches and restarts have
 * ended, so no process outlives its test. The last two tests work against the real agent of the
 * test engine home.
 */
#include "support/fakecryptoconfig.h"
#include <Vemo/engine/assuan.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gnupg_p.h>
#include <Vemo/engine/processes.h>
#include <Vemo/engine/processes_p.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gpgme++/context.h>
#include <gpgme++/engineinfo.h>
#include <gpgme++/global.h>

#include <atomic>
#include <functional>

using Vemo::Test::LogCapture;
namespace PT = Vemo::Testing;

namespace {
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");

// The injected clock in milliseconds; it only moves through advanceClock, and it is atomic because
// a launch on the worker thread in otherThreadsStillLaunch may read it.
std::atomic<qint64> s_fakeNow {1'000'000'000};

void advanceClock(qint64 milliseconds)
{
    s_fakeNow += milliseconds;
}

// True only if the file opened and every byte was written; Truncate makes a rewrite of a flag file
// replace its old value.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// An unreadable or absent file gives an empty array, so calls() is empty before gpgconf has run.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Owner-only read, write and execute permissions are enough for QProcess to run the script.
bool writeScript(const QString &path, const QByteArray &body)
{
    return writeFile(path, body) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs f inside a running event loop of the calling thread, as a GUI application would.
void inEventLoop(const std::function<void()> &f)
{
    QEventLoop loop;
    // A zero timer fires only once exec() is running, so f sees a live event loop; the loop quits
    // when f returns, not when any process it started ends.
    QTimer::singleShot(0, &loop, [&]() {
        f();
        loop.quit();
    });
    loop.exec();
}

// A stand-in gpgconf: logs its arguments, one call per line, and answers as configured.
class FakeGpgConf
{
public:
    // The script reads its flag files on every run, so a setter called between launches changes
    // only the runs that follow.
    FakeGpgConf()
    {
        m_program = m_dir.filePath(QStringLiteral("gpgconf"));
        writeScript(m_program,
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "echo \"$*\" >> \"$d/calls\"\n"
            "[ -f \"$d/sleep\" ] && sleep \"$(cat \"$d/sleep\")\"\n"
            "[ -f \"$d/stdout\" ] && cat \"$d/stdout\"\n"
            "[ -f \"$d/warn\" ] && echo 'some warning' >&2\n"
            "[ -f \"$d/crash\" ] && kill -SEGV $$\n"
            "exit \"$(cat \"$d/exit\" 2>/dev/null || echo 0)\"\n");
        // The library uses this script until the destructor resets the program to the default.
        PT::setGpgConfProgram(m_program);
    }
    ~FakeGpgConf() { PT::setGpgConfProgram(std::nullopt); }

    QString program() const { return m_program; }
    void setExitCode(int code) { writeFile(m_dir.filePath(QStringLiteral("exit")), QByteArray::number(code)); }
    void setSleep(const QByteArray &seconds) { writeFile(m_dir.filePath(QStringLiteral("sleep")), seconds); }
    void setWarning() { writeFile(m_dir.filePath(QStringLiteral("warn")), "1"); }
    void setStdout(const QByteArray &out) { writeFile(m_dir.filePath(QStringLiteral("stdout")), out); }
    // Removing the file lets a later run in the same fixture exit normally again.
    void setCrash(bool crash)
    {
        if (crash) {
            writeFile(m_dir.filePath(QStringLiteral("crash")), "1");
        } else {
            QFile::remove(m_dir.filePath(QStringLiteral("crash")));
        }
    }
    // One entry per run, because "$*" joins the arguments with spaces, so a launch shows as the
    // single entry "--launch gpg-agent".
    QStringList calls() const
    {
        const QString text = QString::fromUtf8(readFile(m_dir.filePath(QStringLiteral("calls"))));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    // Lives under VEMO_TEST_TMP and is removed with the object.
    QTemporaryDir m_dir {qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/gpgconf-XXXXXX")};
    QString m_program;
};

// Launches with the calling thread's state, from inside its event loop, and waits for the end.
void launchAndWait(Vemo::LaunchGpgAgentOptions options = Vemo::SkipRunningCheck)
{
    // launchGpgAgent returns at once; the QTRY loop processes events while polling, so the
    // launcher's process signals can run until it reports the launch as ended.
    inEventLoop([options]() { Vemo::launchGpgAgent(options); });
    QTRY_VERIFY_WITH_TIMEOUT(!PT::launchInProgress(), Vemo::Test::scaledMs(30000));
}

// Asks the agent for its process id over Assuan; comparing the value before and after a restart
// shows whether the agent process was replaced.
QString agentPid()
{
    GpgME::Error err;
    std::shared_ptr<GpgME::Context> context = GpgME::Context::createForEngine(GpgME::AssuanEngine, &err);
    return QString::fromStdString(Vemo::Assuan::sendDataCommand(context, "GETINFO pid", err));
}

// Returns gpg's exit code, or -1 if gpg did not finish in time or did not exit normally; --batch
// --yes keeps gpg from prompting and lets it overwrite existing output files.
int runGpg(const QStringList &arguments)
{
    QProcess gpg;
    gpg.start(Vemo::gpgPath(), QStringList {QStringLiteral("--batch"), QStringLiteral("--yes")} + arguments);
    if (!gpg.waitForFinished(Vemo::Test::scaledMs(30000))) {
        return -1;
    }
    return gpg.exitStatus() == QProcess::NormalExit ? gpg.exitCode() : -1;
}

} // namespace

// QTest runs the slots in the order they are declared, so the tests against the real agent come
// last.
class ProcessesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void stringFromGpgOutput_data();
    void stringFromGpgOutput();

    void backendComponents_data();
    void backendComponents();
    void backendComponentsNeedNewGpgConf();
    void backendComponentsTimeOut_data();
    void backendComponentsTimeOut();
    void backendVersionsOfTheInstallation();

    void launchIsRateLimited();
    void launchWhileOneRuns();
    void failureCounting_data();
    void failureCounting();
    void giveUpAfterSixFailures();
    void successResetsTheFailureCount();
    void otherThreadsStillLaunch();
    void unstartableGpgConfClearsTheLaunch();
    void launchWithoutEventLoopIsDetached();

    void launchDirmngr_data();
    void launchDirmngr();

    void restartRunsOnce();

    void gpgvArguments_data();
    void gpgvArguments();
    void gpgvThatCannotStart();
    void gpgvVerify_data();
    void gpgvVerify();

    // Against the test engine home's real agent.
    void checkIfRunningWithRunningAgent();
    void restartWhileTheAgentRuns();

private:
    // Directory under VEMO_TEST_TMP for the gpgv fixtures.
    QString m_work;
};

void ProcessesTest::initTestCase()
{
    // gpgme has to be initialized before engine versions are queried or contexts are created.
    GpgME::initializeLibrary();
    QVERIFY(!qEnvironmentVariableIsEmpty("VEMO_TEST_TMP"));
    m_work = qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/work");
    QVERIFY(QDir().mkpath(m_work));
}

void ProcessesTest::init()
{
    // Starts each test with no failures counted and no launch pending, and routes the library's
    // clock to s_fakeNow.
    PT::resetLaunchState();
    PT::setClock([]() { return s_fakeNow.load(); });
    // Keeps this test's first launch clear of the rate limit, measured from any launch time left
    // on the shared clock by the previous test.
    advanceClock(10'000);
}

void ProcessesTest::cleanup()
{
    // Let the finished processes' deferred deletions run before the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!PT::launchInProgress(), Vemo::Test::scaledMs(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!PT::restartInProgress(), Vemo::Test::scaledMs(30000));
    QTest::qWait(Vemo::Test::scaledMs(10));
    // Restores the real clock and the default gpgconf, because the real-agent tests and any later
    // test expect them.
    PT::setClock({});
    PT::setGpgConfProgram(std::nullopt);
}

void ProcessesTest::cleanupTestCase()
{
    // launchDirmngr clears its override at its end, but a failing check there returns early, so
    // the override is cleared here as well.
    QGpgME::Testing::setCryptoConfigOverride(nullptr);
}

void ProcessesTest::stringFromGpgOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");
    // Empty output gives a null QString.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("gpg: Good signature\n") << QStringLiteral("gpg: Good signature\n");
    // The tests run in a UTF-8 locale.
    QTest::newRow("local 8-bit") << QByteArray("\xc3\xa9t\xc3\xa9") << QStringLiteral("\u00e9t\u00e9");
}

void ProcessesTest::stringFromGpgOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, expected);
    QCOMPARE(Vemo::stringFromGpgOutput(output), expected);
}

// The rows show the parsing rules: only lines that begin exactly with "* GnuPG" or "* Libgcrypt"
// count, matched case-sensitively and without leading spaces; the name and version are kept, and
// the "(...)" tag and CR are dropped; the entries follow the line order; and a nonzero exit gives
// nothing.
void ProcessesTest::backendComponents_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");

    const QStringList both {QStringLiteral("GnuPG 2.4.5"), QStringLiteral("Libgcrypt 1.10.3")};
    QTest::newRow("version with build tag")
        << QByteArray("* GnuPG 2.4.5 (0000000)\n* Libgcrypt 1.10.3 (0000000)\n") << 0 << both;
    QTest::newRow("carriage returns") << QByteArray("* GnuPG 2.4.5 (0000000)\r\n* Libgcrypt 1.10.3 (0000000)\r\n") << 0
                                      << both;
    // With no version field, the entry keeps its trailing space: "GnuPG ".
    QTest::newRow("no version field") << QByteArray("* GnuPG\n") << 0 << QStringList {QStringLiteral("GnuPG ")};
    QTest::newRow("order of the lines, others ignored")
        << QByteArray("gpgconf 2.4.5\n* Libgcrypt 1.10.3\n\n  * GnuPG 9.9\n* GnuPG 2.4.5\n* npth 1.6\n") << 0
        << QStringList {QStringLiteral("Libgcrypt 1.10.3"), QStringLiteral("GnuPG 2.4.5")};
    QTest::newRow("prefix test is case-sensitive") << QByteArray("* gnupg 2.4.5\n") << 0 << QStringList();
    QTest::newRow("failing gpgconf") << QByteArray("* GnuPG 2.4.5\n") << 2 << QStringList();
}

void ProcessesTest::backendComponents()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);

    // 2.4.5 is new enough for gpgconf to be asked; compare backendComponentsNeedNewGpgConf.
    Vemo::Testing::FakeEngineVersion version(GpgME::GpgConfEngine, 2, 4, 5);
    FakeGpgConf gpgconf;
    gpgconf.setStdout(output);
    gpgconf.setExitCode(exitCode);

    QCOMPARE(Vemo::backendVersionInfo(), expected);
    // A single --show-versions call has been made by the time the parsed versions come back.
    QCOMPARE(gpgconf.calls(), QStringList {QStringLiteral("--show-versions")});

    // One component per parsed entry; any entry other than GnuPG must be Libgcrypt, with its own
    // licence and description.
    const QList<TvAboutComponent> components = Vemo::backendComponents();
    QCOMPARE(components.size(), expected.size());
    for (const TvAboutComponent &c : components) {
        if (c.name() == QLatin1String("GnuPG")) {
            QCOMPARE(c.license().key(), TvAboutLicense::GPL_V3);
            QCOMPARE(c.description(), QStringLiteral("GnuPG provides support for OpenPGP/LibrePGP and S/MIME."));
        } else {
            QCOMPARE(c.name(), QStringLiteral("Libgcrypt"));
            QCOMPARE(c.license().key(), TvAboutLicense::LGPL_V2_1);
            QCOMPARE(c.description(), QStringLiteral("Libgcrypt is a general purpose cryptographic library."));
        }
        QVERIFY(c.webAddress().startsWith(QLatin1String("https://gnupg.org")));
    }
}

void ProcessesTest::backendComponentsNeedNewGpgConf()
{
    // With 2.2.23 the version is too old, so gpgconf is never started and the list is empty.
    Vemo::Testing::FakeEngineVersion version(GpgME::GpgConfEngine, 2, 2, 23);
    FakeGpgConf gpgconf;
    gpgconf.setStdout("* GnuPG 2.2.23\n");
    QVERIFY(Vemo::backendComponents().isEmpty());
    QVERIFY(gpgconf.calls().isEmpty());
}

void ProcessesTest::backendComponentsTimeOut_data()
{
    QTest::addColumn<bool>("startable");
    QTest::newRow("gpgconf does not finish") << true;
    QTest::newRow("gpgconf cannot be started") << false;
}

// Both a gpgconf that hangs and one that cannot start give an empty list, with the same two log
// lines, instead of blocking.
void ProcessesTest::backendComponentsTimeOut()
{
    QFETCH(bool, startable);
    Vemo::Testing::FakeEngineVersion version(GpgME::GpgConfEngine, 2, 4, 5);
    FakeGpgConf gpgconf;
    gpgconf.setSleep("30");
    gpgconf.setStdout("* GnuPG 2.4.5\n");
    if (!startable) {
        // Replaces the fake's path after it was set in the constructor; the fixture's destructor
        // still resets it.
        PT::setGpgConfProgram(QStringLiteral("/nonexistent/gpgconf"));
    }
    LogCapture capture({libraryCategory});
    QElapsedTimer timer;
    timer.start();
    QVERIFY(Vemo::backendComponents().isEmpty());
    // Given up on, not waited for: back before the program would have ended by itself.
    QVERIFY(timer.elapsed() < 30000); // not scaled: the fake gpgconf sleeps 30 s whatever the factor
    QCOMPARE(capture.messages(libraryCategory),
        QStringList({QStringLiteral("Running gpgconf --show-versions ..."),
            QStringLiteral("Running gpgconf --show-versions timed out after 1 second.")}));
}

// Runs against the installed GnuPG: the first entry must match the version gpgme reports for
// gpgconf.
void ProcessesTest::backendVersionsOfTheInstallation()
{
    const QStringList info = Vemo::backendVersionInfo();
    QCOMPARE(info.size(), 2);
    QCOMPARE(info.at(0), QStringLiteral("GnuPG ") + QLatin1String(GpgME::engineInfo(GpgME::GpgConfEngine).version()));
    QVERIFY(info.at(1).startsWith(QLatin1String("Libgcrypt 1.")));
}

void ProcessesTest::launchIsRateLimited()
{
    FakeGpgConf gpgconf;
    gpgconf.setWarning();
    LogCapture capture({libraryCategory});
    // The first launch sets the time; a second one 999 ms later is dropped without starting
    // gpgconf.
    launchAndWait();
    advanceClock(999);
    launchAndWait();
    QCOMPARE(gpgconf.calls(), QStringList {QStringLiteral("--launch gpg-agent")});
    // Items of the debug stream, one blank apart.
    const QString process = QStringLiteral("QProcess\\(0x[0-9a-f]+\\)");
    // Exactly one start is logged, so the dropped launch created no process at all.
    QCOMPARE(capture.count(QRegularExpression(
                 QStringLiteral("^Starting gpgconf \\( %1 \\) with arguments  \"--launch gpg-agent\"  \\.\\.\\.$")
                     .arg(process))),
        1);

    // At 1000 ms after the first launch the limit has passed, and the warning on stderr is only
    // logged; it is not counted as a failure.
    advanceClock(1);
    launchAndWait();
    QCOMPARE(gpgconf.calls().size(), 2);
    QCOMPARE(PT::launchFailureCount(), 0);
    QVERIFY(capture.contains(
        QRegularExpression(QStringLiteral("^gpgconf \\( %1 \\) was started successfully$").arg(process))));
    QVERIFY(capture.contains(
        QRegularExpression(QStringLiteral("^gpgconf \\( %1 \\) exited \\(exit code:  0 \\)$").arg(process))));
    QVERIFY(capture.contains(
        QRegularExpression(QStringLiteral("^gpgconf \\( %1 \\) stderr:  \"some warning\"$").arg(process))));
}

// Five seconds on, the rate limit no longer applies, so it is the pending first launch, held open
// by the 0.5 s sleep, that refuses the second.
void ProcessesTest::launchWhileOneRuns()
{
    FakeGpgConf gpgconf;
    gpgconf.setSleep("0.5");
    LogCapture capture({libraryCategory});
    inEventLoop([]() { Vemo::launchGpgAgent(Vemo::SkipRunningCheck); });
    QVERIFY(PT::launchInProgress());
    advanceClock(5000);
    inEventLoop([]() { Vemo::launchGpgAgent(Vemo::SkipRunningCheck); });
    QVERIFY(capture.contains(QStringLiteral("gpg-agent is already being launched")));
    QTRY_VERIFY_WITH_TIMEOUT(!PT::launchInProgress(), Vemo::Test::scaledMs(30000));
    QCOMPARE(gpgconf.calls().size(), 1);
}

void ProcessesTest::failureCounting_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("crash");
    QTest::addColumn<int>("expectedCount");
    QTest::newRow("exit code 0") << 0 << false << 0;
    QTest::newRow("exit code 1") << 1 << false << 1;
    // Reported by both the error and the finished signal.
    QTest::newRow("crash counts twice") << 0 << true << 2;
}

void ProcessesTest::failureCounting()
{
    QFETCH(int, exitCode);
    QFETCH(bool, crash);
    QFETCH(int, expectedCount);
    FakeGpgConf gpgconf;
    gpgconf.setExitCode(exitCode);
    gpgconf.setCrash(crash);
    launchAndWait();
    // A normal exit with a nonzero code counts as one failure.
    QCOMPARE(PT::launchFailureCount(), expectedCount);
}

// After six failures in a row, the seventh attempt is refused with a warning, although gpgconf
// would now succeed; a second refusal at the same fake time logs nothing new.
void ProcessesTest::giveUpAfterSixFailures()
{
    FakeGpgConf gpgconf;
    gpgconf.setExitCode(1);
    for (int i = 0; i < 6; ++i) {
        launchAndWait();
        // Each step of 1000 ms clears the rate limit, so every loop pass reaches gpgconf.
        advanceClock(1000);
    }
    QCOMPARE(PT::launchFailureCount(), 6);
    QCOMPARE(gpgconf.calls().size(), 6);

    gpgconf.setExitCode(0);
    {
        LogCapture capture({libraryCategory});
        launchAndWait();
        QVERIFY(capture.contains(QStringLiteral("Launching gpg-agent failed 6 times in a row. Giving up.")));
    }
    // Within the same second the warning is not repeated.
    {
        LogCapture capture({libraryCategory});
        launchAndWait();
        QVERIFY(!capture.contains(QStringLiteral("Giving up.")));
    }
    QCOMPARE(gpgconf.calls().size(), 6);
}

// Five failures, one success and five more failures end at a count of 5, not 10, and all 11 calls
// reach gpgconf, because the count never reaches six.
void ProcessesTest::successResetsTheFailureCount()
{
    FakeGpgConf gpgconf;
    gpgconf.setExitCode(1);
    for (int i = 0; i < 5; ++i) {
        launchAndWait();
        advanceClock(1000);
    }
    QCOMPARE(PT::launchFailureCount(), 5);
    gpgconf.setExitCode(0);
    launchAndWait();
    QCOMPARE(PT::launchFailureCount(), 0);
    advanceClock(1000);
    gpgconf.setExitCode(1);
    for (int i = 0; i < 5; ++i) {
        launchAndWait();
        advanceClock(1000);
    }
    QCOMPARE(PT::launchFailureCount(), 5);
    QCOMPARE(gpgconf.calls().size(), 11);
}

// Launch state is kept per thread: after the main thread has given up, a worker thread still
// starts gpgconf, and the main thread's count stays at 6.
void ProcessesTest::otherThreadsStillLaunch()
{
    FakeGpgConf gpgconf;
    gpgconf.setExitCode(1);
    for (int i = 0; i < 6; ++i) {
        launchAndWait();
        advanceClock(1000);
    }
    QCOMPARE(gpgconf.calls().size(), 6);

    gpgconf.setExitCode(0);
    QThread thread;
    QObject worker;
    worker.moveToThread(&thread);
    thread.start();
    // BlockingQueuedConnection runs the call on the worker thread and returns once it has
    // returned.
    QMetaObject::invokeMethod(
        &worker, []() { Vemo::launchGpgAgent(Vemo::SkipRunningCheck); }, Qt::BlockingQueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(gpgconf.calls().size(), 7, Vemo::Test::scaledMs(30000));
    bool inProgress = true;
    // launchInProgress is read on the worker thread, where this launch's state lives; the comma
    // expression makes the polled value the result.
    QTRY_VERIFY_WITH_TIMEOUT(
        (QMetaObject::invokeMethod(
             &worker, [&inProgress]() { inProgress = PT::launchInProgress(); }, Qt::BlockingQueuedConnection),
            !inProgress),
        Vemo::Test::scaledMs(30000));
    // The thread is stopped before the worker and the thread object are destroyed at the end of
    // the scope.
    thread.quit();
    QVERIFY(thread.wait(Vemo::Test::scaledMs(30000)));
    QCOMPARE(PT::launchFailureCount(), 6);
}

void ProcessesTest::unstartableGpgConfClearsTheLaunch()
{
    // A missing path, a blank name and an empty name all fail to start; each is logged as
    // FailedToStart and counted as a single failure.
    for (const QString &program : {QStringLiteral("/nonexistent/gpgconf"), QStringLiteral(" "), QString()}) {
        PT::setGpgConfProgram(program);
        LogCapture capture({libraryCategory});
        launchAndWait();
        QVERIFY(capture.contains(QRegularExpression(
            QStringLiteral("^Error while running gpgconf \\( QProcess\\(0x[0-9a-f]+\\) \\):  FailedToStart$"))));
        QCOMPARE(PT::launchFailureCount(), 1);
        // Reset and clock step so that the next program starts from a count of zero and outside
        // the rate limit.
        PT::resetLaunchState();
        advanceClock(1000);
    }
}

// Called without a running event loop, each call starts gpgconf detached, and the start is still
// logged, even for the immediate second call.
void ProcessesTest::launchWithoutEventLoopIsDetached()
{
    FakeGpgConf gpgconf;
    gpgconf.setExitCode(1);
    LogCapture capture({libraryCategory});
    // No rate limit and no failure count on this path.
    Vemo::launchGpgAgent(Vemo::SkipRunningCheck);
    Vemo::launchGpgAgent(Vemo::SkipRunningCheck);
    QTRY_COMPARE_WITH_TIMEOUT(gpgconf.calls().size(), 2, Vemo::Test::scaledMs(30000));
    QCOMPARE(capture.count(QStringLiteral("gpgconf was started successfully")), 2);
    QVERIFY(!PT::launchInProgress());
    QCOMPARE(PT::launchFailureCount(), 0);
}

// dirmngr is launched unless both gpg and gpgsm have disable-dirmngr set.
void ProcessesTest::launchDirmngr_data()
{
    QTest::addColumn<bool>("gpgOff");
    QTest::addColumn<bool>("gpgsmOff");
    QTest::addColumn<bool>("launched");
    QTest::newRow("both on") << false << false << true;
    QTest::newRow("off for gpg only") << true << false << true;
    QTest::newRow("off for gpgsm only") << false << true << true;
    QTest::newRow("off for both") << true << true << false;
}

void ProcessesTest::launchDirmngr()
{
    QFETCH(bool, gpgOff);
    QFETCH(bool, gpgsmOff);
    QFETCH(bool, launched);

    // The fake configuration holds only the two disable-dirmngr entries; the override makes the
    // library read it instead of the real one.
    QGpgME::Testing::FakeCryptoConfig config;
    config.addEntry(QStringLiteral("gpg"), QStringLiteral("Configuration"), QStringLiteral("disable-dirmngr"),
        QGpgME::CryptoConfigEntry::ArgType_None, false, gpgOff);
    config.addEntry(QStringLiteral("gpgsm"), QStringLiteral("Configuration"), QStringLiteral("disable-dirmngr"),
        QGpgME::CryptoConfigEntry::ArgType_None, false, gpgsmOff);
    QGpgME::Testing::setCryptoConfigOverride(&config);
    FakeGpgConf gpgconf;

    Vemo::launchDirmngr();
    if (launched) {
        QTRY_COMPARE_WITH_TIMEOUT(
            gpgconf.calls(), QStringList {QStringLiteral("--launch dirmngr")}, Vemo::Test::scaledMs(30000));
    } else {
        // Gives a wrongly started launch time to show up in the call log before the check.
        QTest::qWait(Vemo::Test::scaledMs(200));
        QVERIFY(gpgconf.calls().isEmpty());
    }
    QGpgME::Testing::setCryptoConfigOverride(nullptr);
}

void ProcessesTest::restartRunsOnce()
{
    FakeGpgConf gpgconf;
    // The 0.3 s sleep keeps the first restart running while the second one is requested.
    gpgconf.setSleep("0.3");
    LogCapture capture({libraryCategory});
    inEventLoop([]() {
        Vemo::restartGpgAgent();
        Vemo::restartGpgAgent();
    });
    QVERIFY(capture.contains(QStringLiteral("gpg-agent is already being restarted")));
    QVERIFY(PT::restartInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!PT::restartInProgress(), Vemo::Test::scaledMs(30000));
    // The relaunch skips asking the agent and goes through the launcher's rules.
    QTRY_COMPARE_WITH_TIMEOUT(gpgconf.calls(),
        (QStringList {QStringLiteral("--kill all"), QStringLiteral("--launch gpg-agent")}),
        Vemo::Test::scaledMs(30000));
    QVERIFY(capture.contains(QRegularExpression(QStringLiteral(
        "^Starting gpgconf \\( QProcess\\(0x[0-9a-f]+\\) \\) with arguments  \"--kill all\"  \\.\\.\\.$"))));
}

// Without a signature, the file's path plus ".sig" is used; --keyring appears only when a keyring
// is given; and "--" always comes before the two paths.
void ProcessesTest::gpgvArguments_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("keyring");
    QTest::addColumn<QStringList>("expected");

    const QString file = m_work + QStringLiteral("/data.txt");
    QTest::newRow("default signature, no keyring")
        << QString() << QString() << QStringList {QStringLiteral("--"), file + QStringLiteral(".sig"), file};
    QTest::newRow("given signature and keyring")
        << m_work + QStringLiteral("/other.asc") << QStringLiteral("/keys/trusted.kbx")
        << QStringList {QStringLiteral("--keyring"), QStringLiteral("/keys/trusted.kbx"), QStringLiteral("--"),
               m_work + QStringLiteral("/other.asc"), file};
}

void ProcessesTest::gpgvArguments()
{
    QFETCH(QString, signature);
    QFETCH(QString, keyring);
    QFETCH(QStringList, expected);

    // The fake gpgv in this directory writes each argument on its own line, and the directory is
    // passed as the search path, so this script is the one that runs.
    const QString bin = m_work + QStringLiteral("/fakebin");
    QVERIFY(QDir().mkpath(bin));
    const QString log = m_work + QStringLiteral("/gpgv-args");
    // Removing the log keeps the previous row's arguments from adding up.
    QFile::remove(log);
    QVERIFY(writeScript(bin + QStringLiteral("/gpgv"),
        "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" + log.toUtf8() + "\"; done\nexit 0\n"));
    QVERIFY(writeFile(m_work + QStringLiteral("/data.txt"), "data\n"));
    QVERIFY(writeFile(m_work + QStringLiteral("/data.txt.sig"), "sig"));
    QVERIFY(writeFile(m_work + QStringLiteral("/other.asc"), "sig"));

    QVERIFY(Vemo::gpgvVerify(m_work + QStringLiteral("/data.txt"), signature, keyring, {bin}));
    QCOMPARE(QString::fromUtf8(readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

void ProcessesTest::gpgvThatCannotStart()
{
    // Found and executable, but exec fails: that must not pass for a verified file.
    const QString bin = m_work + QStringLiteral("/brokenbin");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(writeScript(bin + QStringLiteral("/gpgv"), "#!/nonexistent/interpreter\nexit 0\n"));
    QVERIFY(writeFile(m_work + QStringLiteral("/data.txt"), "data\n"));
    QVERIFY(writeFile(m_work + QStringLiteral("/data.txt.sig"), "sig"));
    LogCapture capture({libraryCategory});
    QVERIFY(!Vemo::gpgvVerify(m_work + QStringLiteral("/data.txt"), QString(), QString(), {bin}));
    QVERIFY(capture.contains(QStringLiteral("Failed to execute gpgv")));

    // A search path without any gpgv in it also gives false.
    QVERIFY(!Vemo::gpgvVerify(
        m_work + QStringLiteral("/data.txt"), QString(), QString(), {m_work + QStringLiteral("/empty")}));
}

void ProcessesTest::gpgvVerify_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("withKeyring");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("logLine");

    // File and signature names are relative to the gpgv fixture directory; an empty signature
    // means the default name.
    QTest::newRow("good signature") << QStringLiteral("signed.txt") << QString() << true << true << QString();
    QTest::newRow("good signature, named")
        << QStringLiteral("signed.txt") << QStringLiteral("signed.txt.sig") << true << true << QString();
    QTest::newRow("signer not in keyring")
        << QStringLiteral("signed.txt") << QString() << false << false << QStringLiteral("Failed to verify file");
    QTest::newRow("tampered file") << QStringLiteral("tampered.txt") << QStringLiteral("signed.txt.sig") << true
                                   << false << QStringLiteral("Failed to verify file");
    QTest::newRow("missing signature") << QStringLiteral("unsigned.txt") << QString() << true << false
                                       << QStringLiteral("No signature found at");
    // A missing data file fails verification without a specific log line being required.
    QTest::newRow("missing file") << QStringLiteral("absent.txt") << QStringLiteral("signed.txt.sig") << true << false
                                  << QString();
}

void ProcessesTest::gpgvVerify()
{
    QFETCH(QString, file);
    QFETCH(QString, signature);
    QFETCH(bool, withKeyring);
    QFETCH(bool, verified);
    QFETCH(QString, logLine);

    const QString dir = m_work + QStringLiteral("/gpgv");
    const QString keyring = dir + QStringLiteral("/signer.gpg");
    // The fixtures are built on the first row and reused: a detached signature made by gpg with
    // the fixture key, a keyring with that key exported, and an empty keyring that lacks the
    // signer.
    if (!QFile::exists(keyring)) {
        QVERIFY(QDir().mkpath(dir));
        const QString fpr = QString::fromLatin1(Vemo::Test::fingerprint(QStringLiteral("own-ed25519")));
        QVERIFY(!fpr.isEmpty());
        QVERIFY(writeFile(dir + QStringLiteral("/signed.txt"), "the text\n"));
        QVERIFY(writeFile(dir + QStringLiteral("/tampered.txt"), "the text!\n"));
        QVERIFY(writeFile(dir + QStringLiteral("/unsigned.txt"), "other text\n"));
        QCOMPARE(runGpg({QStringLiteral("-u"), fpr, QStringLiteral("--output"), dir + QStringLiteral("/signed.txt.sig"),
                     QStringLiteral("--detach-sign"), dir + QStringLiteral("/signed.txt")}),
            0);
        QCOMPARE(runGpg({QStringLiteral("--output"), keyring, QStringLiteral("--export"), fpr}), 0);
        QVERIFY(writeFile(dir + QStringLiteral("/empty.gpg"), QByteArray()));
    }

    LogCapture capture({libraryCategory});
    // An empty signature is passed on as empty, so gpgvVerify picks the file's ".sig" companion.
    const QString signaturePath = signature.isEmpty() ? QString() : dir + QLatin1Char('/') + signature;
    const QString keyringPath = withKeyring ? keyring : dir + QStringLiteral("/empty.gpg");
    QCOMPARE(Vemo::gpgvVerify(dir + QLatin1Char('/') + file, signaturePath, keyringPath), verified);
    if (!logLine.isEmpty()) {
        QVERIFY2(capture.contains(logLine), qPrintable(capture.messages(libraryCategory).join(QLatin1Char('\n'))));
    }
}

void ProcessesTest::checkIfRunningWithRunningAgent()
{
    // Uses the real clock and starts the agent directly with gpgconf, so it is running before the
    // fake takes over.
    PT::setClock({});
    QProcess launch;
    launch.start(Vemo::gpgConfPath(), {QStringLiteral("--launch"), QStringLiteral("gpg-agent")});
    QVERIFY(launch.waitForFinished(Vemo::Test::scaledMs(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(Vemo::Assuan::agentIsRunning(), Vemo::Test::scaledMs(30000));

    FakeGpgConf gpgconf;
    LogCapture capture({libraryCategory});
    // With CheckIfRunning, both the event-loop call and the direct call ask the agent first, log
    // that it is already running, and never reach gpgconf.
    inEventLoop([]() { Vemo::launchGpgAgent(Vemo::CheckIfRunning); });
    Vemo::launchGpgAgent(Vemo::CheckIfRunning);
    QCOMPARE(capture.count(QStringLiteral("gpg-agent is already running")), 2);
    // Gives a detached launch time to write to the call log, so the empty check means something.
    QTest::qWait(Vemo::Test::scaledMs(100));
    QVERIFY(gpgconf.calls().isEmpty());
}

void ProcessesTest::restartWhileTheAgentRuns()
{
    PT::setClock({});
    QTRY_VERIFY_WITH_TIMEOUT(Vemo::Assuan::agentIsRunning(), Vemo::Test::scaledMs(30000));
    const QString before = agentPid();
    QVERIFY(!before.isEmpty());

    // The restart kills the real agent and starts it again, so it must answer with a different
    // process id afterwards.
    inEventLoop([]() { Vemo::restartGpgAgent(); });
    QTRY_VERIFY_WITH_TIMEOUT(!PT::restartInProgress(), Vemo::Test::scaledMs(30000));
    QTRY_VERIFY_WITH_TIMEOUT(Vemo::Assuan::agentIsRunning(), Vemo::Test::scaledMs(30000));
    const QString after = agentPid();
    QVERIFY(!after.isEmpty());
    QVERIFY(after != before);
}

QTEST_GUILESS_MAIN(ProcessesTest)
#include "tst_processes.moc"
