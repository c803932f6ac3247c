// Announcements at the edges: a model that a reaction to its own announcement deletes, a colour
// scheme chosen while nothing asks for rows, and the filter list after the application quit.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/platform/tvcolorschememanager.h>

#include "announcedcells.h"
#include "support/highcontrast.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace Vemo;
using namespace Vemo::Test;
using Model = AbstractKeyListModel;

namespace {

void writeFilterLook(const char *background)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/libvemorarc"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(
        QByteArray("[Key Filter #1]\nid=look\nmatch-contexts=appearance\nbackground-color=") + background + "\n");
}

// The child: a model made before any application object, shown under a first one whose loop ran
// to its end, then under a second one, where the font and the filters' look change.
int underASecondApplication(int &argc, char *argv[])
{
    KeyArena arena;
    auto b = arena.key();
    b.fingerprint("A000000000000000000000000000000000000001").protocol(GpgME::OpenPGP).keyListMode(0x1);
    b.subkey().capabilities("sc").timestamp(1709640000);
    b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org");
    const std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
    model->setKeys({b.key()});
    askAsAView(*model);
    {
        QApplication first(argc, argv);
        askAsAView(*model);
        QTimer::singleShot(0, &first, &QCoreApplication::quit);
        first.exec();
        askAsAView(*model);
    }
    QApplication second(argc, argv);
    askAsAView(*model);
    QCoreApplication::processEvents();
    const QModelIndex name = model->index(0, Model::NameColumn);
    int failures = 0;
    const auto check = [&](const char *what, const std::function<void()> &change, int role) {
        const QVariant before = name.data(role);
        const Announcements announced(model.get());
        change();
        QCoreApplication::processEvents();
        askAsAView(*model);
        QCoreApplication::processEvents();
        const QVariant after = name.data(role);
        if (before != after && !announced.covers(name, role)) {
            std::fprintf(stderr, "%s: changed, not announced\n", what);
            ++failures;
        }
        if (before == after) {
            std::fprintf(stderr, "%s: not changed\n", what);
            ++failures;
        }
    };
    check(
        "font",
        [] {
            QFont bigger = QApplication::font();
            bigger.setPointSize(bigger.pointSize() + 5);
            QApplication::setFont(bigger);
        },
        Qt::FontRole);
    check(
        "filter look",
        [] {
            writeFilterLook("0,255,0");
            KeyFilterManager::instance()->reload();
        },
        Qt::BackgroundRole);
    writeFilterLook("");
    return failures;
}

// Kept by the application in a static made before the library's first text: destroyed after
// main() returned, it writes the texts a model would show.
struct WritesTextsAtExit
{
    ~WritesTextsAtExit()
    {
        const QString date = Formatting::dateString(QDate(2024, 3, 5));
        const QString id = Formatting::prettyID("0123456789ABCDEF");
        std::fprintf(stderr, "at exit: %s %s\n", qPrintable(date), qPrintable(id));
    }
};

int textsAfterMainReturned(int &argc, char *argv[])
{
    static WritesTextsAtExit holder;
    QApplication app(argc, argv);
    Formatting::dateString(QDate(2024, 3, 5));
    Formatting::prettyID("0123456789ABCDEF");
    return 0;
}

} // namespace

class AnnouncementEdgesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyArena> arena;
    std::vector<GpgME::Key> keys;

private Q_SLOTS:
    void initTestCase()
    {
        arena = std::make_unique<KeyArena>();
        const char *root = "A000000000000000000000000000000000000001";
        for (const char *fpr : {root, "B000000000000000000000000000000000000002"}) {
            auto b = arena->key();
            b.fingerprint(fpr).protocol(GpgME::CMS).keyListMode(0x1).chainID(root);
            b.subkey().capabilities("sc").timestamp(1709640000);
            auto userID = b.userID(fpr == root ? "O=Root,C=ZZ" : "O=Leaf,C=AA");
            userID.signature("1111111111111111").timestamp(1709640000);
            keys.push_back(b.key());
        }
    }

    void cleanupTestCase()
    {
        keys.clear();
        arena.reset();
    }

    void modelDeletedByAReactionToItsAnnouncement_data()
    {
        QTest::addColumn<QString>("model");
        for (const char *model : {"flat", "tree", "user-ID list"}) {
            QTest::newRow(model) << QString::fromLatin1(model);
        }
    }

    // A window that closes on a change deletes the model it owns while the model announces.
    void modelDeletedByAReactionToItsAnnouncement()
    {
        QFETCH(QString, model);
        QPointer<QAbstractItemModel> shown;
        if (model == QLatin1String("user-ID list")) {
            auto *userIDs = new UserIDListModel;
            userIDs->setKey(keys.front());
            shown = userIDs;
        } else {
            Model *m = model == QLatin1String("tree") ? Model::createHierarchicalKeyListModel(nullptr)
                                                      : Model::createFlatKeyListModel(nullptr);
            m->setKeys(keys);
            shown = m;
        }
        QVERIFY(shown->hasChildren(shown->index(0, 0)) || model == QLatin1String("flat"));
        askAsAView(*shown);
        QCoreApplication::processEvents();
        QObject context;
        connect(shown.data(), &QAbstractItemModel::dataChanged, &context, [&shown] { delete shown.data(); });
        DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O")});
        QCoreApplication::processEvents();
        const bool deleted = shown.isNull();
        delete shown.data();
        DNAttributes::setOrder({});
        QCoreApplication::processEvents();
        QVERIFY(deleted);
    }

    void announcedOnceFromTheLoop_data()
    {
        QTest::addColumn<QString>("input");
        for (const char *input : {"font", "filter look", "attribute order", "default locale", "all at once"}) {
            QTest::newRow(input) << QString::fromLatin1(input);
        }
    }

    // Never within the call that changed the input or within a request; once when the loop runs.
    void announcedOnceFromTheLoop()
    {
        QFETCH(QString, input);
        const std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setKeys(keys);
        askAsAView(*model);
        QCoreApplication::processEvents();
        int announced = 0;
        connect(model.get(), &QAbstractItemModel::dataChanged, this, [&announced] { ++announced; });
        const QFont font = QApplication::font();
        const bool all = input == QLatin1String("all at once");
        if (all || input == QLatin1String("font")) {
            QFont bigger = font;
            bigger.setPointSize(font.pointSize() + 5);
            QApplication::setFont(bigger);
        }
        if (all || input == QLatin1String("filter look")) {
            writeFilterLook("0,255,0");
            KeyFilterManager::instance()->reload();
        }
        if (all || input == QLatin1String("attribute order")) {
            DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O")});
        }
        if (all || input == QLatin1String("default locale")) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        }
        const int within = announced;
        askAsAView(*model);
        const int withinRequests = announced;
        QCoreApplication::processEvents();
        askAsAView(*model);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const int fromTheLoop = announced;
        QApplication::setFont(font);
        writeFilterLook("");
        KeyFilterManager::instance()->reload();
        DNAttributes::setOrder({});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCoreApplication::processEvents();
        QCOMPARE(within, 0);
        QCOMPARE(withinRequests, 0);
        QCOMPARE(fromTheLoop, 1);
    }

    // Choosing a scheme shows the filters' colours that the high-contrast look hid: a sorting
    // proxy or a view that asks for nothing until told is told.
    void colourSchemeChosenWhileNothingAsks()
    {
        if (!SystemInfo::isHighContrastModeActive()) {
            QCOMPARE(runInHighContrast("colourSchemeChosenWhileNothingAsks"), 0);
            return;
        }
        writeFilterLook("255,0,0");
        KeyFilterManager::instance()->reload();
        const std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setKeys(keys);
        const Snapshot before(*model);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Nothing asks from here on, as a sorting proxy or a painted view would not.
        const Announcements announced(model.get());
        TvColorSchemeManager::instance()->activateScheme(QStringLiteral("Breeze"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const bool told = !announced.cells.empty() || announced.everything;
        const Snapshot after(*model);
        TvColorSchemeManager::instance()->activateScheme(QString());
        writeFilterLook("");
        KeyFilterManager::instance()->reload();
        QVERIFY(before.values != after.values);
        // The scheme manager tells no one of a choice, and the models look at it only in a pass
        // of the loop in which something asked for rows.
        QEXPECT_FAIL("", "a colour scheme chosen is seen at the next request only", Continue);
        QVERIFY2(told, "the colours changed, nothing was announced");
    }

    // Texts asked for by an object destroyed after main() returned.
    void textsAfterMainReturned()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--texts-at-exit")});
        QVERIFY(child.waitForFinished(scaledMs(60000)));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("Sanitizer")), qPrintable(errors.left(3000)));
    }

    // A model kept from before the first application object to a second one follows there.
    void followsUnderASecondApplication()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-application")});
        QVERIFY(child.waitForFinished(scaledMs(60000)));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("Sanitizer")), qPrintable(errors));
    }

    // The same for the default locale, which sends no event.
    void defaultLocaleSetWhileNothingAsks()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setKeys(keys);
        const Snapshot before(*model);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const Announcements announced(model.get());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const bool told = !announced.cells.empty() || announced.everything;
        const Snapshot after(*model);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(before.values != after.values);
        // Qt sends no event for a new default locale.
        QEXPECT_FAIL("", "a default locale set is seen at the next request only", Continue);
        QVERIFY2(told, "the dates changed, nothing was announced");
    }

    // The filter manager goes when the application quits and is made again by the next request:
    // a filter list kept past the loop (a second loop, a dialog shown at the end) lists its filters.
    void filterModelAfterTheApplicationQuit()
    {
        KeyFilterModel filters;
        QAbstractItemModelTester tester(&filters, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int rows = filters.rowCount();
        QVERIFY(rows > 0);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        // What a key list's next request does.
        KeyFilterManager::instance();
        QCOMPARE(filters.rowCount(), rows);
    }
};

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--texts-at-exit") == 0) {
        return textsAfterMainReturned(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], "--second-application") == 0) {
        return underASecondApplication(argc, argv);
    }
    QApplication app(argc, argv);
    AnnouncementEdgesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_announcementedges.moc"
