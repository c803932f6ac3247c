// Every input of a cell besides the key itself (the distinguished-name attribute order, the default
// locale, the time zone, the key filters' look, the application's font, the colour scheme where
// the high-contrast look hides the filters' colours) is announced by every
// model and proxy that shows it: each changed cell is covered by a dataChanged (in its role, or in
// every role) or a reset, once the event loop ran; a sorting proxy stacked above is in the order
// of the values shown now and a filtering proxy shows the rows a new one shows. One table: each
// input for each model.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>
#include <Vemo/models/subkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvcolorschememanager.h>

#include "announcedcells.h"
#include "expectedcells.h"
#include "support/cachedkeys.h"
#include "support/highcontrast.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>

using namespace Vemo;
using namespace Vemo::Test;
using Model = AbstractKeyListModel;

namespace {

class SortingProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::lessThan;
};

// Empty when the rows under every parent are in the proxy's order of the values shown now.
QString misordered(const SortingProxy &proxy, const QModelIndex &parent = {})
{
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        const QModelIndex index = proxy.index(row, proxy.sortColumn(), parent);
        if (row > 0) {
            const QModelIndex previous = proxy.index(row - 1, proxy.sortColumn(), parent);
            if (proxy.lessThan(proxy.mapToSource(index), proxy.mapToSource(previous))) {
                return QStringLiteral("%1 before %2")
                    .arg(previous.data(proxy.sortRole()).toString(), index.data(proxy.sortRole()).toString());
            }
        }
        if (const QString problem = misordered(proxy, proxy.index(row, 0, parent)); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// The source rows a proxy shows, as paths of source row numbers, in the source's order.
QStringList shownRows(const QSortFilterProxyModel &proxy, const QModelIndex &parent = {}, const QString &prefix = {})
{
    QStringList rows;
    for (int row = 0; row < proxy.rowCount(parent); ++row) {
        const QModelIndex index = proxy.index(row, 0, parent);
        const QString path = prefix + QLatin1Char('/') + QString::number(proxy.mapToSource(index).row());
        rows << path << shownRows(proxy, index, path);
    }
    rows.sort();
    return rows;
}

void writeFilterLook(const char *background)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/libvemorarc"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("[Key Filter #1]\nid=look\nmatch-contexts=appearance\nbackground-color=") + background
        + "\nfont-italic=true\n");
}

// Created at noon UTC on 20 December 2023, at noon and at 23:00 UTC on 5 March 2024: the first
// sorts first as written in the United States, last as written in Germany; the last two fall on
// the next day 14 hours east of UTC.
constexpr long december = 1703073600;
constexpr long marchNoon = 1709640000;
constexpr long marchLate = 1709679600;
constexpr long marchMidnight = 1709596800;

} // namespace

class AnnouncementsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::vector<GpgME::Key> keys;
    GpgME::Key shownKey;
    const QFont initialFont = QApplication::font();

    GpgME::Key certificate(const char *fpr, const char *issuer, const char *subject, long created)
    {
        auto b = arena->key();
        b.fingerprint(fpr).protocol(GpgME::CMS).keyListMode(0x1).chainID(issuer);
        b.subkey().capabilities("sc").timestamp(created);
        b.userID(subject);
        b.userID("<cert@example.org>").email("cert@example.org");
        return b.key();
    }

private Q_SLOTS:
    void initTestCase()
    {
        arena = std::make_unique<Test::KeyArena>();
        // Roots without a common name (their names are their subjects, in the attribute order),
        // one with a certificate below it.
        const char *alpha = "A000000000000000000000000000000000000001";
        const char *beta = "B000000000000000000000000000000000000002";
        keys.push_back(certificate(alpha, alpha, "O=Alpha,C=ZZ", marchLate));
        keys.push_back(certificate(beta, beta, "O=Beta,C=AA", marchNoon));
        keys.push_back(certificate("C000000000000000000000000000000000000003", alpha, "O=Gamma,C=MM", december));
        // OpenPGP keys of several user IDs created on days of March at hours of the day: 14 hours
        // east of UTC those after 10:00 fall on the next day, and the rows sort anew.
        for (int i = 0; i < 24; ++i) {
            auto b = arena->key();
            const QByteArray fpr = QByteArray("D0") + QByteArray::number(10 + i) + QByteArray(36, '0');
            b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(0x1);
            b.subkey().capabilities("sc").timestamp(marchMidnight + 86400 * ((i * 5) % 24) + 3600 * ((i * 7) % 24));
            for (int u = 0; u < 1 + i % 3; ++u) {
                const QByteArray id = "U" + QByteArray::number(i) + "-" + QByteArray::number(u) + " <u@example.org>";
                b.userID(id.constData()).email("u@example.org").lastUpdate(marchLate - 3600 * (i % 5));
            }
            keys.push_back(b.key());
        }
        // The key of the subkey and user-ID lists: subkeys and certifications of the three days.
        auto b = arena->key();
        b.fingerprint("E000000000000000000000000000000000000005").protocol(GpgME::CMS).keyListMode(0x1);
        b.chainID("E000000000000000000000000000000000000005");
        for (long created : {marchLate, marchNoon, december}) {
            b.subkey().capabilities("sc").timestamp(created);
        }
        for (const char *subject : {"O=Alpha,C=ZZ", "O=Beta,C=AA"}) {
            auto userID = b.userID(subject);
            userID.signature("1111111111111111").timestamp(marchLate);
            userID.signature("2222222222222222").timestamp(marchNoon);
            userID.signature("3333333333333333").timestamp(december);
        }
        shownKey = b.key();
        keys.push_back(shownKey);
    }

    void cleanupTestCase()
    {
        keys.clear();
        shownKey = GpgME::Key();
        arena.reset();
    }

    void everyChangedCellIsAnnounced_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("model");
        for (const char *input :
            {"attribute order", "default locale", "time zone", "filter look", "font", "colour scheme"}) {
            for (const char *model :
                {"flat", "tree", "tree proxy", "rearranging proxy", "subkey list", "user-ID list", "user-ID proxy",
                    "tree proxy over a rearranging proxy", "user-ID proxy over a sorted tree proxy"}) {
                QTest::addRow("%s, %s", input, model) << QString::fromLatin1(input) << QString::fromLatin1(model);
            }
        }
    }

    // The input changes, the event loop runs, the rows are asked for as a view paints them, and
    // the loop runs again.
    void everyChangedCellIsAnnounced()
    {
        QFETCH(QString, input);
        QFETCH(QString, model);
        // The colour scheme decides only in high-contrast mode, which a process reads once.
        if (input == QLatin1String("colour scheme") && !SystemInfo::isHighContrastModeActive()) {
            const QByteArray row = QByteArray("everyChangedCellIsAnnounced:") + QTest::currentDataTag();
            QCOMPARE(Test::runInHighContrast(row.constData()), 0);
            return;
        }
        const Test::PlainTextSettings plain;
        writeFilterLook("255,0,0");
        KeyFilterManager::instance()->reload();

        // The model and what it stands on.
        std::vector<std::unique_ptr<QObject>> below;
        QAbstractItemModel *shown = nullptr;
        int nameColumn = Model::NameColumn;
        int dateColumn = Model::ValidFromColumn;
        const auto keyList = [&below, this](bool tree) {
            Model *m = tree ? Model::createHierarchicalKeyListModel(nullptr) : Model::createFlatKeyListModel(nullptr);
            below.emplace_back(m);
            m->setKeys(keys);
            m->setGroups(
                {KeyGroup(QStringLiteral("g"), QStringLiteral("Group"), {keys.front()}, KeyGroup::ApplicationConfig)});
            return m;
        };
        if (model == QLatin1String("flat") || model == QLatin1String("tree")) {
            shown = keyList(model == QLatin1String("tree"));
        } else if (model == QLatin1String("tree proxy")) {
            auto *proxy = new KeyListSortFilterProxyModel;
            proxy->setSourceModel(keyList(true));
            below.emplace_back(proxy);
            shown = proxy;
        } else if (model == QLatin1String("rearranging proxy")) {
            auto *proxy = new KeyRearrangeColumnsProxyModel;
            proxy->setSourceModel(keyList(true));
            proxy->setSourceColumns({Model::FingerprintColumn, Model::NameColumn, Model::ValidFromColumn});
            below.emplace_back(proxy);
            shown = proxy;
            nameColumn = 1;
            dateColumn = 2;
        } else if (model == QLatin1String("tree proxy over a rearranging proxy")) {
            auto *rearranging = new KeyRearrangeColumnsProxyModel;
            rearranging->setSourceModel(keyList(true));
            rearranging->setSourceColumns({Model::FingerprintColumn, Model::NameColumn, Model::ValidFromColumn});
            below.emplace_back(rearranging);
            auto *proxy = new KeyListSortFilterProxyModel;
            proxy->setSourceModel(rearranging);
            proxy->sort(2);
            below.emplace_back(proxy);
            shown = proxy;
            nameColumn = 1;
            dateColumn = 2;
        } else if (model == QLatin1String("user-ID proxy over a sorted tree proxy")) {
            auto *sortedKeys = new KeyListSortFilterProxyModel;
            sortedKeys->setSourceModel(keyList(false));
            sortedKeys->sort(Model::ValidFromColumn);
            below.emplace_back(sortedKeys);
            auto *proxy = new UserIDProxyModel;
            proxy->setSourceModel(sortedKeys);
            below.emplace_back(proxy);
            shown = proxy;
        } else if (model == QLatin1String("user-ID proxy")) {
            auto *proxy = new UserIDProxyModel;
            proxy->setSourceModel(keyList(false));
            below.emplace_back(proxy);
            shown = proxy;
        } else if (model == QLatin1String("subkey list")) {
            auto *subkeys = new SubkeyListModel;
            subkeys->setKey(shownKey);
            below.emplace_back(subkeys);
            shown = subkeys;
            nameColumn = 0;
            dateColumn = 2;
        } else {
            auto *userIDs = new UserIDListModel;
            userIDs->setKey(shownKey);
            below.emplace_back(userIDs);
            shown = userIDs;
            nameColumn = 0;
            dateColumn = 5;
        }

        // A sorting and a filtering proxy above it, on the cells the input changes.
        int column = dateColumn;
        int role = Qt::DisplayRole;
        int sortRole = -1;
        QString pattern;
        if (input == QLatin1String("attribute order")) {
            column = nameColumn;
            pattern = QStringLiteral("^C=");
        } else if (input == QLatin1String("default locale")) {
            pattern = QStringLiteral("^3/5/24$");
        } else if (input == QLatin1String("time zone")) {
            // Filtered by the day and sorted by its text, which has more distinct values.
            role = Qt::EditRole;
            sortRole = Qt::DisplayRole;
            pattern = QStringLiteral("2024-03-06");
        } else if (input == QLatin1String("filter look")) {
            column = nameColumn;
            role = Qt::BackgroundRole;
            pattern = QStringLiteral("#00ff00");
        } else if (input == QLatin1String("colour scheme")) {
            // The high-contrast look shows no colours of the filters; a chosen scheme shows them.
            column = nameColumn;
            role = Qt::BackgroundRole;
            pattern = QStringLiteral("#ff0000");
        } else {
            column = nameColumn;
            role = Qt::FontRole;
            pattern = QStringLiteral(",17,");
        }
        SortingProxy sorted;
        sorted.setSortRole(sortRole < 0 ? role : sortRole);
        sorted.setSourceModel(shown);
        sorted.sort(column);
        QSortFilterProxyModel filtered;
        filtered.setRecursiveFilteringEnabled(true);
        filtered.setFilterRole(role);
        filtered.setFilterKeyColumn(column);
        filtered.setFilterRegularExpression(pattern);
        filtered.setSourceModel(shown);
        // Every model of the stack, the ones below the shown one too.
        std::vector<QAbstractItemModel *> watchedModels = {shown, &sorted, &filtered};
        for (const std::unique_ptr<QObject> &object : below) {
            if (auto *model = qobject_cast<QAbstractItemModel *>(object.get()); model && model != shown) {
                watchedModels.push_back(model);
            }
        }
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QAbstractItemModel *watched : watchedModels) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                watched, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
        QCOMPARE(misordered(sorted), QString());
        const Snapshot before(*shown);
        askAsAView(sorted);
        askAsAView(filtered);
        QCoreApplication::processEvents();

        const Announcements announced(shown);
        if (input == QLatin1String("attribute order")) {
            DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O")});
        } else if (input == QLatin1String("default locale")) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        } else if (input == QLatin1String("time zone")) {
            qputenv("TZ", "Pacific/Kiritimati");
            tzset();
        } else if (input == QLatin1String("filter look")) {
            writeFilterLook("0,255,0");
            KeyFilterManager::instance()->reload();
        } else if (input == QLatin1String("colour scheme")) {
            TvColorSchemeManager::instance()->activateScheme(QStringLiteral("Breeze"));
        } else {
            QFont bigger = initialFont;
            bigger.setPointSize(17);
            QApplication::setFont(bigger);
        }
        QCoreApplication::processEvents();
        // Painted: the sorting proxy's rows, then the filtering proxy's.
        askAsAView(sorted);
        askAsAView(filtered);
        const Snapshot after(*shown);
        QCoreApplication::processEvents();

        int changed = 0;
        QCOMPARE(unannounced(before, after, announced, &changed), QString());
        QCOMPARE(misordered(sorted), QString());
        QSortFilterProxyModel fresh;
        fresh.setRecursiveFilteringEnabled(true);
        fresh.setFilterRole(role);
        fresh.setFilterKeyColumn(column);
        fresh.setFilterRegularExpression(pattern);
        fresh.setSourceModel(shown);
        QCOMPARE(shownRows(filtered), shownRows(fresh));
        // Where the model shows the input, the rows show the change.
        const bool look = input == QLatin1String("filter look") || input == QLatin1String("font")
            || input == QLatin1String("colour scheme");
        const bool showsCells
            = !(model == QLatin1String("subkey list") && (look || input == QLatin1String("attribute order")))
            && !(model == QLatin1String("user-ID list") && look);
        QCOMPARE(changed > 0, showsCells);
    }

    // The look and the font as before the row.
    void cleanup()
    {
        QApplication::setFont(initialFont);
        TvColorSchemeManager::instance()->activateScheme(QString());
        writeFilterLook("");
        KeyFilterManager::instance()->reload();
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(AnnouncementsTest)

#include "tst_announcements.moc"
