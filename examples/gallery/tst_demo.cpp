// Runs the demo the way a server without a display runs it: it must say so, print the keys of the
// home, write a picture of every page, and end with status 0.

#include "gallery.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class DemoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headlessRunListsKeysAndWritesPictures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess demo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name :
            {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}) {
            environment.remove(name);
        }
        demo.setProcessEnvironment(environment);
        demo.setWorkingDirectory(dir.path());
        demo.start(
            QStringLiteral(VEMO_GALLERY_PROGRAM), {QStringLiteral("--homedir"), qEnvironmentVariable("GNUPGHOME")});
        QVERIFY2(demo.waitForFinished(5 * 60 * 1000), "the demo did not end");
        const QString output = QString::fromLocal8Bit(demo.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(demo.readAllStandardError());
        QCOMPARE(demo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(demo.exitCode() == 0, qPrintable(errors));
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
};

QTEST_MAIN(DemoTest)
#include "tst_demo.moc"
