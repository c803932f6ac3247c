/*
 * Checks how SystemInfo reads VEMO_HIGH_CONTRAST_MODE and how an explicitly chosen colour scheme
 * affects it. main dispatches on "--child" and starts this same executable as a child for each
 * case. The child may activate a scheme, or, with "--reread", change the variable and query again.
 * It then prints two digits: whether high contrast is active and whether a high-contrast colour
 * scheme is in use. The parent compares the trimmed output, or an error text when the child fails
 * or times out.
 */
#include <Vemo/engine/systeminfo.h>

#include <Vemo/platform/tvcolorschememanager.h>

#include "support/timefactor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace Vemo;

// The flag is read once per process, so each environment value runs in a child process of this
// executable started with "--child".
class SystemInfoTest : public QObject
{
    Q_OBJECT

    static QByteArray runChild(const QByteArray *value, const QString &scheme = QString())
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The inherited environment may already carry the variable, and removing it first makes
        // the unset row really unset.
        env.remove(QStringLiteral("VEMO_HIGH_CONTRAST_MODE"));
        if (value) {
            env.insert(QStringLiteral("VEMO_HIGH_CONTRAST_MODE"), QString::fromLatin1(*value));
        }
        child.setProcessEnvironment(env);
        QStringList args = {QStringLiteral("--child")};
        if (!scheme.isEmpty()) {
            args << scheme;
        }
        child.start(QCoreApplication::applicationFilePath(), args);
        // A timeout, crash or non-zero exit becomes text that matches no expected value, and it
        // carries the child's standard error for diagnosis.
        if (!child.waitForFinished(Vemo::Test::scaledMs(30000)) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            return "child failed: " + child.readAllStandardError();
        }
        // trimmed drops the newline that the child prints.
        return child.readAllStandardOutput().trimmed();
    }

private Q_SLOTS:
    void environmentValues_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        // Child output: active, in use.
        QTest::newRow("1") << true << QByteArray("1") << QByteArray("1 1");
        QTest::newRow("2") << true << QByteArray("2") << QByteArray("1 1");
        // Any non-zero decimal, negative ones included, turns the mode on.
        QTest::newRow("negative") << true << QByteArray("-1") << QByteArray("1 1");
        QTest::newRow("0") << true << QByteArray("0") << QByteArray("0 0");
        // A word, an empty value or a hexadecimal form such as 0x1 leaves the mode off, the same
        // as 0.
        QTest::newRow("word") << true << QByteArray("yes") << QByteArray("0 0");
        QTest::newRow("empty") << true << QByteArray("") << QByteArray("0 0");
        QTest::newRow("hexadecimal is no decimal number") << true << QByteArray("0x1") << QByteArray("0 0");
        QTest::newRow("unset") << false << QByteArray() << QByteArray("0 0");
    }

    void environmentValues()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(runChild(set ? &value : nullptr), expected);
    }

    void chosenSchemeWins()
    {
        const QByteArray one("1");
        // The variable still makes the mode active, but with a scheme chosen explicitly no
        // high-contrast scheme is in use, so the output is "1 0".
        QCOMPARE(runChild(&one, QStringLiteral("Breeze")), QByteArray("1 0"));
    }

    void readOnce()
    {
        const QByteArray one("1");
        // The child changes the environment after its first read and asks again.
        QCOMPARE(runChild(&one, QStringLiteral("--reread")), QByteArray("1 1"));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        // A third argument is either --reread or a scheme name, never both.
        const bool reread = argc >= 3 && std::strcmp(argv[2], "--reread") == 0;
        if (argc >= 3 && !reread) {
            TvColorSchemeManager::instance()->activateScheme(QString::fromLocal8Bit(argv[2]));
        }
        bool active = SystemInfo::isHighContrastModeActive();
        if (reread) {
            qputenv("VEMO_HIGH_CONTRAST_MODE", "0");
            // The parent expects 1 here even though the variable now says 0, because the first
            // value is kept.
            active = SystemInfo::isHighContrastModeActive();
        }
        std::printf("%d %d\n", int(active), int(SystemInfo::isHighContrastColorSchemeInUse()));
        return 0;
    }
    // Without --child this is the ordinary test run, and every case starts its children from here.
    QCoreApplication app(argc, argv);
    SystemInfoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_systeminfo.moc"
