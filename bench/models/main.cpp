// The key list model and proxy on a large key ring, each figure beside the same work done on what
// an application would otherwise write: a QStandardItemModel holding the model's display texts
// under a plain QSortFilterProxyModel. Each line gives the ratio to the plain figure and, where
// there is one, the goal for it.
//
// (a) a model reset from the listed cache, (b) the data a view asks for while it paints the 40
// rows it shows, every column, (c) sorting by name and by expiry date, (d) filtering by a text
// that matches about 1 % of the keys, (e) the user-ID proxy over the flat model: its answer to
// one key's change and its own figures, (f) the hierarchical model: a reset from the cache and
// one certificate inserted, (g) the paint data of every row. Then the heap the rows' records
// take per key.
//
// "After a reload" is what a model does whenever the key cache announces a change (here: one
// key listed again): the keys come back as the same engine records, whose records the model
// keeps. "After a new listing" follows a refresh of the whole cache: every key is a new engine
// record, and the records are made as the rows are first asked for.
//
// --quick checks on the keys of $GNUPGHOME (the test fixture under ctest) that the rows give the
// same texts, order and matches as the plain reference, and times nothing.

#include "../benchhome.h"
#include "../median.h"
#include "check.h"
#include "plain.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gpgme++/global.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace Vemo;
using Bench::paint;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of n runs of work, each after an untimed setup.
double timed(int n, const std::function<void()> &setup, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        setup();
        const auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    return median(times);
}

// A figure beside the plain one; with a goal, the ratio at most goal, and with a time goal, the
// figure at most that many milliseconds as well.
void report(const char *what, double ours, double plain, std::optional<double> goal,
    std::optional<double> goalMs = std::nullopt)
{
    std::printf("%-52s %9.3f ms   plain Qt %9.3f ms   ratio %5.2f", what, ours, plain, ours / plain);
    if (goal) {
        std::printf("   goal <= %.1f: %s", *goal, ours / plain <= *goal ? "met" : "NOT met");
    }
    if (goalMs) {
        std::printf("   goal <= %.0f ms: %s", *goalMs, ours <= *goalMs ? "met" : "NOT met");
    }
    std::printf("\n");
}

// One frame of a display refreshed 60 times a second: typing into a search field must not wait
// longer for the rows it filters.
constexpr double frameMs = 16.0;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption homedir(
        QStringLiteral("homedir"), QStringLiteral("GnuPG home with the keys."), QStringLiteral("DIR"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Measurements of each kind."),
        QStringLiteral("N"), QStringLiteral("7"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("Filter text (about 1 % of the keys)."),
        QStringLiteral("TEXT"), QStringLiteral("bench42"));
    const QCommandLineOption quick(QStringLiteral("quick"),
        QStringLiteral("Check the rows against the plain reference on the keys of $GNUPGHOME; no timing."));
    parser.addOption(homedir);
    parser.addOption(rounds);
    parser.addOption(text);
    parser.addOption(quick);
    parser.process(app);
    const Bench::BenchHome home("vemo-bench-models",
        parser.isSet(quick) ? Bench::BenchHome::TestRunner : Bench::BenchHome::Given, parser.value(homedir));
    if (!home.isValid()) {
        return 2;
    }
    if (parser.isSet(quick)) {
        GpgME::initializeLibrary();
        return Bench::quickCheck();
    }
    GpgME::initializeLibrary();
    const int n = std::max(1, parser.value(rounds).toInt());
    // Every new listing takes about a second of the engine's time.
    const int listings = std::max(1, std::min(n, 5));

    const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    if (!Bench::listKeyCache(*cache)) {
        std::fprintf(stderr, "vemo-bench-models: the key cache did not list its keys\n");
        return 1;
    }
    std::printf("keys in the cache: %zu\n", cache->keys().size());

    std::unique_ptr<AbstractKeyListModel> model(AbstractKeyListModel::createFlatKeyListModel(nullptr));
    KeyListSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    model->useKeyCache(true, KeyList::AllCachedKeys);

    // The plain version holds the model's display texts.
    const std::vector<std::vector<QString>> texts = Bench::displayTexts(*model);
    std::unique_ptr<QStandardItemModel> plain = Bench::plainCopy(texts);
    QSortFilterProxyModel plainProxy;
    plainProxy.setSourceModel(plain.get());
    plainProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);

    // The cache announces a change of one key; the model reloads.
    const GpgME::Key relisted = cache->keys().front();
    const auto reload = [&] {
        cache->insert(relisted);
        proxy.rowCount();
    };
    const auto newListing = [&] {
        if (!Bench::listKeyCache(*cache)) {
            std::fprintf(stderr, "vemo-bench-models: the key cache did not list its keys\n");
            std::exit(1);
        }
        proxy.rowCount();
    };
    const auto nothing = [] { };

    // (a) A reset of a model from the cache, beside the plain model built anew from the ready texts.
    const auto resetFigures = [&](AbstractKeyListModel &m) {
        const double ours = timed(
            n, [&] { m.useKeyCache(false, KeyList::AllCachedKeys); },
            [&] { m.useKeyCache(true, KeyList::AllCachedKeys); });
        const double theirs = timed(
            n,
            [&] {
                plainProxy.setSourceModel(nullptr);
                plain.reset();
            },
            [&] { plain = Bench::plainCopy(texts); });
        plainProxy.setSourceModel(plain.get());
        return std::make_pair(ours, theirs);
    };
    {
        const auto [ours, theirs] = resetFigures(*model);
        report("(a) model reset from the cache", ours, theirs, {});
    }

    // (b) After the proxy has filtered the rows, as it does before a view asks for anything. The
    // plain proxy's counterpart of a reload filters its rows anew as well.
    {
        const double theirs = timed(n, nothing, [&] { paint(plainProxy, 40); });
        const double theirsRefiltered = timed(
            n,
            [&] {
                plainProxy.invalidate();
                plainProxy.rowCount();
            },
            [&] { paint(plainProxy, 40); });
        paint(proxy, 40);
        const double reloaded = timed(n, reload, [&] { paint(proxy, 40); });
        const double warm = timed(n, nothing, [&] { paint(proxy, 40); });
        const double fresh = timed(listings, newListing, [&] { paint(proxy, 40); });
        report("(b) paint 40 rows x 17 columns, after a reload", reloaded, theirsRefiltered, 2.0);
        report("(b) paint 40 rows x 17 columns, again", warm, theirs, 2.0);
        report("(b) paint 40 rows x 17 columns, after a new listing", fresh, theirs, 2.0);
    }

    // (c) Each sort from the unsorted state.
    const std::pair<const char *, int> sortColumns[]
        = {{"name", AbstractKeyListModel::NameColumn}, {"expiry date", AbstractKeyListModel::ValidUntilColumn}};
    for (const auto &[name, column] : sortColumns) {
        const auto unsort = [&] { proxy.sort(-1); };
        proxy.sort(column);
        const double reloaded = timed(
            n,
            [&] {
                unsort();
                reload();
            },
            [&] { proxy.sort(column); });
        const double again = timed(n, unsort, [&] { proxy.sort(column); });
        const double fresh = timed(
            listings,
            [&] {
                unsort();
                newListing();
            },
            [&] { proxy.sort(column); });
        const double theirs = timed(n, [&] { plainProxy.sort(-1); }, [&] { plainProxy.sort(column); });
        const QByteArray label = QByteArray("(c) sort by ") + name;
        report((label + ", after a reload").constData(), reloaded, theirs, 1.1);
        report((label + ", again").constData(), again, theirs, 1.1);
        report((label + ", after a new listing").constData(), fresh, theirs, {});
    }
    proxy.sort(-1);
    plainProxy.sort(-1);

    // (d) Filtering: ours searches every user ID, the tags and the subkey fingerprints; the plain
    // proxy searches the e-mail column's text.
    {
        const QString pattern = parser.value(text);
        const auto clear = [&] {
            proxy.setFilterFixedString(QString());
            proxy.rowCount();
        };
        const auto filter = [&] {
            proxy.setFilterFixedString(pattern);
            proxy.rowCount();
        };
        filter();
        const double ours = timed(n, clear, filter);
        const double fresh = timed(
            listings,
            [&] {
                clear();
                newListing();
            },
            filter);
        plainProxy.setFilterKeyColumn(AbstractKeyListModel::EMailColumn);
        const double theirs = timed(
            n,
            [&] {
                plainProxy.setFilterFixedString(QString());
                plainProxy.rowCount();
            },
            [&] {
                plainProxy.setFilterFixedString(pattern);
                plainProxy.rowCount();
            });
        std::printf("filter text \"%s\": %d of %d keys (plain: %d)\n", qPrintable(pattern), proxy.rowCount(),
            model->rowCount(), plainProxy.rowCount());
        report("(d) filter by text", ours, theirs, 1.2);
        report("(d) filter by text, after a new listing", fresh, theirs, 2.0, frameMs);
        proxy.setFilterFixedString(QString());
        plainProxy.setFilterFixedString(QString());
    }

    // (e) The user-ID proxy over the flat model.
    {
        UserIDProxyModel userIDs;
        const double build
            = timed(n, [&] { userIDs.setSourceModel(nullptr); }, [&] { userIDs.setSourceModel(model.get()); });
        std::printf("user-ID rows: %d for %d keys\n", userIDs.rowCount(), model->rowCount());
        const double onReset = timed(n, nothing, [&] {
            reload();
            userIDs.rowCount();
        });
        // One key listed anew in the model (the cache's newer listing of it): the model announces
        // the row changed, and the proxy replaces that key's rows.
        const GpgME::Key changed = model->key(model->index(model->rowCount() / 2, 0));
        QSignalSpy inserted(&userIDs, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&userIDs, &QAbstractItemModel::rowsRemoved);
        QSignalSpy dataChanged(&userIDs, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&userIDs, &QAbstractItemModel::modelReset);
        const QModelIndex row = model->index(changed);
        const double onChange = timed(n, nothing, [&] { Q_EMIT model->dataChanged(row, row); });
        const int announced = int(inserted.size() + removed.size() + dataChanged.size());
        const auto resetsOnChange = static_cast<long long>(resets.size());
        const double modelChange = timed(n, nothing, [&] { model->addKey(changed); });
        const double painted = timed(n, nothing, [&] { paint(userIDs, 40); });
        std::printf("%-52s %9.3f ms   goal <= 0.2 ms: %s   (%d announcements, %lld resets for %d changes)\n",
            "(e) user-ID proxy: one key's change", onChange, onChange <= 0.2 ? "met" : "NOT met", announced,
            resetsOnChange, n);
        std::printf("%-52s %9.3f ms\n", "(e) the model's change of one key, all following", modelChange);
        std::printf("%-52s %9.3f ms\n", "(e) user-ID proxy: set its source", build);
        std::printf("%-52s %9.3f ms\n", "(e) user-ID proxy: a reload of the model", onReset);
        std::printf("%-52s %9.3f ms\n", "(e) user-ID proxy: paint 40 rows x 17 columns", painted);
    }

    // (f) The tree over the same keys; the plain version is the flat copy (a reset) and one row
    // inserted into it.
    {
        std::unique_ptr<AbstractKeyListModel> tree(AbstractKeyListModel::createHierarchicalKeyListModel(nullptr));
        const auto [ours, theirs] = resetFigures(*tree);
        std::printf("tree: %d top-level rows\n", tree->rowCount());
        report("(f) hierarchical model reset from the cache", ours, theirs, {});

        const std::vector<GpgME::Key> keys = cache->keys();
        const auto certificate = std::find_if(
            keys.begin(), keys.end(), [](const GpgME::Key &key) { return key.protocol() == GpgME::CMS; });
        if (certificate == keys.end()) {
            std::printf("(f) no certificate in the home: insert not measured\n");
        } else {
            const double insert = timed(n, [&] { tree->removeKey(*certificate); }, [&] { tree->addKey(*certificate); });
            const double plainInsert = timed(
                n, [&] { plain->removeRow(0); },
                [&] {
                    QList<QStandardItem *> items;
                    for (const QString &text : texts.front()) {
                        items.push_back(new QStandardItem(text));
                    }
                    plain->insertRow(0, items);
                });
            report("(f) hierarchical model, insert one certificate", insert, plainInsert, 2.0);
        }
    }

    // (g) Every row, as a view shows them all (or a test reads them); the first time after a new
    // listing makes every record. Then the heap the records take.
    {
        const int rows = model->rowCount();
        const double theirs = timed(listings, nothing, [&] { paint(plainProxy, rows); });
        newListing();
        const size_t before = heapInUse();
        const auto start = Clock::now();
        paint(proxy, rows);
        const double fresh = msSince(start);
        const size_t painted = heapInUse();
        proxy.setFilterFixedString(parser.value(text));
        proxy.rowCount();
        const size_t searched = heapInUse();
        proxy.setFilterFixedString(QString());
        const double warm = timed(listings, nothing, [&] { paint(proxy, rows); });
        report("(g) paint every row, again", warm, theirs, 2.0);
        report("(g) paint every row, after a new listing", fresh, theirs, 2.0);
        std::printf("records: %zd bytes per key for the rows' texts, dates and look, %zd more for the search "
                    "texts (goal <= 1024 in all: %s)\n",
            rows ? ssize_t(painted - before) / rows : 0, rows ? ssize_t(searched - painted) / rows : 0,
            rows && (searched - before) / rows <= 1024 ? "met" : "NOT met");
    }
    return 0;
}
