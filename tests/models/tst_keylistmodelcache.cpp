// The flat model and the proxy over the key cache of the fixture home: following listings,
// refreshes, insertions and removals without ever waiting, the options, the columns of the
// fixture's keys, sorting, searching and the built-in key filters.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "modelsignals.h"
#include "support/fakecryptoconfig.h"
#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QFont>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;
namespace Seams = QGpgME::Testing;

namespace {

// Turns each row into its fixture role by fingerprint, so tests compare names instead of
// fingerprints. A row with no fingerprint is a group and becomes "group " plus its display text. A
// fingerprint missing from the fixture maps to an empty string.
QStringList rolesOf(const QAbstractItemModel &model)
{
    // Fingerprint-to-role table, rebuilt on every call from the fixture list.
    QHash<QByteArray, QString> byFingerprint;
    for (const auto &role : Test::fixtureRoles()) {
        byFingerprint.insert(role.fingerprint, role.role);
    }
    QStringList roles;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        // Group rows give an empty fingerprint here, which is how they are told apart from keys;
        // toLatin1 matches the table's QByteArray keys.
        const QByteArray fpr = index.data(FingerprintRole).toString().toLatin1();
        roles << (fpr.isEmpty() ? QStringLiteral("group ") + index.data().toString() : byFingerprint.value(fpr));
    }
    // Sorting makes the result ignore row order, so a proxy sorted in either direction still
    // compares equal to the plain model.
    std::sort(roles.begin(), roles.end());
    return roles;
}

// The expected rows when every cached key is shown and no groups are: each fixture role once,
// sorted like rolesOf's output.
QStringList allRoles()
{
    QStringList roles;
    for (const auto &role : Test::fixtureRoles()) {
        roles << role.role;
    }
    std::sort(roles.begin(), roles.end());
    return roles;
}

// Takes the list by value and returns a sorted copy, so expectations built by appending group
// names to allRoles() line up with rolesOf.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// One cache is shared by all tests, while each test builds its own flat model and proxy through
// makeModel and drops them in cleanup. The two testers check the Qt model rules on every change
// for as long as they live.
class KeyListModelCacheTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;
    // Created without a parent, so cleanup deletes it.
    Model *model = nullptr;
    KeyListSortFilterProxyModel *proxy = nullptr;
    // Each tester watches one model and is reset in cleanup before that model is deleted.
    std::unique_ptr<QAbstractItemModelTester> modelTester, proxyTester;

    // Lists once more and returns when the cache says the listing is done.
    bool listed()
    {
        // The spy is attached before the reload, so a done signal emitted during reload is not
        // missed.
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        // ForceReload lists again even when the cache has already been listed, which later tests
        // need in order to count resets per listing.
        cache->reload(GpgME::UnknownProtocol, KeyCache::ForceReload);
        // False on timeout, so callers wrap it in QVERIFY; the limit is scaled by the test time
        // factor.
        return done.wait(Vemo::Test::scaledMs(30000));
    }

    // The proxy and both testers are attached before following starts, so the rows that come in
    // with useKeyCache already pass through the proxy and the testers. Tests such as options read
    // rows right after this call.
    void makeModel(KeyList::Options options)
    {
        model = Model::createFlatKeyListModel(nullptr);
        proxy = new KeyListSortFilterProxyModel;
        proxy->setSourceModel(model);
        modelTester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxyTester
            = std::make_unique<QAbstractItemModelTester>(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->useKeyCache(true, options);
    }

private Q_SLOTS:
    // One cache for every test: it would start afresh, unlisted, once its last holder let go.
    void initTestCase()
    {
        // Fixes the locale so locale-dependent display texts, such as dates, compare the same on
        // every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        cache = KeyCache::mutableInstance();
        cache->setGroupsEnabled(true); // the engine's groups of gpg.conf
    }

    void cleanupTestCase() { cache.reset(); }

    // Testers go first, then the proxy, then the model, because the proxy still points at the
    // model as its source.
    void cleanup()
    {
        proxyTester.reset();
        modelTester.reset();
        delete proxy;
        proxy = nullptr;
        delete model;
        model = nullptr;
    }

    // Runs first, on a cache that has not listed yet.
    void firstListingIsFollowedWithoutWaiting()
    {
        // QtTest runs slots in declaration order, so only this test sees the cache before its
        // first listing.
        QVERIFY(!cache->initialized());
        // Collects this logging category's messages, so the test can assert that no wait was
        // logged.
        Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        model = Model::createFlatKeyListModel(nullptr);
        modelTester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ModelSignals log(model);
        // Off and on again before the first listing: neither call waits.
        model->useKeyCache(false, KeyList::AllCachedKeys);
        model->useKeyCache(true, KeyList::AllCachedKeys);
        // No rows before the listing ends: following an unlisted cache fills nothing yet.
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(!capture.contains(QStringLiteral("Waiting for keycache.")));
        // Switching following off and on may already reset the model, so the count is taken as a
        // baseline.
        const int resetsBefore = log.resets.count();

        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        QCOMPARE(rolesOf(*model), allRoles());
        // The finished listing arrives as exactly one reset, with no row-by-row inserts or
        // removes.
        QCOMPARE(log.resets.count(), resetsBefore + 1);
        QCOMPARE(log.inserts.count() + log.removes.count(), 0);
        QVERIFY(!capture.contains(QStringLiteral("Waiting for keycache.")));
    }

    void oneResetPerRefresh()
    {
        // Calling useKeyCache a second time with the same options must not add a reset of its own;
        // only the listings below do.
        makeModel(KeyList::IncludeGroups);
        model->useKeyCache(true, KeyList::IncludeGroups); // again: still one reload per change
        ModelSignals log(model);
        QVERIFY(listed());
        QCOMPARE(log.resets.count(), 1);
        QVERIFY(listed());
        QCOMPARE(log.resets.count(), 2);
        QCOMPARE(log.inserts.count() + log.removes.count(), 0);
        // Keys plus the fixture's two groups, "friends" and "own", as options_data shows.
        QCOMPARE(model->rowCount(), int(Test::fixtureRoles().size()) + 2);
    }

    // A listing reads the groups again after its keys came in: the rows show the groups of that
    // listing, in its one reset, whether the engine's or the application's groups changed.
    void groupsOfTheCurrentListing_data()
    {
        // true: the groups come from the gpg "group" option of a fake crypto config; false: from
        // an application group file.
        QTest::addColumn<bool>("engine");
        QTest::newRow("engine groups") << true;
        QTest::newRow("application groups") << false;
    }

    void groupsOfTheCurrentListing()
    {
        QFETCH(bool, engine);
        const QString other1 = QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1")));
        const QString other2 = QString::fromLatin1(Test::fingerprint(QStringLiteral("other-2")));
        // The guard below is declared after config, so it runs first and clears the override
        // before config goes out of scope.
        Seams::FakeCryptoConfig config;
        QGpgME::CryptoConfigEntry *option = nullptr;
        std::unique_ptr<KeyGroupConfig> writer;
        const auto restore = qScopeGuard([this] {
            Seams::setCryptoConfigOverride(nullptr);
            cache->setGroupConfig(nullptr);
            cache->setGroupsEnabled(true); // reads the fixture's groups again
        });
        // The groups as they are when the next listing reads them.
        const auto changeGroups = [&](const QString &name, const QString &fingerprint) {
            if (engine) {
                option->setStringValueList({name + QLatin1Char('=') + fingerprint});
                return;
            }
            // The key has to be in the cache already, or a null key is written into the group.
            const GpgME::Key key = cache->findByFingerprint(fingerprint.toLatin1().constData());
            writer->writeGroup(KeyGroup(name, name, {key}, KeyGroup::ApplicationConfig));
        };
        if (engine) {
            option = config.addEntry(QStringLiteral("gpg"), QStringLiteral("Configuration"), QStringLiteral("group"),
                QGpgME::CryptoConfigEntry::ArgType_String, true, QStringList());
            Seams::setCryptoConfigOverride(&config);
        } else {
            const QString file = QStringLiteral("vemo-model-groups");
            // The cache and the writer open the same file, so the cache sees the writer's groups
            // only when it reads them again.
            cache->setGroupConfig(std::make_shared<KeyGroupConfig>(file));
            // Another writer of the file, as another instance of the application is.
            writer = std::make_unique<KeyGroupConfig>(file);
        }
        makeModel(KeyList::IncludeGroups);
        ModelSignals log(model);

        // The change comes before the listing, so that listing's group read picks it up.
        changeGroups(QStringLiteral("first"), other1);
        QVERIFY(listed());
        QCOMPARE(log.resets.count(), 1);
        QCOMPARE(rolesOf(*model), sorted(allRoles() + QStringList {QStringLiteral("group first")}));

        changeGroups(QStringLiteral("second"), other2);
        QVERIFY(listed());
        QCOMPARE(log.resets.count(), 2);
        QCOMPARE(log.inserts.count() + log.removes.count(), 0);
        const QStringList second {QStringLiteral("group second")};
        // Engine: "first" was replaced by "second". Application: the file now holds both groups.
        QCOMPARE(rolesOf(*model),
            sorted(allRoles() + (engine ? second : QStringList {QStringLiteral("group first")} + second)));
        // The test expects group rows after the key rows, with "second" as the last row.
        const QModelIndex group = model->index(model->rowCount() - 1, 0);
        QCOMPARE(model->group(group).keys().size(), std::size_t(1));
        QCOMPARE(QString::fromLatin1(model->group(group).keys().begin()->primaryFingerprint()), other2);

        // A change outside a listing shows at once.
        cache->setGroups({});
        QCOMPARE(log.resets.count(), 3);
        QCOMPARE(rolesOf(*model), allRoles());
    }

    void followsInsertionsAndRemovals()
    {
        makeModel(KeyList::AllCachedKeys);
        // The role "other-2" is the key whose name column reads "Carol Other".
        const GpgME::Key carol = cache->findByFingerprint(Test::fingerprint(QStringLiteral("other-2")).constData());
        QVERIFY(!carol.isNull());
        ModelSignals log(model);
        // Removal with Notify, and the insertion below, each show up as exactly one reset.
        cache->remove(carol, KeyCache::Notify);
        QCOMPARE(log.resets.count(), 1);
        // The key no longer has a row, so its index is invalid.
        QVERIFY(!model->index(carol).isValid());
        cache->insert(carol);
        QCOMPARE(log.resets.count(), 2);
        QCOMPARE(model->index(carol).data(Qt::DisplayRole).toString(), QStringLiteral("Carol Other"));
        QCOMPARE(rolesOf(*model), allRoles());
    }

    void options_data()
    {
        // Options are stored as an int and turned back into KeyList::Options when the test runs.
        QTest::addColumn<int>("options");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all cached keys, no groups") << int(KeyList::AllCachedKeys) << allRoles();
        // Only the three fixture keys with secret material.
        QTest::newRow("secret keys only")
            << int(KeyList::SecretKeysOnly) << QStringList({"own-ed25519", "own-rsa", "x509-own"});
        QTest::newRow("with groups") << int(KeyList::IncludeGroups)
                                     << sorted(allRoles() + QStringList({"group friends", "group own"}));
    }

    void options()
    {
        QFETCH(int, options);
        QFETCH(QStringList, shown);
        makeModel(KeyList::Options(options));
        QCOMPARE(rolesOf(*model), shown);
    }

    // A model that stops following empties at once and ignores later listings; following again
    // with other options shows keys without groups.
    void notFollowingChangesNothing()
    {
        makeModel(KeyList::IncludeGroups);
        model->useKeyCache(false, KeyList::IncludeGroups);
        QCOMPARE(model->rowCount(), 0);
        ModelSignals log(model);
        QVERIFY(listed());
        // Zero resets: the detached model does not react to the listing.
        QCOMPARE(log.resets.count(), 0);
        model->useKeyCache(true, KeyList::AllCachedKeys);
        QCOMPARE(rolesOf(*model), allRoles());
    }

    void fixtureColumns_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("itemRole");
        QTest::addColumn<QVariant>("expected");
        // Adds one row: test name, fixture role, column, item role and expected value.
        auto row = [](const char *name, const char *role, int column, int itemRole, const QVariant &expected) {
            QTest::newRow(name) << QString::fromLatin1(role) << column << itemRole << expected;
        };
        row("name", "other-1", Model::NameColumn, Qt::DisplayRole, "Bob Other");
        row("x509 name", "x509-leaf", Model::NameColumn, Qt::EditRole, "Leaf User");
        row("e-mail", "own-ed25519", Model::EMailColumn, Qt::DisplayRole, "alice@example.org");
        row("x509 e-mail", "x509-leaf", Model::EMailColumn, Qt::DisplayRole, "Leaf.User@Example.ORG");
        // No expiry shows an empty text in DisplayRole but a null QDate in EditRole, as the next
        // row checks.
        row("never expires", "own-rsa", Model::ValidUntilColumn, Qt::DisplayRole, "");
        row("never expires edit", "own-rsa", Model::ValidUntilColumn, Qt::EditRole, QDate());
        row("expired edit", "expired", Model::ValidUntilColumn, Qt::EditRole, QDate(2020, 12, 31));
        row("protocol", "x509-root", Model::ProtocolColumn, Qt::DisplayRole, "S/MIME");
        row("issuer", "x509-leaf", Model::IssuerColumn, Qt::DisplayRole,
            "CN=Vemo Test Intermediate CA,O=Vemo Test,C=DE");
        // An invalid QVariant means no value at all is expected for that role.
        row("no icon from the built-in filters", "own-rsa", Model::NameColumn, Qt::DecorationRole, QVariant());
        row("no foreground", "revoked", Model::NameColumn, Qt::ForegroundRole, QVariant());
        row("no background", "expired", Model::EMailColumn, Qt::BackgroundRole, QVariant());
        row("tags without remark keys", "own-ed25519", Model::TagsColumn, Qt::DisplayRole, QVariant());
    }

    void fixtureColumns()
    {
        QFETCH(QString, role);
        QFETCH(int, column);
        QFETCH(int, itemRole);
        QFETCH(QVariant, expected);
        makeModel(KeyList::AllCachedKeys);
        const GpgME::Key key = cache->findByFingerprint(Test::fingerprint(role).constData());
        const QVariant value = model->index(key, column).data(itemRole);
        // Validity is compared first, because an empty string such as "" is still a valid
        // QVariant, while "no value" is an invalid one.
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(value, expected);
        }
    }

    // Every key of the home: a tool tip, and the fonts and texts a view asks for in every column.
    void everyFixtureKeyAnswers()
    {
        makeModel(KeyList::AllCachedKeys);
        for (int row = 0; row < model->rowCount(); ++row) {
            QVERIFY(!model->index(row, Model::NameColumn).data(Qt::ToolTipRole).toString().isEmpty());
            for (int column = 0; column < Model::ColumnCount; ++column) {
                const QModelIndex index = model->index(row, column);
                QVERIFY(index.data(Qt::FontRole).canConvert<QFont>());
                // The tags column is skipped because it can give no display value, as the "tags
                // without remark keys" row expects.
                if (column != Model::TagsColumn) {
                    QVERIFY(index.data(Qt::DisplayRole).canConvert<QString>());
                }
            }
        }
    }

    // For each column and order, every pair of neighbouring proxy rows is checked by EditRole.
    // Swapping the pair for descending lets one <= check serve both orders.
    void sortingByEachColumn()
    {
        makeModel(KeyList::AllCachedKeys);
        for (int column = 0; column < Model::ColumnCount; ++column) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                proxy->sort(column, order);
                QCOMPARE(proxy->rowCount(), model->rowCount());
                for (int row = 1; row < proxy->rowCount(); ++row) {
                    const QVariant previous = proxy->index(row - 1, column).data(Qt::EditRole);
                    const QVariant current = proxy->index(row, column).data(Qt::EditRole);
                    const auto first = order == Qt::AscendingOrder ? previous : current;
                    const auto second = order == Qt::AscendingOrder ? current : previous;
                    if (column == Model::ValidFromColumn || column == Model::ValidUntilColumn
                        || column == Model::LastUpdateColumn) {
                        // Date columns must give QDate in EditRole, so the toDate comparison is
                        // meaningful.
                        QCOMPARE(current.metaType().id(), int(QMetaType::QDate));
                        // The column number is the failure message, naming the column that broke
                        // the order.
                        QVERIFY2(first.toDate() <= second.toDate(), qPrintable(QString::number(column)));
                    } else {
                        QVERIFY2(first.toString() <= second.toString(), qPrintable(QString::number(column)));
                    }
                }
            }
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QByteArray carol = Test::fingerprint(QStringLiteral("other-2"));
        // Lower case still finds "Bob Other", so the match ignores case.
        QTest::newRow("name") << "bob other" << QStringList({"other-1"});
        // One address shared by two keys shows both of them.
        QTest::newRow("address of two keys") << "shared@example.org" << QStringList({"own-ed25519", "own-rsa"});
        QTest::newRow("second user ID") << "Alice.Work@" << QStringList({"own-ed25519"});
        QTest::newRow("fingerprint") << QString::fromLatin1(carol) << QStringList({"other-2"});
        // The last 16 characters of the fingerprint, lowercased: the key ID form found through the
        // fixed-string filter.
        QTest::newRow("key ID") << QString::fromLatin1(carol.right(16)).toLower() << QStringList({"other-2"});
        QTest::newRow("x509 subject") << "CN=Leaf User" << QStringList({"x509-leaf"});
        // A partial group name also matches the group row "friends".
        QTest::newRow("group") << "friend" << QStringList({"group friends"});
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        makeModel(KeyList::IncludeGroups);
        proxy->setFilterFixedString(text);
        QCOMPARE(rolesOf(*proxy), sorted(shown));
    }

    void builtInFilters_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("shown");
        QStringList notDisabled = allRoles();
        notDisabled.removeAll(QStringLiteral("disabled"));
        // The all-certificates filter hides only the disabled key.
        QTest::newRow("all") << "all-certificates" << notDisabled;
        QTest::newRow("my own") << "my-certificates" << QStringList({"own-ed25519", "own-rsa", "x509-own"});
        QTest::newRow("certified") << "trusted-certificates"
                                   << QStringList({"full", "own-ed25519", "own-rsa", "x509-intermediate", "x509-leaf",
                                          "x509-own", "x509-root"});
    }

    void builtInFilters()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, shown);
        makeModel(KeyList::AllCachedKeys);
        // The filter is fetched by its ID from the manager; QVERIFY fails if no filter has that
        // ID.
        const std::shared_ptr<KeyFilter> filter = KeyFilterManager::instance()->keyFilterByID(id);
        QVERIFY(filter);
        proxy->setKeyFilter(filter);
        QCOMPARE(rolesOf(*proxy), sorted(shown));
    }
};

// Builds main, which runs the private slots in declaration order, with initTestCase first and
// cleanup after each test.
QTEST_MAIN(KeyListModelCacheTest)

#include "tst_keylistmodelcache.moc"
