// Runs the demo the way a server without a display runs it: it must say so, print the keys of the
// home, write a picture of every page, and end with status 0. The key filters of the demo home
// give the keys their looks.

#include "gallery.h"

#include <Vemo/filters/keyfiltermanager.h>

#include "support/fixturekeys.h"

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class DemoTest : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        int exitCode = -1;
        QString output;
        QString errors;
    };

    // The demo without a display, in a folder of its own.
    static Run runHeadless(const QString &folder, const QStringList &arguments)
    {
        QProcess demo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name :
            {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}) {
            environment.remove(name);
        }
        demo.setProcessEnvironment(environment);
        demo.setWorkingDirectory(folder);
        demo.start(QStringLiteral(VEMO_GALLERY_PROGRAM),
            QStringList {QStringLiteral("--homedir"), qEnvironmentVariable("GNUPGHOME")} + arguments);
        Run run;
        if (!demo.waitForFinished(5 * 60 * 1000)) {
            demo.kill();
            demo.waitForFinished();
            run.errors = QStringLiteral("the demo did not end");
            return run;
        }
        run.exitCode = demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1;
        run.output = QString::fromLocal8Bit(demo.readAllStandardOutput());
        run.errors = QString::fromLocal8Bit(demo.readAllStandardError());
        return run;
    }

private Q_SLOTS:
    // Revoked keys struck out and red, expired ones grey and in italics, own keys bold on blue,
    // usable keys that nobody certified on yellow; the others as they are.
    void demoKeyFilters_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("font"); // s strike-out, i italic, b bold
        QTest::addColumn<bool>("icon");
        QTest::newRow("revoked") << "revoked" << "#a01c1c" << "" << "s" << true;
        QTest::newRow("expired") << "expired" << "#808080" << "" << "i" << true;
        QTest::newRow("own OpenPGP key") << "own-ed25519" << "" << "#dbeafb" << "b" << true;
        QTest::newRow("own certificate") << "x509-own" << "" << "#dbeafb" << "b" << true;
        QTest::newRow("not certified") << "other-1" << "" << "#fbefcd" << "" << true;
        QTest::newRow("certified marginally") << "marginal" << "" << "" << "" << false;
        QTest::newRow("fully certified") << "full" << "" << "" << "" << false;
        QTest::newRow("other certificate") << "x509-leaf" << "" << "" << "" << false;
    }

    void demoKeyFilters()
    {
        QFETCH(QString, role);
        QFETCH(QString, font);
        QVERIFY(Gallery::writeDemoKeyFilters(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        Vemo::KeyFilterManager *filters = Vemo::KeyFilterManager::instance();
        filters->reload();
        const GpgME::Key key = Vemo::Test::fixtureKey(role);
        QVERIFY(!key.isNull());
        const auto name = [](const QColor &colour) { return colour.isValid() ? colour.name() : QString(); };
        QTEST(name(filters->fgColor(key)), "foreground");
        QTEST(name(filters->bgColor(key)), "background");
        const QFont shown = filters->font(key, QFont());
        QCOMPARE(shown.strikeOut(), font.contains(u's'));
        QCOMPARE(shown.italic(), font.contains(u'i'));
        QCOMPARE(shown.bold(), font.contains(u'b'));
        QTEST(!filters->icon(key).isNull(), "icon");
    }

    void headlessRunListsKeysAndWritesPictures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = runHeadless(dir.path(), {});
        const QString &output = run.output;
        const QString &errors = run.errors;
        QVERIFY2(run.exitCode == 0, qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("no display")), qPrintable(errors));

        // One line per key, then their number; the fixture's own key is among them.
        QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        const QString total = lines.takeLast();
        QCOMPARE(total, QStringLiteral("%1 keys").arg(lines.size()));
        QVERIFY(lines.size() > 5);
        static const QRegularExpression line(QStringLiteral("\\A(OpenPGP|S/MIME)\\t[0-9A-F]{40}\\t[a-z]+\\t.+\\z"));
        for (const QString &l : std::as_const(lines)) {
            QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
        }
        QVERIFY(output.contains(QStringLiteral("Alice Own <alice@example.org>")));

        const QDir pictures(dir.filePath(QStringLiteral("vemo-demo-screenshots")));
        for (const Gallery::DemoPage &page : Gallery::demoPages()) {
            QVERIFY2(pictures.exists(QStringLiteral("demo-%1.png").arg(page.name)), qPrintable(page.name));
        }
        for (const QString &name : Gallery::pageNames()) {
            QVERIFY2(pictures.exists(name + QStringLiteral(".png")), qPrintable(name));
        }
    }

    // A sender and two recipients on the compose page, the approval dialog accepted: the keys of
    // each address are printed and the demo ends with status 0.
    void composePageResolvesAndQuits()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Run run = runHeadless(dir.path(),
            {QStringLiteral("--resolve"), QStringLiteral("alice@example.org,bob@example.net,olivia@example.org")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QString resolved = run.output.mid(run.output.indexOf(QStringLiteral("Protocol:")));
        QVERIFY2(resolved.startsWith(QStringLiteral("Protocol: OpenPGP\nSigning keys:\n  ")), qPrintable(run.output));
        for (const QString &address : {QStringLiteral("alice@example.org"), QStringLiteral("bob@example.net"),
                 QStringLiteral("olivia@example.org")}) {
            const QString heading = QStringLiteral("Encryption keys for %1:\n  ").arg(address);
            QVERIFY2(resolved.contains(heading), qPrintable(address));
            QVERIFY(!resolved.contains(heading + QStringLiteral("none")));
        }
        QVERIFY(resolved.contains(QStringLiteral("Bob Other <bob@example.net>")));
        // Only the keys are listed before: no pictures in this run.
        QVERIFY(!QDir(dir.filePath(QStringLiteral("vemo-demo-screenshots"))).exists());
    }
};

QTEST_MAIN(DemoTest)
#include "tst_demo.moc"
