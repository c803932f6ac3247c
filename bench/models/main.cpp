// The key list model and proxy on a large key ring, each figure beside the same work done on what
// an application would otherwise write: a QStandardItemModel holding the model's display texts
// under a plain QSortFilterProxyModel.
//
// (a) a model reset from the listed cache, (b) the data a view asks for while it paints the 40
// rows it shows, every column, (c) sorting by name and by expiry date, (d) filtering by a text
// that matches about 1 % of the keys, (e) the user-ID proxy over the flat model: its rebuild and
// the paint data of its rows (no plain counterpart: these are its own figures), (f) the
// hierarchical model: a reset from the cache and one certificate inserted into the full tree.

#include "../median.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <gpgme++/global.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Vemo;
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

// What a view asks for every cell it paints.
const int paintRoles[] = {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole, Qt::ForegroundRole,
    Qt::BackgroundRole, Qt::CheckStateRole};

int paint(const QAbstractItemModel &model, int rows)
{
    int answered = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            for (int role : paintRoles) {
                answered += index.data(role).isValid();
            }
        }
    }
    return answered;
}

std::unique_ptr<QStandardItemModel> plainCopy(const std::vector<std::vector<QString>> &texts)
{
    auto plain = std::make_unique<QStandardItemModel>(0, AbstractKeyListModel::ColumnCount);
    for (const auto &rowTexts : texts) {
        QList<QStandardItem *> items;
        items.reserve(rowTexts.size());
        for (const QString &text : rowTexts) {
            items.push_back(new QStandardItem(text));
        }
        plain->appendRow(items);
    }
    return plain;
}

void report(const char *what, double ours, double plain, double goal)
{
    std::printf("%-44s %9.2f ms   plain Qt %9.2f ms   ratio %.2f   goal < %.0f ms: %s\n", what, ours, plain,
        ours / plain, goal, ours < goal && ours <= plain ? "met" : "NOT met");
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
    parser.addOption(homedir);
    parser.addOption(rounds);
    parser.addOption(text);
    parser.process(app);
    if (!parser.isSet(homedir) || !QFileInfo(parser.value(homedir)).isDir()) {
        std::fprintf(stderr, "vemo-bench-models: --homedir DIR is needed (see make-bench-home.sh)\n");
        return 2;
    }
    qputenv("GNUPGHOME", QFile::encodeName(QFileInfo(parser.value(homedir)).absoluteFilePath()));
    GpgME::initializeLibrary();
    const int n = std::max(1, parser.value(rounds).toInt());

    const std::shared_ptr<KeyCache> cache = KeyCache::mutableInstance();
    {
        QEventLoop loop;
        QObject::connect(cache.get(), &KeyCache::keyListingDone, &loop, &QEventLoop::quit);
        cache->reload();
        loop.exec();
    }
    std::printf("keys in the cache: %zu\n", cache->keys().size());

    std::unique_ptr<AbstractKeyListModel> model(AbstractKeyListModel::createFlatKeyListModel(nullptr));
    KeyListSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    model->useKeyCache(true, KeyList::AllCachedKeys);

    // The plain version holds the model's display texts.
    std::vector<std::vector<QString>> texts(model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < AbstractKeyListModel::ColumnCount; ++column) {
            texts[row].push_back(model->index(row, column).data().toString());
        }
    }
    std::unique_ptr<QStandardItemModel> plain = plainCopy(texts);
    QSortFilterProxyModel plainProxy;
    plainProxy.setSourceModel(plain.get());
    plainProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto reset = [&] {
        model->useKeyCache(false, KeyList::AllCachedKeys);
        model->useKeyCache(true, KeyList::AllCachedKeys);
    };
    const auto nothing = [] { };

    // A reset of a model from the cache, beside the plain model built anew from the ready texts.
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
            [&] { plain = plainCopy(texts); });
        plainProxy.setSourceModel(plain.get());
        return std::make_pair(ours, theirs);
    };

    // (a) The reset itself.
    {
        const auto [ours, theirs] = resetFigures(*model);
        report("(a) model reset from the cache", ours, theirs, 30);
    }

    // (b) Right after a reset (nothing of the rows cached yet; the proxy has filtered the rows, as
    // it does before a view asks for anything) and once more on the same rows.
    {
        const double cold = timed(
            n,
            [&] {
                reset();
                proxy.rowCount();
            },
            [&] { paint(proxy, 40); });
        const double warm = timed(n, nothing, [&] { paint(proxy, 40); });
        const double theirs = timed(n, nothing, [&] { paint(plainProxy, 40); });
        report("(b) paint data, 40 rows x 17 columns, cold", cold, theirs, 1);
        report("(b) paint data, 40 rows x 17 columns, warm", warm, theirs, 1);
    }

    // (c) Each sort from the unsorted state; the first right after a reset.
    const std::pair<const char *, int> sortColumns[]
        = {{"name", AbstractKeyListModel::NameColumn}, {"expiry date", AbstractKeyListModel::ValidUntilColumn}};
    for (const auto &sortColumn : sortColumns) {
        const char *name = sortColumn.first;
        const int column = sortColumn.second;
        const auto unsort = [&] { proxy.sort(-1); };
        const double cold = timed(
            n,
            [&] {
                unsort();
                reset();
            },
            [&] { proxy.sort(column); });
        const double warm = timed(n, unsort, [&] { proxy.sort(column); });
        const double theirs = timed(n, [&] { plainProxy.sort(-1); }, [&] { plainProxy.sort(column); });
        report(qPrintable(QStringLiteral("(c) sort by %1, after a reset").arg(QLatin1String(name))), cold, theirs, 100);
        report(qPrintable(QStringLiteral("(c) sort by %1, again").arg(QLatin1String(name))), warm, theirs, 100);
    }
    proxy.sort(-1);
    plainProxy.sort(-1);

    // (d) Filtering: ours searches every user ID, the tags and the subkey fingerprints; the plain
    // proxy searches the name column's text.
    {
        const QString pattern = parser.value(text);
        const double ours = timed(
            n,
            [&] {
                proxy.setFilterFixedString(QString());
                proxy.rowCount();
            },
            [&] {
                proxy.setFilterFixedString(pattern);
                proxy.rowCount();
            });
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
        report("(d) filter by text", ours, theirs, 50);
    }
    proxy.setFilterFixedString(QString());

    // (e) Every change of its source rebuilds the user-ID proxy as a whole.
    {
        UserIDProxyModel userIDs;
        const double build
            = timed(n, [&] { userIDs.setSourceModel(nullptr); }, [&] { userIDs.setSourceModel(model.get()); });
        std::printf("user-ID rows: %d for %d keys\n", userIDs.rowCount(), model->rowCount());
        const double onReset = timed(n, nothing, [&] {
            reset();
            userIDs.rowCount();
        });
        const double modelReset = timed(n, [&] { userIDs.setSourceModel(nullptr); }, [&] { reset(); });
        userIDs.setSourceModel(model.get());
        const QModelIndex first = model->index(0, 0);
        const double onChange = timed(n, nothing, [&] { Q_EMIT model->dataChanged(first, first); });
        const double painted = timed(n, nothing, [&] { paint(userIDs, 40); });
        std::printf("%-44s %9.2f ms\n", "(e) user-ID proxy: set its source", build);
        std::printf("%-44s %9.2f ms   (the model's reset alone %.2f ms)\n",
            "(e) user-ID proxy: model reset and rebuild", onReset, modelReset);
        std::printf("%-44s %9.2f ms\n", "(e) user-ID proxy: rebuild on one key's change", onChange);
        std::printf("%-44s %9.2f ms\n", "(e) user-ID proxy: paint data, 40 rows x 17", painted);
    }

    // (f) The tree over the same keys; the plain version is the flat copy (a reset) and one row
    // inserted into it.
    {
        std::unique_ptr<AbstractKeyListModel> tree(AbstractKeyListModel::createHierarchicalKeyListModel(nullptr));
        const auto [ours, theirs] = resetFigures(*tree);
        std::printf("tree: %d top-level rows\n", tree->rowCount());
        report("(f) hierarchical model reset from the cache", ours, theirs, 30);

        const std::vector<GpgME::Key> keys = cache->keys();
        const auto certificate = std::find_if(
            keys.begin(), keys.end(), [](const GpgME::Key &key) { return key.protocol() == GpgME::CMS; });
        if (certificate == keys.end()) {
            std::printf("(f) no certificate in the home: insert not measured\n");
            return 0;
        }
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
        report("(f) hierarchical model, insert one certificate", insert, plainInsert, 5);
    }
    return 0;
}
