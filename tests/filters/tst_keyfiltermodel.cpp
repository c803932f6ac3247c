/*
 * Checks KeyFilterModel, which lists custom filters ahead of the rows of the KeyFilterManager
 * singleton's model and maps the shifted rows back to the manager's rows. Each prependCustomFilter
 * call puts its filter on top and resets the model. A protocol restriction set on the manager also
 * drops custom DefaultKeyFilters whose OpenPGP criterion contradicts it, and rewrites the
 * criterion of those it keeps; ForeignFilter, a plain KeyFilter, is left alone. All tests share
 * the one manager: cleanup lifts any restriction, the config tests undo their file with scope
 * guards, and managerDestroyed deletes the manager, so it must run last.
 */
#include <Vemo/filters/keyfiltermodel.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTest>

using namespace Vemo;

namespace {

// Name, icon and description are built from the id, so each role can be checked by its text. The
// Filtering context lets proxies that accept filtering filters show it, and isOpenPGP decides
// whether a protocol restriction keeps it.
std::shared_ptr<DefaultKeyFilter> makeFilter(const QString &id, DefaultKeyFilter::TriState isOpenPGP)
{
    auto filter = std::make_shared<DefaultKeyFilter>();
    filter->setId(id);
    filter->setName(QStringLiteral("Name of ") + id);
    filter->setIcon(QStringLiteral("icon-") + id);
    filter->setDescription(QStringLiteral("Description of ") + id);
    filter->setMatchContexts(KeyFilter::Filtering);
    filter->setIsOpenPGP(isOpenPGP);
    return filter;
}

// A filter of the application's own making; protocol restrictions never touch it.
class ForeignFilter : public KeyFilter
{
public:
    bool matches(const GpgME::Key &, MatchContexts) const override { return true; }
    bool matches(const GpgME::UserID &, MatchContexts) const override { return true; }
    unsigned int specificity() const override { return 0; }
    QString id() const override { return QStringLiteral("foreign"); }
    // Any match context, so a proxy that accepts only Filtering filters still shows it.
    MatchContexts availableMatchContexts() const override { return AnyMatchContext; }
    QColor fgColor() const override { return {}; }
    QColor bgColor() const override { return {}; }
    QString name() const override { return QStringLiteral("Foreign"); }
    QString icon() const override { return {}; }
    QString description() const override { return {}; }
    FontDescription fontDescription() const override { return {}; }
};

// An invalid index gives an invalid QVariant, so the result is a null pointer past the last row.
std::shared_ptr<KeyFilter> filterAt(const QAbstractItemModel &model, int row)
{
    return model.index(row, 0).data(KeyFilterManager::FilterRole).value<std::shared_ptr<KeyFilter>>();
}

QStringList idsOf(const QAbstractItemModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.index(row, 0).data(KeyFilterManager::FilterIdRole).toString());
    }
    return ids;
}

} // namespace

class KeyFilterModelTest : public QObject
{
    Q_OBJECT

    QAbstractItemModel *managerModel() const { return KeyFilterManager::instance()->model(); }
    // Asked afresh each time, because reloads and protocol changes alter the manager's row count.
    int managerRows() const { return managerModel()->rowCount(); }

private Q_SLOTS:
    // Lifts the restriction after each test, so later tests see every row. Unlike the manager
    // test, it keeps the singleton alive.
    void cleanup() { KeyFilterManager::instance()->alwaysFilterByProtocol(GpgME::UnknownProtocol); }

    void withoutCustomFilters()
    {
        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(managerRows() > 0);
        QCOMPARE(model.rowCount(), managerRows());
        QCOMPARE(model.columnCount(), 1);
        for (int row = 0; row < managerRows(); ++row) {
            const QModelIndex ours = model.index(row, 0);
            const QModelIndex theirs = managerModel()->index(row, 0);
            QVERIFY(!model.isCustomFilter(row));
            for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::DecorationRole), int(Qt::ToolTipRole),
                     int(KeyFilterManager::FilterIdRole)}) {
                QCOMPARE(ours.data(role), theirs.data(role));
            }
            // The match contexts are compared as values rather than as QVariants.
            QCOMPARE(ours.data(KeyFilterManager::FilterMatchContextsRole).value<KeyFilter::MatchContexts>(),
                theirs.data(KeyFilterManager::FilterMatchContextsRole).value<KeyFilter::MatchContexts>());
            QCOMPARE(filterAt(model, row), filterAt(*managerModel(), row));
        }
    }

    void customRows()
    {
        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        const auto a = makeFilter(QStringLiteral("a"), DefaultKeyFilter::DoesNotMatter);
        const auto b = makeFilter(QStringLiteral("b"), DefaultKeyFilter::DoesNotMatter);
        model.prependCustomFilter(a);
        model.prependCustomFilter(b);
        // Each prepend resets the model once.
        QCOMPARE(resets.count(), 2);

        QCOMPARE(model.rowCount(), managerRows() + 2);
        // b was prepended last, so it is on top.
        QCOMPARE(idsOf(model).mid(0, 2), (QStringList {"b", "a"}));
        QCOMPARE(idsOf(model).mid(2), idsOf(*managerModel()));
        QVERIFY(model.isCustomFilter(0));
        QVERIFY(model.isCustomFilter(1));
        QVERIFY(!model.isCustomFilter(2));
        // A negative row is not a custom filter.
        QVERIFY(!model.isCustomFilter(-1));

        const QModelIndex first = model.index(0, 0);
        QCOMPARE(first.data(Qt::DisplayRole), QVariant(QStringLiteral("Name of b")));
        QCOMPARE(first.data(Qt::EditRole), QVariant(QStringLiteral("Name of b")));
        QCOMPARE(first.data(Qt::DecorationRole), QVariant(QStringLiteral("icon-b")));
        QCOMPARE(first.data(Qt::ToolTipRole), QVariant(QStringLiteral("Description of b")));
        QCOMPARE(first.data(KeyFilterManager::FilterIdRole), QVariant(QStringLiteral("b")));
        QCOMPARE(first.data(KeyFilterManager::FilterMatchContextsRole).value<KeyFilter::MatchContexts>(),
            KeyFilter::MatchContexts(KeyFilter::Filtering));
        QCOMPARE(filterAt(model, 0), std::shared_ptr<KeyFilter>(b));
        QCOMPARE(filterAt(model, 1), std::shared_ptr<KeyFilter>(a));
        // Custom rows give no font.
        QVERIFY(!first.data(Qt::FontRole).isValid());
        QVERIFY(!first.data(Qt::UserRole + 100).isValid());

        // Custom and manager rows share these flags: selectable, but not editable.
        QCOMPARE(model.flags(first), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        QCOMPARE(model.flags(model.index(2, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    }

    void indexes()
    {
        KeyFilterModel model;
        model.prependCustomFilter(makeFilter(QStringLiteral("c"), DefaultKeyFilter::DoesNotMatter));
        const int rows = model.rowCount();

        QVERIFY(!model.index(-1, 0).isValid());
        QVERIFY(!model.index(rows, 0).isValid());
        QVERIFY(!model.index(0, 1).isValid());
        // The list is flat, so a row has no children and no parent.
        QVERIFY(!model.index(0, 0, model.index(1, 0)).isValid());
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        QCOMPARE(model.rowCount(model.index(1, 0)), 0);
        QVERIFY(!model.parent(model.index(1, 0)).isValid());
        QCOMPARE(model.sibling(1, 0, model.index(0, 0)), model.index(1, 0));
        // sibling also works across the boundary between custom rows and manager rows.
        QCOMPARE(model.sibling(0, 0, model.index(rows - 1, 0)), model.index(0, 0));

        // A shifted row answers through the base proxy's own mapping, which it carries along.
        QVERIFY(!model.index(0, 0).internalPointer());
        QVERIFY(model.index(1, 0).internalPointer());
        // With one custom row, model row r shows manager row r - 1.
        for (int row = 1; row < rows; ++row) {
            QCOMPARE(
                model.index(row, 0).data(Qt::DisplayRole), managerModel()->index(row - 1, 0).data(Qt::DisplayRole));
        }
    }

    void mapping()
    {
        KeyFilterModel model;
        model.prependCustomFilter(makeFilter(QStringLiteral("m"), DefaultKeyFilter::DoesNotMatter));
        // A custom row has no source index.
        QVERIFY(!model.mapToSource(model.index(0, 0)).isValid());
        QVERIFY(!model.mapToSource(QModelIndex()).isValid());
        QCOMPARE(model.mapToSource(model.index(1, 0)), managerModel()->index(0, 0));
        QCOMPARE(model.mapToSource(model.index(3, 0)), managerModel()->index(2, 0));
        QCOMPARE(model.mapFromSource(managerModel()->index(0, 0)), model.index(1, 0));
        // One custom row shifts everything by one: manager row 4 maps to model row 5.
        QCOMPARE(model.mapFromSource(managerModel()->index(4, 0)), model.index(5, 0));
        QVERIFY(!model.mapFromSource(QModelIndex()).isValid());
    }

    void protocolRestriction()
    {
        KeyFilterManager *manager = KeyFilterManager::instance();
        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto foreign = std::make_shared<ForeignFilter>();
        // Prepended before any restriction; it stays through every change that follows.
        model.prependCustomFilter(foreign);

        manager->alwaysFilterByProtocol(GpgME::CMS);
        const int managerCount = managerRows();
        QCOMPARE(model.rowCount(), managerCount + 1);

        const auto openpgp = makeFilter(QStringLiteral("openpgp"), DefaultKeyFilter::Set);
        model.prependCustomFilter(openpgp);
        // A filter that demands OpenPGP is rejected while CMS is in force, so the row count is
        // unchanged.
        QCOMPARE(model.rowCount(), managerCount + 1);
        QVERIFY(!idsOf(model).contains(QStringLiteral("openpgp")));

        const auto any = makeFilter(QStringLiteral("any"), DefaultKeyFilter::DoesNotMatter);
        model.prependCustomFilter(any);
        QCOMPARE(model.rowCount(), managerCount + 2);
        // The accepted filter object itself is changed: DoesNotMatter became NotSet to match CMS.
        QCOMPARE(any->isOpenPGP(), DefaultKeyFilter::NotSet);
        QCOMPARE(filterAt(model, 0), std::shared_ptr<KeyFilter>(any));

        // Now restricted to CMS, it contradicts OpenPGP.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        manager->alwaysFilterByProtocol(GpgME::OpenPGP);
        // Only checks that at least one reset happens, not an exact number.
        QVERIFY(resets.count() >= 1);
        QCOMPARE(idsOf(model).mid(0, 1), QStringList {"foreign"});
        QVERIFY(!idsOf(model).contains(QStringLiteral("any")));
        // "any" now carries NotSet, which contradicts OpenPGP, so it is dropped, while foreign
        // stays on top.
        QCOMPARE(model.rowCount(), managerRows() + 1);

        // A lifted restriction changes nothing any more.
        manager->alwaysFilterByProtocol(GpgME::UnknownProtocol);
        // Neither "any" nor "openpgp" comes back; only foreign remains ahead of the manager rows.
        QCOMPARE(model.rowCount(), managerRows() + 1);
        QCOMPARE(filterAt(model, 0), std::shared_ptr<KeyFilter>(foreign));
    }

    // Every configured filter is a row, whatever it is for; one that only gives keys their look
    // matches no key when it filters, so a list filtered by it is empty.
    void configuredFiltersOfEveryContext()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/libvemorarc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Key Filter #1]\nid=look\nis-revoked=false\nmatch-contexts=appearance\n\n"
                   "[Key Filter #2]\nid=filter\nis-revoked=false\nmatch-contexts=filtering\n\n"
                   "[Key Filter #3]\nid=both\nis-revoked=false\n");
        file.close();
        // The guard runs when the scope ends, even when a failed check returns early, so later
        // tests go back to the built-in filters only.
        const auto removeFile = qScopeGuard([&file] {
            file.remove();
            KeyFilterManager::instance()->reload();
        });
        // The singleton already exists from earlier tests, so it must reload to see the new file.
        KeyFilterManager::instance()->reload();

        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList ids = idsOf(model);
        // Seven built-ins plus three configured filters, and the configured ones come last, at
        // rows 7 to 9.
        QCOMPARE(ids.size(), 10);
        QCOMPARE(ids.mid(7), (QStringList {QStringLiteral("look"), QStringLiteral("filter"), QStringLiteral("both")}));
        const auto contexts = [&model](int row) {
            return model.index(row, 0)
                .data(KeyFilterManager::FilterMatchContextsRole)
                .value<KeyFilter::MatchContexts>();
        };
        QCOMPARE(contexts(7), KeyFilter::MatchContexts(KeyFilter::Appearance));
        QCOMPARE(contexts(8), KeyFilter::MatchContexts(KeyFilter::Filtering));
        // A filter with no match-contexts line gets every context.
        QCOMPARE(contexts(9), KeyFilter::MatchContexts(KeyFilter::AnyMatchContext));

        // The key is not revoked, so is-revoked=false holds for all three filters.
        Test::KeyArena arena;
        Test::KeyBuilder builder = arena.key();
        builder.fingerprint("AAAA000000000000000000000000000000000001");
        builder.subkey().capabilities("sce");
        builder.userID("Alice <alice@example.org>");
        std::unique_ptr<AbstractKeyListModel> keys(AbstractKeyListModel::createFlatKeyListModel(nullptr));
        keys->setKeys({builder.key()});
        KeyListSortFilterProxyModel proxy;
        proxy.setSourceModel(keys.get());
        const QList<int> shown = {0, 1, 1};
        for (int i = 0; i < 3; ++i) {
            const std::shared_ptr<KeyFilter> filter = filterAt(model, 7 + i);
            // In the Appearance context "look" and "both" match (i 0 and 2), while "filter",
            // limited to Filtering, does not.
            QCOMPARE(filter->matches(builder.key(), KeyFilter::Appearance), i != 1);
            proxy.setKeyFilter(filter);
            QCOMPARE(proxy.rowCount(), shown[i]);
        }
        // The source is detached before the key model is destroyed, so the proxy is never left
        // pointing at a deleted model.
        proxy.setSourceModel(nullptr);
        keys.reset();
    }

    // The combo box proxy of the README over the model: rows of filters that can filter, through
    // custom filters prepended, a manager reload and a protocol restriction, under the model tester.
    void choosingProxyOverTheModel()
    {
        // Accepts only the rows whose match contexts include Filtering.
        class FilteringFilters : public QSortFilterProxyModel
        {
        public:
            using QSortFilterProxyModel::QSortFilterProxyModel;

        protected:
            bool filterAcceptsRow(int row, const QModelIndex &parent) const override
            {
                const QModelIndex index = sourceModel()->index(row, 0, parent);
                return index.data(Vemo::KeyFilterManager::FilterMatchContextsRole)
                    .value<Vemo::KeyFilter::MatchContexts>()
                    .testFlag(Vemo::KeyFilter::Filtering);
            }
        };
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/libvemorarc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Key Filter #1]\nid=look\nis-revoked=true\nmatch-contexts=appearance\n");
        file.close();
        const auto removeFile = qScopeGuard([&file] {
            file.remove();
            KeyFilterManager::instance()->reload();
        });
        KeyFilterManager::instance()->reload();

        KeyFilterModel model;
        FilteringFilters choosable;
        choosable.setSourceModel(&model);
        // In Fatal mode the tester stops the run at the first inconsistency it finds.
        QAbstractItemModelTester tester(&choosable, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QVERIFY(idsOf(model).contains(QStringLiteral("look")));
        QVERIFY(!idsOf(choosable).contains(QStringLiteral("look")));
        // Only "look" is hidden.
        QCOMPARE(choosable.rowCount(), model.rowCount() - 1);

        auto lookOnly = makeFilter(QStringLiteral("custom-look"), DefaultKeyFilter::DoesNotMatter);
        lookOnly->setMatchContexts(KeyFilter::Appearance);
        model.prependCustomFilter(lookOnly);
        model.prependCustomFilter(makeFilter(QStringLiteral("custom"), DefaultKeyFilter::DoesNotMatter));
        // "custom" was prepended last, so it heads the proxy, and the Appearance-only custom-look
        // is hidden.
        QCOMPARE(idsOf(choosable).value(0), QStringLiteral("custom"));
        QVERIFY(!idsOf(choosable).contains(QStringLiteral("custom-look")));
        QCOMPARE(choosable.rowCount(), model.rowCount() - 2);

        KeyFilterManager::instance()->reload();
        // Custom rows survive a manager reload, so the difference stays at two.
        QCOMPARE(choosable.rowCount(), model.rowCount() - 2);
        KeyFilterManager::instance()->alwaysFilterByProtocol(GpgME::CMS);
        QVERIFY(!idsOf(choosable).contains(QStringLiteral("look")));
        // Under CMS, "custom" (DoesNotMatter) is kept and rewritten to NotSet, so it still heads
        // the proxy.
        QCOMPARE(filterAt(choosable, 0)->id(), QStringLiteral("custom"));
    }

    void managerReload()
    {
        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto custom = makeFilter(QStringLiteral("r"), DefaultKeyFilter::DoesNotMatter);
        model.prependCustomFilter(custom);
        KeyFilterManager::instance()->reload();
        QCOMPARE(model.rowCount(), managerRows() + 1);
        QCOMPARE(filterAt(model, 0), std::shared_ptr<KeyFilter>(custom));
        // After the custom row, the rows follow the reloaded manager's model.
        QCOMPARE(filterAt(model, 1), filterAt(*managerModel(), 0));
    }

    // Last: the manager is gone afterwards (it deletes itself when the application quits).
    void managerDestroyed()
    {
        KeyFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto custom = makeFilter(QStringLiteral("d"), DefaultKeyFilter::DoesNotMatter);
        model.prependCustomFilter(custom);
        // instance() would build a new manager, so nothing after this line calls managerModel().
        delete KeyFilterManager::instance();
        // Only the custom row remains.
        QCOMPARE(model.rowCount(), 1);
        // Views ask hasChildren() before they ask for rows.
        QVERIFY(model.hasChildren());
        QVERIFY(!model.hasChildren(model.index(0, 0)));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Name of d"));
        QCOMPARE(filterAt(model, 0), std::shared_ptr<KeyFilter>(custom));
        // Past the custom row there is nothing left.
        QVERIFY(!model.index(1, 0).isValid());
    }
};

// Slots run in declaration order, which is why managerDestroyed, declared last, runs last.
QTEST_MAIN(KeyFilterModelTest)
#include "tst_keyfiltermodel.moc"
