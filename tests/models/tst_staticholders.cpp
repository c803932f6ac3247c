// Every public class of the key list models and the key filters, kept by the application in a
// static holder (a static std::unique_ptr, a Q_GLOBAL_STATIC, a function-local singleton) that is
// made before the library's first object and so destroyed after main() returned, after the
// application object and after every static the library made later; or in a singleton made after
// the library's statics, destroyed before them. Some cases run the event loop to its end first,
// which deletes what follows the application's quitting. Each case runs in a process
// of its own (this program started again with "--hold <case> <holder>"), so that each exit is
// checked by the sanitizers on its own.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/draghandler.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>
#include <Vemo/models/subkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>
#include <Vemo/models/useridlistproxymodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/expirychecker.h>
#include <Vemo/filters/expirycheckersettings.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermodel.h>
#include <Vemo/filters/tvconfigbasedkeyfilter.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QGlobalStatic>
#include <QLocale>
#include <QMimeData>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// The application's drag data, kept by the model it is given to.
class ApplicationDragHandler : public DragHandler
{
public:
    // Returns a new QMimeData whose text is the number of indexes, so one index gives "1". The
    // caller owns the object: the drag-handler case deletes it right after asking.
    QMimeData *mimeData(const QList<QModelIndex> &indexes) override
    {
        auto *data = new QMimeData;
        data->setText(QString::number(indexes.size()));
        return data;
    }
    // Every index is drag-enabled, whatever it points at.
    Qt::ItemFlags flags(const QModelIndex &) override { return Qt::ItemIsDragEnabled; }
    // The single type matches the plain text that mimeData() sets.
    QStringList mimeTypes() override { return {QStringLiteral("text/plain")}; }
};

// What the application keeps: the keys' arena first, so that it goes last.
struct Held
{
    // Declared first so that it is destroyed last. Members go in reverse order of declaration, so
    // the cache, the filter and the objects that refer to the arena's keys are gone before the
    // keys are.
    std::unique_ptr<Test::KeyArena> arena;
    // Filled only by the cases that fill the key cache. Sharing it here keeps that cache alive as
    // long as the holder.
    std::shared_ptr<KeyCache> cache;
    // Set only by the key filter cases, so the filter outlives main() together with the holder.
    std::shared_ptr<KeyFilter> filter;
    std::vector<std::unique_ptr<QObject>> objects;
};

// An empty namespace-scope static, made before main() runs. holder() fills it, and the Held inside
// is destroyed only during static destruction after main() returns.
std::unique_ptr<Held> staticHolder;
// The Held is made on first access through holder(). It is destroyed during static destruction at
// exit.
Q_GLOBAL_STATIC(Held, globalStaticHolder)

Held &singleton()
{
    // A function-local static is constructed on the first call. Statics are destroyed in reverse
    // order of construction, so a first call after the library's own statics exist ("singleton
    // made late") destroys this one before them.
    static Held held;
    return held;
}

// Asks every cell of the model for every role a view, a sort and a screen reader ask for.
void askEveryCell(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    // For each row, every column is asked for every role, and the returned values are dropped:
    // only the calls matter.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::DecorationRole, Qt::FontRole,
                     Qt::BackgroundRole, Qt::ForegroundRole, Qt::AccessibleTextRole}) {
                index.data(role);
            }
        }
        // Recurses under the row's first-column index, so the rows of a hierarchical model are
        // walked at every depth.
        askEveryCell(model, model.index(row, 0, parent));
    }
    // Uses the root column count and runs again at every level of the recursion.
    for (int column = 0; column < model.columnCount(); ++column) {
        model.headerData(column, Qt::Horizontal, Qt::SizeHintRole);
    }
}

// Builds three keys in the given arena, in the order root, leaf, alice. The cases use keys.front()
// for the CMS root and keys.back() for the OpenPGP key.
std::vector<GpgME::Key> makeKeys(Test::KeyArena &arena)
{
    auto root = arena.key();
    root.fingerprint("1111111111111111111111111111111111111111").protocol(GpgME::CMS).keyListMode(0x1);
    // The root's chain ID is its own fingerprint.
    root.chainID("1111111111111111111111111111111111111111");
    root.subkey().capabilities("sc").timestamp(1709640000);
    root.userID("CN=Root,O=Example,C=DE");
    auto leaf = arena.key();
    leaf.fingerprint("2222222222222222222222222222222222222222").protocol(GpgME::CMS).keyListMode(0x1);
    // The leaf's chain ID is the root's fingerprint.
    leaf.chainID("1111111111111111111111111111111111111111");
    leaf.subkey().capabilities("se").timestamp(1709640000).expires(1900000000);
    leaf.userID("CN=Leaf,O=Example,C=DE");
    leaf.userID("<leaf@example.org>").email("leaf@example.org");
    auto alice = arena.key();
    alice.fingerprint("3333333333333333333333333333333333333333").protocol(GpgME::OpenPGP).keyListMode(0x1);
    // A secret signing subkey plus an encryption-only subkey.
    alice.subkey().capabilities("sc").timestamp(1709640000).secret();
    alice.subkey().capabilities("e").timestamp(1709640000);
    auto uid = alice.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org");
    // One certification's ID is the last 16 digits of alice's own fingerprint. The other carries
    // GPG_ERR_NO_PUBKEY.
    uid.signature("3333333333333333").timestamp(1709640000);
    uid.signature("4444444444444444").timestamp(1709640000).status(GPG_ERR_NO_PUBKEY);
    alice.userID("Alice <alice@example.net>").name("Alice").email("alice@example.net");
    return {root.key(), leaf.key(), alice.key()};
}

// Each case: what the application builds and keeps (the first object is the one it uses).
using Build = std::function<void(Held &, const std::vector<GpgME::Key> &)>;

// Creates the model with no parent and hands it to held.objects before any key is set. It then
// gives the model all keys plus one group made of those same keys. The returned pointer is still
// owned by the holder.
Model *keyListModel(Held &held, bool tree, const std::vector<GpgME::Key> &keys)
{
    Model *model = tree ? Model::createHierarchicalKeyListModel(nullptr) : Model::createFlatKeyListModel(nullptr);
    held.objects.emplace_back(model);
    model->setKeys(keys);
    model->setGroups({KeyGroup(QStringLiteral("g"), QStringLiteral("Group"), keys, KeyGroup::ApplicationConfig)});
    return model;
}

// Fills the key cache and keeps it in held.cache before the model is made. The model then reads
// its keys and groups from that cache instead of being given them.
Model *cachedKeyListModel(Held &held, bool tree, const std::vector<GpgME::Key> &keys)
{
    held.cache = Test::fillKeyCache(keys);
    Model *model = tree ? Model::createHierarchicalKeyListModel(nullptr) : Model::createFlatKeyListModel(nullptr);
    held.objects.emplace_back(model);
    model->useKeyCache(true, KeyList::IncludeGroups);
    return model;
}

// A proxy kept before (destroyed after) or after (destroyed before) its source.
template<typename Proxy>
Proxy *proxyOver(Held &held, QAbstractItemModel *source, bool keptFirst)
{
    // Made without a parent. The holder owns the proxy before setSourceModel() connects it to its
    // source.
    auto *proxy = new Proxy;
    if (keptFirst) {
        // Placed at the front of the objects. A proxy that is not kept first goes to the back.
        held.objects.emplace(held.objects.begin(), proxy);
    } else {
        held.objects.emplace_back(proxy);
    }
    proxy->setSourceModel(source);
    return proxy;
}

const std::map<QString, Build> &cases()
{
    // Built once, on the first call. The map orders its keys by name, which fixes the order of the
    // data rows.
    static const std::map<QString, Build> all = {
        {QStringLiteral("flat model"), [](Held &h, const auto &keys) { keyListModel(h, false, keys); }},
        {QStringLiteral("hierarchical model"), [](Held &h, const auto &keys) { keyListModel(h, true, keys); }},
        {QStringLiteral("flat model over the key cache"),
            [](Held &h, const auto &keys) { cachedKeyListModel(h, false, keys); }},
        {QStringLiteral("hierarchical model over the key cache"),
            [](Held &h, const auto &keys) { cachedKeyListModel(h, true, keys); }},
        {QStringLiteral("sort/filter proxy kept before its model"),
            [](Held &h, const auto &keys) {
                // A hierarchical model, sorted by its Valid From column and filtered on "e".
                auto *proxy = proxyOver<KeyListSortFilterProxyModel>(h, keyListModel(h, true, keys), true);
                proxy->sort(Model::ValidFromColumn);
                proxy->setFilterFixedString(QStringLiteral("e"));
            }},
        {QStringLiteral("sort/filter proxy kept after its model"),
            [](Held &h, const auto &keys) {
                // Sorted on column 0 over a flat model that reads the key cache.
                proxyOver<KeyListSortFilterProxyModel>(h, cachedKeyListModel(h, false, keys), false)->sort(0);
            }},
        {QStringLiteral("column-rearranging proxy"),
            [](Held &h, const auto &keys) {
                // Shows only the fingerprint and name columns of the hierarchical model.
                proxyOver<KeyRearrangeColumnsProxyModel>(h, keyListModel(h, true, keys), true)
                    ->setSourceColumns({Model::FingerprintColumn, Model::NameColumn});
            }},
        {QStringLiteral("user-ID proxy kept before its model"),
            [](Held &h, const auto &keys) { proxyOver<UserIDProxyModel>(h, keyListModel(h, false, keys), true); }},
        {QStringLiteral("sorted proxy over the user-ID proxy over the key cache"),
            [](Held &h, const auto &keys) {
                auto *userIDs = proxyOver<UserIDProxyModel>(h, cachedKeyListModel(h, false, keys), false);
                // Two proxies stacked over the cached model. The sorting proxy sits at the front
                // of the objects, and the user-ID proxy and its model sit at the back.
                proxyOver<KeyListSortFilterProxyModel>(h, userIDs, true)->sort(Model::EMailColumn);
            }},
        {QStringLiteral("flat model with a drag handler"),
            [](Held &h, const auto &keys) {
                Model *model = keyListModel(h, false, keys);
                model->setDragHandler(std::make_shared<ApplicationDragHandler>());
                // Asks through the drag handler and deletes the result at once. Afterwards only
                // the handler stays, kept alive by the model.
                delete model->mimeData({model->index(0, 0)});
            }},
        {QStringLiteral("hierarchical model under an item model tester kept after it"),
            [](Held &h, const auto &keys) {
                // Fatal mode ends the process on the first inconsistency it finds. The parent then
                // sees an abnormal exit or a non-zero code.
                h.objects.emplace_back(new QAbstractItemModelTester(
                    keyListModel(h, true, keys), QAbstractItemModelTester::FailureReportingMode::Fatal));
            }},
        {QStringLiteral("user-ID proxy under an item model tester kept before it"),
            [](Held &h, const auto &keys) {
                auto *proxy = proxyOver<UserIDProxyModel>(h, cachedKeyListModel(h, false, keys), false);
                // The tester goes to the front, ahead of both the proxy and its model.
                h.objects.emplace(h.objects.begin(),
                    new QAbstractItemModelTester(proxy, QAbstractItemModelTester::FailureReportingMode::Fatal));
            }},
        {QStringLiteral("subkey list model"),
            [](Held &h, const auto &keys) {
                auto *model = new SubkeyListModel;
                h.objects.emplace_back(model);
                // keys.back() is alice, so the model gets her two subkeys.
                model->setKey(keys.back());
            }},
        {QStringLiteral("user-ID list model"),
            [](Held &h, const auto &keys) {
                auto *model = new UserIDListModel;
                h.objects.emplace_back(model);
                model->setKey(keys.back());
            }},
        {QStringLiteral("user-ID list proxy over the key cache"),
            [](Held &h, const auto &keys) {
                h.cache = Test::fillKeyCache(keys);
                auto *model = new UserIDListModel;
                h.objects.emplace_back(model);
                model->setKey(keys.back());
                // The cache is filled and kept before the user-ID list model is made. The proxy
                // goes to the front and shows only own certifications of alice's two user IDs.
                proxyOver<UserIDListProxyModel>(h, model, true)->setShowOnlyOwnCertifications(true);
            }},
        {QStringLiteral("key filter model"),
            [](Held &h, const auto &) {
                auto *model = new KeyFilterModel;
                h.objects.emplace_back(model);
                // A default filter with no settings is put ahead of the model's filters.
                model->prependCustomFilter(std::make_shared<DefaultKeyFilter>());
            }},
        {QStringLiteral("key filter manager"),
            [](Held &h, const auto &keys) {
                // A process-wide instance. It is reloaded, asked for the root's background colour,
                // and one of its filters is kept in the holder by its ID.
                KeyFilterManager *manager = KeyFilterManager::instance();
                manager->reload();
                manager->bgColor(keys.front());
                h.filter = manager->keyFilterByID(QStringLiteral("all-certificates"));
            }},
        {QStringLiteral("key filter"),
            [](Held &h, const auto &keys) {
                auto filter = std::make_shared<DefaultKeyFilter>();
                // Matches alice in the Filtering context after requiring OpenPGP.
                filter->setIsOpenPGP(DefaultKeyFilter::Set);
                filter->matches(keys.back(), KeyFilter::Filtering);
                h.filter = filter;
            }},
        {QStringLiteral("configured key filter"),
            [](Held &h, const auto &keys) {
                // Writes a red background and an appearance match context into a config group. It
                // builds a filter from that group and matches the root in the Appearance context.
                const TvSharedConfigPtr config = TvSharedConfig::openConfig(
                    QStringLiteral("libvemorarc"), TvConfig::FullConfig, QStandardPaths::GenericConfigLocation);
                TvConfigGroup group(config, QStringLiteral("Key Filter #1"));
                group.writeEntry("background-color", QColor(255, 0, 0));
                group.writeEntry("match-contexts", QStringLiteral("appearance"));
                auto filter = std::make_shared<TvConfigBasedKeyFilter>(group);
                filter->matches(keys.front(), KeyFilter::Appearance);
                h.filter = filter;
            }},
        {QStringLiteral("expiry checker over the key cache"),
            [](Held &h, const auto &keys) {
                h.cache = Test::fillKeyCache(keys);
                // Uses warning thresholds of 30 and 14 days. The checker is owned by the holder,
                // and the root is checked as an encryption key.
                auto *checker = new ExpiryChecker(ExpiryCheckerSettings(
                    std::chrono::days(30), std::chrono::days(14), std::chrono::days(30), std::chrono::days(14)));
                h.objects.emplace_back(checker);
                checker->checkKey(keys.front(), ExpiryChecker::EncryptionKey);
            }},
    };
    return all;
}

// The same text names a data row's holder and is compared in holdAndExit(), so both uses must stay
// equal.
const char *const builtBeforeTheApplication = "static std::unique_ptr, built before the application object";

// Any kind other than the two names below, including this text, fills staticHolder with a new
// Held.
Held &holder(const QString &kind)
{
    if (kind == QLatin1String("Q_GLOBAL_STATIC")) {
        return *globalStaticHolder;
    }
    if (kind == QLatin1String("singleton")) {
        return singleton();
    }
    staticHolder = std::make_unique<Held>();
    return *staticHolder;
}

// The child: builds the case into the holder under an application object, has it show its rows
// and follow changed settings, and lets main() return with the holder still full.
int holdAndExit(int &argc, char *argv[], const QString &name, const QString &kind, bool runLoop)
{
    // An unknown case name ends the child with code 2. The parent then fails on the exit code.
    const auto it = cases().find(name);
    if (it == cases().end()) {
        std::fprintf(stderr, "no case \"%s\"\n", qPrintable(name));
        return 2;
    }
    // Made before anything of the library, so destroyed after all of it; or, late, after the
    // library's own statics were made by a first model, so destroyed before them.
    const bool late = kind == QLatin1String("singleton made late");
    // Or built, too, before the application object.
    const bool beforeTheApplication = kind == QLatin1String(builtBeforeTheApplication);
    // For every kind but the late singleton, the holder exists before QApplication and before any
    // object of the library.
    Held *early = late ? nullptr : &holder(kind);
    // The arena is put into the holder first and the keys are built in it. The case then builds
    // its objects from those keys.
    const auto build = [&it](Held &held) {
        held.arena = std::make_unique<Test::KeyArena>();
        it->second(held, makeKeys(*held.arena));
    };
    // With this kind, the case is built before any application object exists.
    if (beforeTheApplication) {
        build(*early);
    }
    QApplication app(argc, argv);
    // The locale is set after the application object, before anything is asked.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A throwaway model with its own arena is made, asked and cleared, so the library's statics
    // exist before singleton() is first called below. Both are gone at the end of the block, the
    // model before the arena.
    if (late) {
        Test::KeyArena arena;
        const std::unique_ptr<Model> first(Model::createFlatKeyListModel(nullptr));
        first->setKeys(makeKeys(arena));
        askEveryCell(*first);
        first->clear();
    }
    Held &held = late ? singleton() : *early;
    // Every other kind builds here, under the application object.
    if (!beforeTheApplication) {
        build(held);
    }
    // Only the held objects that are item models are asked. Testers, the checker and the filters
    // are skipped.
    const auto askAll = [&held] {
        for (const auto &object : held.objects) {
            if (const auto *model = qobject_cast<const QAbstractItemModel *>(object.get())) {
                askEveryCell(*model);
            }
        }
    };
    askAll();
    // Settings and looks change; the models announce them from the loop.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Locale, DN attribute order, application font (3 points larger) and key filters all change
    // before the loop runs.
    DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O"), QStringLiteral("CN")});
    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 3);
    QApplication::setFont(font);
    KeyFilterManager::instance()->reload();
    // Delivers what the changes queued, so the next askAll() reads the models after they have
    // followed the new settings.
    QCoreApplication::processEvents();
    askAll();
    if (runLoop) {
        // The loop's end deletes what follows the application's quitting.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        askAll();
    }
    // Returns with the holder still full. Everything in it is destroyed later, during static
    // destruction.
    return 0;
}

} // namespace

class StaticHoldersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case gets six rows: one per holder kind without the loop, plus one static
    // std::unique_ptr row that runs the loop. The 20 cases give 120 rows.
    void destroyedAfterMainReturned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("runLoop");
        for (const auto &[name, build] : cases()) {
            for (const char *holder : {"static std::unique_ptr", "Q_GLOBAL_STATIC", "singleton", "singleton made late",
                     builtBeforeTheApplication}) {
                // Row names read, for example, "flat model in a Q_GLOBAL_STATIC".
                QTest::addRow("%s in a %s", qPrintable(name), holder) << name << QString::fromLatin1(holder) << false;
            }
            QTest::addRow("%s in a static std::unique_ptr, the event loop ran", qPrintable(name))
                << name << QStringLiteral("static std::unique_ptr") << true;
        }
    }

    void destroyedAfterMainReturned()
    {
        QFETCH(QString, name);
        QFETCH(QString, holder);
        QFETCH(bool, runLoop);
        QProcess child;
        // Keeps stderr apart, so that only the child's error output is searched and shown.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments = {QStringLiteral("--hold"), name, holder};
        if (runLoop) {
            arguments << QStringLiteral("--run-loop");
        }
        // Starts this same program again with "--hold <name> <holder>", adding "--run-loop" when
        // the row asks for it.
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForStarted(Test::scaledMs(30000)));
        QVERIFY2(child.waitForFinished(Test::scaledMs(120000)), "the child did not end");
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        // A crash, a fatal tester failure or a non-zero code fails the row, and the child's stderr
        // is shown.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
        // A clean exit still fails if a sanitizer wrote a report.
        QVERIFY2(!errors.contains(QLatin1String("Sanitizer")) && !errors.contains(QLatin1String("runtime error")),
            qPrintable(errors));
    }
};

int main(int argc, char *argv[])
{
    // "--hold" needs at least the program, the flag, a case name and a holder kind. The fifth
    // argument is optional.
    if (argc >= 4 && qstrcmp(argv[1], "--hold") == 0) {
        const bool runLoop = argc >= 5 && qstrcmp(argv[4], "--run-loop") == 0;
        return holdAndExit(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), runLoop);
    }
    // Without "--hold" this is the parent that runs the test rows.
    QCoreApplication app(argc, argv);
    StaticHoldersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_staticholders.moc"
