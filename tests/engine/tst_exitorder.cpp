// An application may call the library from the destructor of an object it keeps in a static
// holder (a function-local static made at the start of main, before the library was first used).
// That destructor runs after main() returned, after every static the library made later and
// after the main thread's thread_local objects. Each row starts this program again as a child
// that makes the holder, uses the function once (so that its process-wide state is made after
// the holder), and calls the function again from the holder's destructor. The child must exit
// with 0 and without a sanitizer's report.

#include <Vemo/engine/gnupg.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/trustlevel.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/gnupghome.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <gpgme++/global.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

struct Call
{
    const char *name;
    std::function<void()> call;
};

const std::vector<Call> &calls()
{
    // Never destroyed: the holder's destructor reads it.
    static const std::vector<Call> &list = *new std::vector<Call> {
        {"engineIsVersion", [] { (void)Vemo::engineIsVersion(2, 0, 0, GpgME::GpgConfEngine); }},
        {"dateString", [] { (void)Vemo::Formatting::dateString(QDate(2024, 2, 29)); }},
        {"gnupgHomeDirectory", [] { (void)Vemo::gnupgHomeDirectory(); }},
    };
    return list;
}

const Call *childCall = nullptr;

struct CallsAtExit
{
    ~CallsAtExit()
    {
        if (childCall) {
            childCall->call();
        }
    }
};

CallsAtExit &holder()
{
    static CallsAtExit h;
    return h;
}

int runChild(int argc, char **argv)
{
    (void)holder();
    for (const Call &c : calls()) {
        if (std::strcmp(c.name, argv[2]) == 0) {
            childCall = &c;
        }
    }
    if (!childCall) {
        std::fprintf(stderr, "no call %s\n", argv[2]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    childCall->call();
    return 0;
}

// A job still running when the application is destroyed is stopped by then.
int jobStoppedWithApplication(int round, QCoreApplication *app)
{
    QGpgME::Testing::setHoldJobs(true);
    QGpgME::ListAllKeysJob *job = QGpgME::openpgp()->listAllKeysJob();
    if (!job || job->start()) {
        std::fprintf(stderr, "application %d: no job\n", round);
        return 2;
    }
    const QDeadlineTimer deadline(Vemo::Test::scaledMs(30000));
    while (QGpgME::Testing::heldJobCount() != 1 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    app->~QCoreApplication();
    const int running = QGpgME::Testing::runningJobCount();
    if (running != 0) {
        std::fprintf(stderr, "application %d destroyed with %d jobs still running\n", round, running);
        QGpgME::Testing::setHoldJobs(false);
        QGpgME::Testing::releaseHeldJobs();
        return 4;
    }
    return 0;
}

// A trust look-up of a fully valid user ID keeps the key cache until the application quits, in
// each application alike.
int keyCacheKeptUntilQuit(int round, QCoreApplication *app)
{
    int fault = 0;
    {
        Vemo::Test::KeyArena arena;
        auto key = arena.key();
        key.fingerprint("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD");
        key.subkey().capabilities("sc");
        key.userID("Someone <someone@example.org>").validity(GpgME::UserID::Full);
        std::weak_ptr<const Vemo::KeyCache> weak;
        {
            const std::shared_ptr<const Vemo::KeyCache> cache = Vemo::KeyCache::instance();
            weak = cache;
            (void)Vemo::trustLevel(key.key().userID(0));
        }
        if (weak.expired()) {
            std::fprintf(stderr, "application %d: the key cache was not kept\n", round);
            fault = 4;
        }
        QMetaObject::invokeMethod(app, "aboutToQuit");
        // As the event loop would before the application goes: the cache's listing deletes itself later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!fault && !weak.expired()) {
            std::fprintf(stderr, "application %d: the key cache was kept past quitting\n", round);
            fault = 4;
        }
    }
    app->~QCoreApplication();
    return fault;
}

// Two application objects one after the other, at the same address (as a program that makes them
// in turn in one stack slot); each round ends with its application's destruction.
int runApplicationsInTurn(int argc, char **argv, int (*roundOf)(int, QCoreApplication *))
{
    alignas(QCoreApplication) unsigned char storage[sizeof(QCoreApplication)];
    for (int round = 1; round <= 2; ++round) {
        auto *app = new (storage) QCoreApplication(argc, argv);
        if (const int fault = roundOf(round, app)) {
            return fault;
        }
    }
    return 0;
}

} // namespace

class ExitOrderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondApplication_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("stopsJobs") << QStringLiteral("--jobs");
        QTest::newRow("keepsKeyCacheUntilQuit") << QStringLiteral("--trust");
    }

    void secondApplication()
    {
        QFETCH(QString, mode);
        runChild({mode});
    }

    void callFromLateDestructor_data()
    {
        QTest::addColumn<QString>("call");
        for (const Call &c : calls()) {
            QTest::addRow("%s", c.name) << QString::fromLatin1(c.name);
        }
    }

    void callFromLateDestructor()
    {
        QFETCH(QString, call);
        runChild({QStringLiteral("--child"), call});
    }

private:
    // Starts this program again with arguments in an empty home; it must exit with 0 and without
    // a sanitizer's report.
    static void runChild(const QStringList &arguments)
    {
        Vemo::Test::GnupgHome home(Vemo::Test::GnupgHome::Empty);
        QVERIFY2(home.isValid(), qPrintable(home.errorString()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GNUPGHOME"), home.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY2(child.waitForFinished(Vemo::Test::scaledMs(60000)), "the child did not end in time");
        const QByteArray output = child.readAllStandardError() + child.readAllStandardOutput();
        const QByteArray shown = output.right(6000);
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, shown.constData());
        QVERIFY2(child.exitCode() == 0, shown.constData());
        QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"), shown.constData());
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--jobs") == 0) {
        return runApplicationsInTurn(argc, argv, &jobStoppedWithApplication);
    }
    if (argc == 2 && std::strcmp(argv[1], "--trust") == 0) {
        return runApplicationsInTurn(argc, argv, &keyCacheKeptUntilQuit);
    }
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    ExitOrderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitorder.moc"
