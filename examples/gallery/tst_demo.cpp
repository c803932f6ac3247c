// Runs the demo the way a server without a display runs it: it must say so, print the keys of the
// home, write a picture of every page, and end with status 0. The key filters of the demo home
// give the keys their looks.

#include "gallery.h"
#include "keylisting.h"

#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include "support/fixturekeys.h"
#include "support/gnupghome.h"
#include "support/timefactor.h"

#include <QDir>
#include <QFont>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <memory>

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
        if (!demo.waitForFinished(Vemo::Test::scaledMs(300000))) {
            demo.kill();
            demo.waitForFinished(Vemo::Test::scaledMs(30000));
            run.errors = QStringLiteral("the demo did not end");
            return run;
        }
        run.exitCode = demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1;
        run.output = QString::fromLocal8Bit(demo.readAllStandardOutput());
        run.errors = QString::fromLocal8Bit(demo.readAllStandardError());
        return run;
    }

    // gpg as a user runs it in a terminal; its standard output, or a null array on failure.
    static QByteArray gpg(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("gpg"), QStringList {QStringLiteral("--batch")} + arguments);
        if (!process.waitForFinished(Vemo::Test::scaledMs(60000)) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished(Vemo::Test::scaledMs(30000));
            qWarning() << "gpg" << arguments << "failed:" << process.readAllStandardError();
            return {};
        }
        return process.readAllStandardOutput().append('\0').chopped(1);
    }

    // The key lists of a page (the list and the issuer tree), not the detail views.
    static QList<QTreeView *> keyViews(QWidget *page)
    {
        QList<QTreeView *> views;
        for (QTreeView *view : page->findChildren<QTreeView *>()) {
            if (qobject_cast<Vemo::KeyListSortFilterProxyModel *>(view->model())) {
                views.push_back(view);
            }
        }
        return views;
    }

    // Every view has a row whose text holds text.
    static bool allShow(const QList<QTreeView *> &views, const QString &text)
    {
        return std::all_of(views.cbegin(), views.cend(), [&text](QTreeView *view) {
            QAbstractItemModel *model = view->model();
            return !model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchContains | Qt::MatchRecursive)
                        .isEmpty();
        });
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

    // The key page follows the engine as the demo sets it up: a key imported with gpg from a
    // terminal shows up in both of its key lists without anybody asking for a refresh.
    void keyImportedFromTerminalShowsUpOnKeyPage()
    {
        // A key that the fixture home does not know, made in a home of its own.
        Vemo::Test::GnupgHome other(Vemo::Test::GnupgHome::Empty);
        QVERIFY2(other.isValid(), qPrintable(other.errorString()));
        const QString name = QStringLiteral("Ivy Imported");
        QVERIFY(!gpg({QStringLiteral("--homedir"), other.path(), QStringLiteral("--passphrase"), QString(),
                         QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                         QStringLiteral("--quick-generate-key"), name + QStringLiteral(" <ivy@example.net>"),
                         QStringLiteral("ed25519"), QStringLiteral("default"), QStringLiteral("never")})
                .isNull());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString exported = dir.filePath(QStringLiteral("ivy.asc"));
        QVERIFY(!gpg({QStringLiteral("--homedir"), other.path(), QStringLiteral("--armor"), QStringLiteral("--output"),
                         exported, QStringLiteral("--export"), QStringLiteral("ivy@example.net")})
                .isNull());
        other.killAgents();

        const std::shared_ptr<Vemo::KeyCache> cache = Vemo::KeyCache::mutableInstance();
        Gallery::followEngineFiles(cache);
        cache->startKeyListing();
        const std::unique_ptr<QWidget> page(Gallery::createDemoPage(QStringLiteral("keys"), nullptr));
        QVERIFY(page);
        page->resize(1000, 700);
        page->show();
        const QList<QTreeView *> views = keyViews(page.get());
        QCOMPARE(views.size(), 2);
        // Bounded waits that report once (a QTRY macro waits twice as long again on failure).
        QVERIFY2(QTest::qWaitFor(
                     [&views] { return allShow(views, QStringLiteral("Alice Own")); }, Vemo::Test::scaledMs(30000)),
            "the first listing did not reach both key lists");
        for (QTreeView *view : views) {
            QVERIFY(!allShow({view}, name));
        }

        // The user imports the key from a terminal into the home the demo shows.
        QVERIFY(!gpg({QStringLiteral("--import"), exported}).isNull());
        QVERIFY2(QTest::qWaitFor([&views, &name] { return allShow(views, name); }, Vemo::Test::scaledMs(30000)),
            "the imported key did not show up in both key lists");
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
