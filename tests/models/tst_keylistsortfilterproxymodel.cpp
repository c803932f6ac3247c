// The key list proxies over made-up keys: which rows a search text and a key filter keep, the
// key list questions answered through the proxy, sorting on dates, and cloning.

#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include "expectedcells.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QItemSelection>
#include <QLocale>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <tuple>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// Key list mode used by default in Spec. Tags come only from keys listed this way: rita and
// loading pass 0x1 instead, so Lou's tags show the placeholder text.
constexpr unsigned int localWithNotations = 0x1 | 0x4 | 0x8;

// One test key for makeKey. uid may be null for a key without a user ID; otherwise it must read
// "Name <email>", because makeKey splits it at the first " <".
struct Spec
{
    const char *fpr;
    const char *uid;
    // Becomes the expiry of the signing subkey. Rita and Lou pass 0, and sortsDatesAsDates expects
    // such keys to sort first as never expiring.
    long expires;
    unsigned int mode = localWithNotations;
    // Marks both the key and its signing subkey revoked. This is the property the notRevoked
    // filter drops rows by.
    bool revoked = false;
};

// Builds a key in the arena with one signing and certifying subkey that has a fixed creation
// timestamp. It adds an encryption-only subkey with the given fingerprint only when
// encryptionSubkey is not null, and at most one user ID of full validity.
GpgME::Key makeKey(Test::KeyArena &arena, const Spec &spec, const char *encryptionSubkey = nullptr)
{
    auto b = arena.key();
    b.fingerprint(spec.fpr).protocol(GpgME::OpenPGP).keyListMode(spec.mode).revoked(spec.revoked);
    // The first subkey carries the spec's expiry and revocation. Its expiry is what the Valid
    // Until sort in sortsDatesAsDates orders Bob before Alice by.
    b.subkey().capabilities("sc").timestamp(1709640000).expires(spec.expires).revoked(spec.revoked);
    if (encryptionSubkey) {
        // The search rows find Alice by this subkey's key ID, the last 16 hex digits of its
        // fingerprint, so the search must look beyond the primary fingerprint.
        b.subkey().fingerprint(encryptionSubkey).capabilities("e");
    }
    if (spec.uid) {
        const QByteArray uid(spec.uid);
        const qsizetype open = uid.indexOf(" <");
        const QByteArray name = uid.left(open), email = uid.mid(open + 2).chopped(1);
        b.userID(spec.uid).name(name.constData()).email(email.constData()).validity(GpgME::UserID::Full);
    }
    return b.key();
}

// The key behind a row of a tree that is not one of the library's models.
class TreeSource : public QStandardItemModel, public KeyListModelInterface
{
public:
    // Reads the key that addKey stored under KeyRole. A row without it, such as the placeholder
    // row, yields a default-constructed, null key.
    GpgME::Key key(const QModelIndex &index) const override { return index.data(KeyRole).value<GpgME::Key>(); }
    // Returns one key per index, in the same order and with null keys kept, so the result is
    // always as long as indexes.
    std::vector<GpgME::Key> keys(const QList<QModelIndex> &indexes) const override
    {
        std::vector<GpgME::Key> result;
        for (const QModelIndex &index : indexes) {
            result.push_back(key(index));
        }
        return result;
    }
    // The lookups from a key, a key list or a group to rows always find nothing here. Through this
    // source the proxy can only go from rows to keys.
    QModelIndex index(const GpgME::Key &) const override { return {}; }
    using QStandardItemModel::index;
    QList<QModelIndex> indexes(const std::vector<GpgME::Key> &) const override { return {}; }
    KeyGroup group(const QModelIndex &) const override { return {}; }
    QModelIndex index(const KeyGroup &) const override { return {}; }

    // Appends a two-cell row under parent. The first cell shows text and holds key under KeyRole;
    // the second shows text plus " second", which the column-1 search looks for. It returns the
    // first cell so that child rows can be appended below it.
    QStandardItem *addKey(QStandardItem *parent, const GpgME::Key &key, const QString &text)
    {
        auto item = new QStandardItem(text);
        item->setData(QVariant::fromValue(key), KeyRole);
        parent->appendRow({item, new QStandardItem(text + QStringLiteral(" second"))});
        return item;
    }
};

// Counts every filterAcceptsRow call, so that a test can tell whether setting a key filter made
// the proxy run a new filtering pass.
class CountingProxy : public KeyListSortFilterProxyModel
{
public:
    // Mutable because filterAcceptsRow is const. The test zeroes it before the step it measures.
    mutable int calls = 0;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        ++calls;
        return KeyListSortFilterProxyModel::filterAcceptsRow(row, parent);
    }
};

// Collects the Name column texts of the top-level rows in proxy order. Child rows are never
// visited, so over a tree only the parents count.
QStringList shownNames(const QAbstractItemModel &proxy)
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        names << proxy.index(row, Model::NameColumn).data().toString();
    }
    return names;
}

// Returns a new filter object on each call, applied only in the filtering context, with its
// revoked criterion NotSet. In the search rows it removes Rita, the one revoked key, and the
// groups Outcasts and Empty, while Friends stays.
std::shared_ptr<DefaultKeyFilter> notRevoked()
{
    auto filter = std::make_shared<DefaultKeyFilter>();
    filter->setMatchContexts(KeyFilter::Filtering);
    filter->setRevoked(DefaultKeyFilter::NotSet);
    return filter;
}

} // namespace

// init runs before each test function and cleanup after it. Every test therefore starts from the
// same flat model of six keys, one remark key and three groups, watched by a fresh proxy and two
// testers.
class KeyListSortFilterProxyModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    // Kept so that tests can look rows up by key. cleanup nulls them before the arena that built
    // them is reset.
    GpgME::Key alice, bob, rita, loading, bare, remarker;
    // Flat model holding alice, bob, rita, loading, bare and Tina's key. The shared proxy reads
    // from it.
    Model *model = nullptr;
    KeyListSortFilterProxyModel *proxy = nullptr;
    // Check the consistency of the model and the proxy at every change and fail the running test
    // through QtTest. They are reset before the models they watch are deleted.
    std::unique_ptr<QAbstractItemModelTester> modelTester, proxyTester;

private Q_SLOTS:
    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        // The only key given a second, encryption subkey, so the key ID search row can find a
        // subkey other than the primary one.
        alice = makeKey(*arena, {"A000000000000000000000000000000000000001", "Alice <alice@example.org>", 1930132800},
            "5555000000000000000000000000FEEDC0DE0001");
        bob = makeKey(*arena, {"B000000000000000000000000000000000000002", "Bob <bob@example.net>", 1800000000});
        // Mode 0x1 and revoked: the one key that notRevoked hides, which takes the group Outcasts
        // with it.
        rita = makeKey(*arena, {"C000000000000000000000000000000000000003", "Rita <rita@example.net>", 0, 0x1, true});
        // Listed without notations: its tags show the placeholder text.
        loading = makeKey(*arena, {"D000000000000000000000000000000000000004", "Lou <lou@example.net>", 0, 0x1});
        {
            // No user ID, no subkey, no tags: nothing to search in.
            auto b = arena->key();
            // Only a fingerprint and a protocol. The empty search keeps every row but this one, so
            // the data row for empty text leaves it out.
            b.fingerprint("E000000000000000000000000000000000000005").protocol(GpgME::OpenPGP);
            bare = b.key();
        }
        {
            // The remark key. Its 16-digit key ID is the signer of the signature on Tina's user ID
            // below, and the notation on that signature is what the tag search row expects as her
            // tag.
            auto r = arena->key();
            r.fingerprint("9999999999999999999999999999999999999999").protocol(GpgME::OpenPGP);
            r.subkey().capabilities("sc");
            remarker = r.key();
            // Tina's key goes only into the model and is not kept in a field. Tests reach it
            // through its name.
            auto t = arena->key();
            t.fingerprint("F000000000000000000000000000000000000006")
                .protocol(GpgME::OpenPGP)
                .keyListMode(localWithNotations);
            t.subkey().capabilities("sc").timestamp(1709640000);
            t.userID("Tina <tina@example.net>")
                .name("Tina")
                .email("tina@example.net")
                .signature("9999999999999999")
                .notation("rem@gnupg.org", "Colleague");
            // Created without a parent object, so cleanup deletes it itself.
            model = Model::createFlatKeyListModel(nullptr);
            model->setKeys({alice, bob, rita, loading, bare, t.key()});
        }
        // Tina's notation is signed by remarker. The tag row "colleague" relies on remarker being
        // set as a remark key here.
        model->setRemarkKeys({remarker});
        // The groups follow the keys as rows in the proxy: Friends holds bob and rita, Outcasts
        // only rita, and Empty no key. interfaceThroughTheProxy looks a group up by the id "1".
        model->setGroups(
            {KeyGroup(QStringLiteral("1"), QStringLiteral("Friends"), {bob, rita}, KeyGroup::ApplicationConfig),
                KeyGroup(QStringLiteral("2"), QStringLiteral("Outcasts"), {rita}, KeyGroup::ApplicationConfig),
                KeyGroup(QStringLiteral("3"), QStringLiteral("Empty"), {}, KeyGroup::ApplicationConfig)});
        proxy = new KeyListSortFilterProxyModel;
        proxy->setSourceModel(model);
        // The testers are created after setSourceModel, so they start checking from the finished
        // setup.
        modelTester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxyTester
            = std::make_unique<QAbstractItemModelTester>(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Frees in the reverse order of creation. The testers go before the models they observe, the
    // proxy before the model it reads, and the keys before the arena that made them.
    void cleanup()
    {
        proxyTester.reset();
        modelTester.reset();
        delete proxy;
        delete model;
        alice = bob = rita = loading = bare = remarker = GpgME::Key();
        arena.reset();
    }

    // Each row gives a search text, whether notRevoked is also set, and the Name texts the proxy
    // must show, in model order with the keys before the groups.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withKeyFilter");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {"Alice", "Bob", "Rita", "Lou", "Tina", "Friends", "Outcasts", "Empty"};
        QTest::newRow("empty text: all but the key without anything to search") << "" << false << all;
        QTest::newRow("name") << "bob" << false << QStringList({"Bob"});
        QTest::newRow("upper case finds lower case") << "ALICE@EXAMPLE" << false << QStringList({"Alice"});
        // The four keys with an address at example.net match; Alice's address is at example.org.
        QTest::newRow("address") << "@example.net" << false << QStringList({"Bob", "Rita", "Lou", "Tina"});
        QTest::newRow("fingerprint") << "B0000000000000" << false << QStringList({"Bob"});
        QTest::newRow("key ID of the encryption subkey") << "0000FEEDC0DE0001" << false << QStringList({"Alice"});
        QTest::newRow("tag") << "colleague" << false << QStringList({"Tina"});
        // Lou's tags show the placeholder, yet the search must not take placeholder text as
        // something to match.
        QTest::newRow("placeholder tag never matches") << "Loading" << false << QStringList();
        // Group names are searched by substring, so "cast" finds Outcasts.
        QTest::newRow("group name part") << "cast" << false << QStringList({"Outcasts"});
        // With the key filter alone, Rita, Outcasts and Empty go and the other rows keep their
        // order.
        QTest::newRow("key filter: empty text")
            << "" << true << QStringList({"Alice", "Bob", "Lou", "Tina", "Friends"});
        QTest::newRow("key filter and text") << "example.net" << true << QStringList({"Bob", "Lou", "Tina"});
    }

    // The key filter is set before the text, so both criteria apply to the same filtering pass
    // that is compared.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, withKeyFilter);
        QFETCH(QStringList, shown);
        if (withKeyFilter) {
            proxy->setKeyFilter(notRevoked());
        }
        proxy->setFilterFixedString(text);
        QCOMPARE(shownNames(*proxy), shown);
    }

    // With EMailColumn as the filter key column, only the address is searched. "Bob <" appears in
    // Bob's user ID but not in his address, so it finds nothing, while "bob@" finds him.
    void filterKeyColumnSearchesThatColumnOnly()
    {
        proxy->setFilterKeyColumn(Model::EMailColumn);
        proxy->setFilterFixedString(QStringLiteral("Bob <"));
        QCOMPARE(shownNames(*proxy), QStringList());
        proxy->setFilterFixedString(QStringLiteral("bob@"));
        QCOMPARE(shownNames(*proxy), QStringList({"Bob"}));
    }

    // A key filter object that is set again must not trigger another filtering pass. A different
    // object with equal criteria must trigger exactly one more.
    void settingTheSameKeyFilterFiltersOnce()
    {
        CountingProxy counting;
        counting.setSourceModel(model);
        const auto filter = notRevoked();
        // This first rowCount makes the proxy filter its rows before the counting starts.
        QVERIFY(counting.rowCount() > 0);
        counting.calls = 0;
        counting.setKeyFilter(filter);
        counting.rowCount();
        // once is the number of filterAcceptsRow calls in one full pass over the model's rows.
        const int once = counting.calls;
        QVERIFY(once > 0);
        counting.setKeyFilter(filter);
        counting.rowCount();
        // The same shared_ptr set a second time leaves the count where it was.
        QCOMPARE(counting.calls, once);
        // Equal criteria, another object.
        counting.setKeyFilter(notRevoked());
        counting.rowCount();
        // A new object counts as a change: exactly one more full pass, doubling the count.
        QCOMPARE(counting.calls, 2 * once);
        // keyFilter keeps returning the stored filter.
        QCOMPARE(counting.keyFilter(), counting.keyFilter());
    }

    // Over a plain tree that implements the interface, a parent row stays shown for a matching
    // child. Alice sits below Bob, so "alice" leaves one top row, Bob, with Alice as his only
    // child.
    void treeParentsOfAcceptedRowsStay()
    {
        TreeSource tree;
        QStandardItem *parent = tree.addKey(tree.invisibleRootItem(), bob, QStringLiteral("Bob"));
        tree.addKey(parent, alice, QStringLiteral("Alice"));
        tree.addKey(tree.invisibleRootItem(), rita, QStringLiteral("Rita"));
        // A placeholder row with no key under KeyRole; its text appears in both cells.
        tree.invisibleRootItem()->appendRow({new QStandardItem(QStringLiteral("Loading keys ...")),
            new QStandardItem(QStringLiteral("Loading keys ..."))});
        KeyListSortFilterProxyModel treeProxy;
        // The tester is attached before the source is set, so it also checks the proxy's reaction
        // to setSourceModel.
        QAbstractItemModelTester tester(&treeProxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        treeProxy.setSourceModel(&tree);
        treeProxy.setFilterFixedString(QStringLiteral("alice"));
        QCOMPARE(treeProxy.rowCount(), 1);
        QCOMPARE(treeProxy.index(0, 0).data().toString(), QStringLiteral("Bob"));
        QCOMPARE(treeProxy.rowCount(treeProxy.index(0, 0)), 1);

        // The placeholder row is never found, not even in a column of its own text.
        treeProxy.setFilterKeyColumn(1);
        treeProxy.setFilterFixedString(QStringLiteral("Loading"));
        QCOMPARE(treeProxy.rowCount(), 0);
        // "Rita second" exists only in column 1 of Rita's row, which is the filter key column now,
        // so exactly that row is found.
        treeProxy.setFilterFixedString(QStringLiteral("Rita second"));
        QCOMPARE(treeProxy.rowCount(), 1);
    }

    // In the hierarchical model, an issuer shown only for its child follows that child: it goes
    // when the child goes or no longer matches, and comes back with a matching child.
    void treeParentsFollowTheirChildren()
    {
        Model *tree = Model::createHierarchicalKeyListModel(model);
        // Forty '1' digits. The certificate built with digit '1' is therefore the issuer that
        // every certificate from this lambda names as chain ID, itself included.
        const QByteArray issuerFpr(40, '1');
        const auto certificate = [this, &issuerFpr](char digit, const char *subject) {
            auto b = arena->key();
            const QByteArray fpr(40, digit);
            b.fingerprint(fpr.constData()).protocol(GpgME::CMS).keyListMode(0x1).chainID(issuerFpr.constData());
            b.subkey().capabilities("sc");
            b.userID(subject);
            return b.key();
        };
        // Its chain ID equals its own fingerprint, so it is a root, and Carol sits below it in the
        // hierarchical model.
        const GpgME::Key issuer = certificate('1', "CN=Issuer");
        const GpgME::Key carol = certificate('2', "CN=Carol");
        tree->setKeys({issuer, carol});
        KeyListSortFilterProxyModel treeProxy;
        QAbstractItemModelTester tester(&treeProxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        treeProxy.setSourceModel(tree);
        // Only Carol matches "carol", yet the issuer stays as her parent: one top row with one
        // child.
        treeProxy.setFilterFixedString(QStringLiteral("carol"));
        QCOMPARE(treeProxy.rowCount(), 1);
        QCOMPARE(treeProxy.rowCount(treeProxy.index(0, 0)), 1);

        // With its only matching child gone, the issuer has no reason to show and leaves as well.
        tree->removeKey(carol);
        QCOMPARE(treeProxy.rowCount(), 0);
        tree->addKey(carol);
        QCOMPARE(treeProxy.rowCount(), 1);
        // Digit '2' again: a newer listing of Carol's fingerprint with the subject Dave. It no
        // longer matches "carol", so the issuer goes once more.
        tree->addKey(certificate('2', "CN=Dave"));
        QCOMPARE(treeProxy.rowCount(), 0);
    }

    // How a hidden issuer's children were asked for before a certificate moves below it.
    void childMovedBelowHiddenIssuerIsShown_data()
    {
        // ask picks the lookup done while Carol is hidden or shown. 0 asks for her proxy index by
        // key, 1 maps a selection of her source row, and 2 fetches the issuer's child while
        // nothing is filtered yet.
        QTest::addColumn<int>("ask");
        QTest::newRow("the child's index, by key") << 0;
        QTest::newRow("a selection of the child's row") << 1;
        QTest::newRow("expanded while shown, then hidden") << 2;
    }

    // An issuer hidden by the filter whose children were asked for (a view restores its selection
    // or expansion) gets a child moved below it: once the filter shows everything, both children
    // are there, and the issuer stays shown exactly while one of them matches.
    void childMovedBelowHiddenIssuerIsShown()
    {
        QFETCH(int, ask);
        Model *tree = Model::createHierarchicalKeyListModel(model);
        const QByteArray issuerFpr(40, '1');
        // A certificate with a null issuer gets no chain ID at all, so it becomes a top-level row
        // of the hierarchical model.
        const auto certificate = [this](char digit, const char *subject, const char *issuer) {
            auto b = arena->key();
            const QByteArray fpr(40, digit);
            b.fingerprint(fpr.constData()).protocol(GpgME::CMS).keyListMode(0x1);
            if (issuer) {
                b.chainID(issuer);
            }
            b.subkey().capabilities("sc");
            b.userID(subject);
            return b.key();
        };
        const GpgME::Key issuer = certificate('1', "CN=Issuer", nullptr);
        const GpgME::Key carol = certificate('2', "CN=Carol", issuerFpr.constData());
        // Xavier is first listed with no issuer and so is a second top-level row beside the
        // issuer.
        tree->setKeys({issuer, carol, certificate('3', "CN=Xavier", nullptr)});
        KeyListSortFilterProxyModel treeProxy;
        QAbstractItemModelTester tester(&treeProxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        treeProxy.setSourceModel(tree);
        // ask 2 counts and fetches the issuer's single child, Carol, while the issuer is still
        // shown.
        if (ask == 2) {
            QCOMPARE(treeProxy.rowCount(treeProxy.index(issuer)), 1);
            QVERIFY(treeProxy.index(0, 0, treeProxy.index(issuer)).isValid());
        }
        // This text hides every row, the issuer and Carol included.
        treeProxy.setFilterFixedString(QStringLiteral("nothing matches this"));
        QCOMPARE(treeProxy.rowCount(), 0);
        // Each kind of lookup answers that Carol is not shown: an invalid index, or an empty
        // mapped selection.
        if (ask == 0) {
            QVERIFY(!treeProxy.index(carol).isValid());
        } else if (ask == 1) {
            const QModelIndex carolRow = tree->index(carol);
            QVERIFY(treeProxy.mapSelectionFromSource(QItemSelection(carolRow, carolRow)).isEmpty());
        }

        // A newer listing of Xavier names the issuer: it moves below it.
        tree->addKey(certificate('3', "CN=Xavier", issuerFpr.constData()));
        // In the source the issuer now has Carol and Xavier below it. The proxy must follow this
        // move even though it hid the issuer when the move happened.
        QCOMPARE(tree->rowCount(tree->index(issuer)), 2);
        treeProxy.setFilterFixedString(QString());
        // An empty text shows everything. Only the issuer remains at top level, since Xavier has
        // moved below it.
        QCOMPARE(treeProxy.rowCount(), 1);
        const QModelIndex shownIssuer = treeProxy.index(issuer);
        QCOMPARE(treeProxy.rowCount(shownIssuer), 2);
        QCOMPARE(treeProxy.index(carol).parent(), shownIssuer);

        // "xavier" keeps the issuer for Xavier alone and drops Carol, leaving one child.
        treeProxy.setFilterFixedString(QStringLiteral("xavier"));
        QCOMPARE(treeProxy.rowCount(), 1);
        QCOMPARE(treeProxy.rowCount(treeProxy.index(issuer)), 1);
        // Searching the email column instead, Xavier's name is not found, so no child matches and
        // the issuer goes too.
        treeProxy.setFilterKeyColumn(Model::EMailColumn);
        QCOMPARE(treeProxy.rowCount(), 0);
    }

    // The same with Qt's proxy alone and its recursive filtering. Qt 6.4 loses the child; an
    // unexpected pass here means this Qt follows the rows below a hidden parent, and the library
    // proxy could leave "a row shows while a row below it does" to Qt's recursive filtering.
    void qtRecursiveFilterKeepsStaleRowsOfHiddenParent()
    {
        QStandardItemModel tree;
        auto *issuer = new QStandardItem(QStringLiteral("Issuer"));
        issuer->appendRow(new QStandardItem(QStringLiteral("Carol")));
        tree.appendRow(issuer);
        tree.appendRow(new QStandardItem(QStringLiteral("Xavier")));
        QSortFilterProxyModel plain;
        // Recursive filtering keeps a parent whose descendant matches, as the library proxy does
        // for key trees.
        plain.setRecursiveFilteringEnabled(true);
        plain.setSourceModel(&tree);
        plain.setFilterFixedString(QStringLiteral("nothing matches this"));
        // The issuer is hidden, and with it Carol's row.
        QVERIFY(!plain.mapFromSource(issuer->child(0)->index()).isValid());
        // Moves Xavier, the second top-level row, to be the issuer's first child, the same move
        // the hierarchical model makes.
        issuer->insertRow(0, tree.takeRow(1));
        plain.setFilterFixedString(QString());
        QCOMPARE(plain.rowCount(), 1);
        // Continue lets the test run on after the expected failure. An unexpected pass is reported
        // as XPASS, which fails the test.
        QEXPECT_FAIL("", "Qt keeps the row table of a hidden parent without following its rows", Continue);
        QCOMPARE(plain.rowCount(plain.index(0, 0)), 2);
    }

    // Each of the three settings is tried over a flat model and over a hierarchical one where both
    // certificates sit below a root.
    void sortAndFilterFollowTheSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("tree");
        for (const bool tree : {false, true}) {
            const char *model = tree ? ", below an issuer" : "";
            QTest::addRow("sorted by name, attribute order%s", model) << "dn" << tree;
            QTest::addRow("filtered on Valid From, default locale%s", model) << "locale" << tree;
            QTest::addRow("sorted by Valid From, time zone%s", model) << "tz" << tree;
        }
    }

    // The texts of a row change with the distinguished-name attribute order, the default locale
    // and the time zone: the proxies sort and filter on the new texts once the event loop ran,
    // without a new listing.
    void sortAndFilterFollowTheSettings()
    {
        QFETCH(QString, setting);
        QFETCH(bool, tree);
        const Test::PlainTextSettings plain;

        const QByteArray rootFpr(40, '3');
        // In the tree case every certificate names the root, digit '3', as chain ID. In the flat
        // case each names itself. The root always names itself.
        const auto certificate = [this, tree, &rootFpr](char digit, const char *subject, long created) {
            auto b = arena->key();
            const QByteArray fpr(40, digit);
            b.fingerprint(fpr.constData()).protocol(GpgME::CMS).keyListMode(0x1);
            b.chainID(digit == rootFpr[0] || tree ? rootFpr.constData() : fpr.constData());
            b.subkey().capabilities("sc").timestamp(created);
            b.userID(subject);
            return b.key();
        };
        // On 5 March 2024 in UTC, both: late that day and early that day. Without a common name a
        // certificate's name is its subject, in the attribute order.
        const GpgME::Key alpha = certificate('1', "O=Alpha,C=ZZ", 1709679600);
        const GpgME::Key beta = certificate('2', "O=Beta,C=AA", 1709600400);
        std::vector<GpgME::Key> keys = {alpha, beta};
        if (tree) {
            keys.push_back(certificate('3', "CN=Root", 1600000000));
        }
        std::unique_ptr<Model> source(
            tree ? Model::createHierarchicalKeyListModel(nullptr) : Model::createFlatKeyListModel(nullptr));
        source->setKeys(keys);
        KeyListSortFilterProxyModel sorted;
        QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sorted.setSourceModel(source.get());
        // The rows in question, as a view shows them.
        const auto shown = [&sorted, tree] {
            const QModelIndex parent = tree ? sorted.index(0, 0) : QModelIndex();
            QStringList names;
            const int rows = tree && !parent.isValid() ? 0 : sorted.rowCount(parent);
            for (int row = 0; row < rows; ++row) {
                names << sorted.index(row, Model::NameColumn, parent).data().toString();
            }
            return names;
        };

        QStringList expected;
        // Sorted by name in the default attribute order, Alpha comes first. With C ahead of O the
        // names start with the country, so C=AA, Beta's, comes first.
        if (setting == QLatin1String("dn")) {
            sorted.sort(Model::NameColumn);
            QCOMPARE(shown(), QStringList({"O=Alpha,C=ZZ", "O=Beta,C=AA"}));
            DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O")});
            expected = QStringList({"C=AA,O=Beta", "C=ZZ,O=Alpha"});
        } else if (setting == QLatin1String("locale")) {
            // In the default locale the Valid From text of both contains "3/5/24". Under the
            // German locale it no longer does, expected stays empty, and no row is left.
            sorted.setFilterKeyColumn(Model::ValidFromColumn);
            sorted.setFilterFixedString(QStringLiteral("3/5/24"));
            QCOMPARE(shown(), QStringList({"O=Alpha,C=ZZ", "O=Beta,C=AA"}));
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        } else {
            // Both are created on the same day, so the date sort keeps the model's order.
            sorted.sort(Model::ValidFromColumn);
            // The same day: in the model's order.
            QCOMPARE(shown(), QStringList({"O=Alpha,C=ZZ", "O=Beta,C=AA"}));
            // Three hours ahead of UTC: late on 5 March is early on 6 March.
            qputenv("TZ", "Europe/Moscow");
            // tzset makes the C library read TZ again; without it the process would keep its old
            // zone.
            tzset();
            // In that zone Alpha's later time falls on the next day, so Beta now sorts first.
            expected = QStringList({"O=Beta,C=AA", "O=Alpha,C=ZZ"});
        }
        // QTRY_COMPARE_WITH_TIMEOUT runs the event loop until the texts match or the scaled
        // timeout passes. The models only react to the changed setting from within the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), expected, Vemo::Test::scaledMs(5000));
        // An issuer without a matching row below it goes too.
        QCOMPARE(sorted.rowCount(), expected.isEmpty() ? 0 : tree ? 1 : 2);
    }

    // A user ID written in Latin-1 (as older tools did) is shown decoded so, and a search for
    // what is shown finds it.
    void latin1UserIDIsFoundAsShown()
    {
        auto b = arena->key();
        b.fingerprint("7000000000000000000000000000000000000007").protocol(GpgME::OpenPGP).keyListMode(0x1);
        b.subkey().capabilities("sc");
        // The escaped bytes of the name are not valid UTF-8, so the model shows the user ID
        // decoded as Latin-1, the text in shown.
        b.userID("Toke H\xf8iland-J\xf8rgensen <toke@example.org>")
            .name("Toke H\xf8iland-J\xf8rgensen")
            .email("toke@example.org");
        model->addKey(b.key());
        const QString shown = QStringLiteral("Toke H\u00f8iland-J\u00f8rgensen");
        QCOMPARE(model->index(b.key(), Model::NameColumn).data().toString(), shown);
        // The search text differs from the shown text in the case of a non-ASCII letter, so
        // caseless matching beyond ASCII is checked too.
        proxy->setFilterFixedString(QStringLiteral("H\u00d8iland-J\u00f8rgensen"));
        QCOMPARE(shownNames(*proxy), QStringList({shown}));
    }

    // Each row gives a pattern, its PatternOptions as an int, and the bytes of a single user ID.
    // The cases cover whitespace in extended syntax, escapes around NUL, case folding beyond ASCII
    // and plain operators, each a place where an expression and a simple substring search can
    // answer differently.
    void searchFindsWhatTheExpressionFinds_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("options");
        QTest::addColumn<QByteArray>("userID");
        const int none = QRegularExpression::NoPatternOption;
        const int caseless = QRegularExpression::CaseInsensitiveOption;
        const int extended = QRegularExpression::ExtendedPatternSyntaxOption;
        // escape turns a text into a pattern that matches it literally, which is the form the
        // proxy may search as plain text.
        const auto escaped = [](const char16_t *text) { return QRegularExpression::escape(QString::fromUtf16(text)); };
        QTest::newRow("an extended pattern skips a line separator")
            << QStringLiteral("a\u2028b") << extended << QByteArray("xxabyy");
        QTest::newRow("an extended pattern skips a next-line character")
            << QStringLiteral("a\u0085b") << extended << QByteArray("xxabyy");
        QTest::newRow("an extended pattern skips a right-to-left mark")
            << QStringLiteral("a\u200fb") << (extended | caseless) << QByteArray("xxABYY");
        QTest::newRow("a plain pattern keeps the line separator") << QStringLiteral("a\u2028b") << none
                                                                  << QByteArray("xxa\xe2\x80\xa8"
                                                                                "byy");
        QTest::newRow("a plain pattern does not skip it") << QStringLiteral("a\u2028b") << none << QByteArray("xxabyy");
        QTest::newRow("an extended pattern keeps an escaped blank")
            << escaped(u"a b") << extended << QByteArray("xa by");
        QTest::newRow("NUL and a digit after it are one character code")
            << QStringLiteral("a\\01") << none << QByteArray("xa\x01y");
        QTest::newRow("NUL before a letter") << QStringLiteral("\\0x") << none << QByteArray("x");
        QTest::newRow("an escaped letter beyond ASCII stands for itself")
            << escaped(u"J\u00f8rgen") << caseless << QByteArray("J\xc3\x98RGEN");
        QTest::newRow("Kelvin sign and k") << escaped(u"k") << caseless << QByteArray("\xe2\x84\xaa");
        QTest::newRow("long s and S") << escaped(u"\u017f") << caseless << QByteArray("S");
        QTest::newRow("sharp s, small and capital") << escaped(u"\u00df") << caseless << QByteArray("\xe1\xba\x9e");
        QTest::newRow("micro sign and capital mu") << escaped(u"\u00b5") << caseless << QByteArray("\xce\x9c");
        QTest::newRow("Deseret letters beyond the basic plane")
            << escaped(u"\U00010400") << caseless << QByteArray("\xf0\x90\x90\xa8");
        QTest::newRow("dotted capital I and i") << escaped(u"\u0130") << caseless << QByteArray("i");
        QTest::newRow("an operator") << QStringLiteral("a+b") << none << QByteArray("aab");
        QTest::newRow("a comment in an extended pattern") << QStringLiteral("ab#c") << extended << QByteArray("abd");
    }

    // The plain search the proxy takes for escaped texts gives the expression's own answer.
    void searchFindsWhatTheExpressionFinds()
    {
        QFETCH(QString, pattern);
        QFETCH(int, options);
        QFETCH(QByteArray, userID);
        const QRegularExpression expression(pattern, QRegularExpression::PatternOptions(options));
        QVERIFY(expression.isValid());
        auto b = arena->key();
        const char *fpr = "7777777777777777777777777777777777777777";
        b.fingerprint(fpr).protocol(GpgME::OpenPGP).keyListMode(0x1);
        b.subkey().capabilities("sc");
        b.userID(userID.constData());
        // A one-key model, so rowCount 1 means the key matched and 0 means it did not.
        Model *single = Model::createFlatKeyListModel(model);
        single->setKeys({b.key()});
        KeyListSortFilterProxyModel search;
        search.setSourceModel(single);
        search.setFilterRegularExpression(expression);
        const bool expected = expression.match(QString::fromUtf8(userID)).hasMatch()
            || expression.match(QString::fromLatin1(fpr)).hasMatch();
        QCOMPARE(search.rowCount() == 1, expected);
    }

    // Over a source that does not implement KeyListModelInterface, the proxy shows no rows and
    // every lookup answers null, empty or invalid.
    void sourceWithoutTheInterfaceShowsNothing()
    {
        QStandardItemModel plain;
        plain.appendRow(new QStandardItem(QStringLiteral("x")));
        KeyListSortFilterProxyModel other;
        other.setSourceModel(&plain);
        QCOMPARE(other.rowCount(), 0);
        QVERIFY(other.key(other.index(0, 0)).isNull());
        // Even an index of the source itself yields no key.
        QVERIFY(other.keys({plain.index(0, 0)}).empty());
        QVERIFY(!other.index(alice).isValid());
        QVERIFY(other.indexes({alice}).isEmpty());
        QVERIFY(!other.index(KeyGroup()).isValid());
    }

    void interfaceThroughTheProxy()
    {
        // Without a source model the lookups answer null or empty instead of failing.
        KeyListSortFilterProxyModel empty;
        QVERIFY(empty.key(QModelIndex()).isNull());
        QVERIFY(empty.keys({}).empty());
        QVERIFY(empty.group(QModelIndex()).isNull());

        // The descending sort puts proxy rows in an order other than the source's, so every lookup
        // below has to map through the sort.
        proxy->sort(Model::NameColumn, Qt::DescendingOrder);
        const QModelIndex aliceRow = proxy->index(alice);
        QCOMPARE(aliceRow.data().toString(), QStringLiteral("Alice"));
        QCOMPARE(proxy->key(aliceRow).primaryFingerprint(), alice.primaryFingerprint());
        // The keys come back in the order of the indexes passed in: Bob first.
        const std::vector<GpgME::Key> both = proxy->keys({proxy->index(bob), aliceRow});
        QCOMPARE(both.size(), size_t(2));
        QCOMPARE(both[0].primaryFingerprint(), bob.primaryFingerprint());
        const QList<QModelIndex> rows = proxy->indexes({alice, bare});
        // Indexes come back in the order of the keys passed in. bare is filtered out by the empty
        // search and gets an invalid index.
        QCOMPARE(rows[0], aliceRow);
        QVERIFY(!rows[1].isValid()); // filtered out
        // A group given only by its id and an empty name. The row found for it gives back the full
        // group named Friends.
        const KeyGroup friends(QStringLiteral("1"), QString(), {}, KeyGroup::ApplicationConfig);
        QCOMPARE(proxy->group(proxy->index(friends)).name(), QStringLiteral("Friends"));
        // Both the interface cast and the proxy's base class name are answered through
        // qt_metacast.
        QVERIFY(qobject_cast<KeyListModelInterface *>(proxy));
        QVERIFY(proxy->qt_metacast("KeyListModelInterface"));
        QVERIFY(proxy->qt_metacast("Vemo::AbstractKeyListSortFilterProxyModel"));
    }

    // Sorting Valid Until ascending must compare dates, not their texts. The group rows are left
    // out of the comparison.
    void sortsDatesAsDates()
    {
        proxy->sort(Model::ValidUntilColumn, Qt::AscendingOrder);
        QStringList keysShown;
        for (const QString &name : shownNames(*proxy)) {
            if (QStringList({"Alice", "Bob", "Rita", "Lou", "Tina"}).contains(name)) {
                keysShown << name;
            }
        }
        // Never expiring: a null date, first; then 2027 before 2031.
        QCOMPARE(keysShown.mid(3), QStringList({"Bob", "Alice"}));
    }

    // Over a key list model the search reads the texts the model keeps per key; over any other
    // source (here the column-rearranging proxy) it reads each user ID and fingerprint in turn.
    // Both must find the same rows for every text: user IDs in UTF-8 and in Latin-1, letters whose
    // case folding is special, characters beyond the basic plane, fingerprints and key IDs in
    // either case. VEMO_TEST_SEED picks other keys and texts.
    void searchTextsAsTheRowsShowThem()
    {
        // Defaults to seed 34, so runs repeat exactly unless VEMO_TEST_SEED is set.
        const unsigned int seed
            = qEnvironmentVariableIsSet("VEMO_TEST_SEED") ? qEnvironmentVariableIntValue("VEMO_TEST_SEED") : 34;
        std::mt19937 random(seed);
        // User IDs are strung from these pieces: ASCII letters, digits and punctuation, accented
        // letters, letters with special case mappings, and characters beyond the basic plane that
        // take two UTF-16 units.
        const QStringList pieces = {QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("7"), QStringLiteral(" "),
            QStringLiteral("@"), QStringLiteral("."), QStringLiteral("é"), QStringLiteral("É"), QStringLiteral("ß"),
            QStringLiteral("ẞ"), QStringLiteral("ſ"), QStringLiteral("\u212A"), QStringLiteral("k"),
            QStringLiteral("İ"), QStringLiteral("ı"), QStringLiteral("i"), QStringLiteral("Σ"), QStringLiteral("ς"),
            QStringLiteral("σ"), QStringLiteral("Ж"), QStringLiteral("ﬀ"), QStringLiteral("ǅ"), QStringLiteral("Ǆ"),
            QStringLiteral("😀"), QStringLiteral("𐐀"), QStringLiteral("𐐨"), QStringLiteral("f"), QStringLiteral("E")};
        const auto piece = [&] { return pieces[random() % pieces.size()]; };
        const char hex[] = "0123456789ABCDEF";
        std::vector<GpgME::Key> keys;
        // 120 keys, each with a random primary fingerprint. The encryption subkey's fingerprint is
        // that fingerprint reversed, so the two subkeys have different key IDs.
        for (int i = 0; i < 120; ++i) {
            auto b = arena->key();
            QByteArray fpr(40, '0');
            for (char &c : fpr) {
                c = hex[random() % 16];
            }
            b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP);
            b.subkey().capabilities("sc");
            QByteArray second = fpr;
            std::reverse(second.begin(), second.end());
            b.subkey().fingerprint(second.constData()).capabilities("e");
            // One to three user IDs per key, each of 3 to 12 pieces.
            for (int u = 0, n = 1 + int(random() % 3); u < n; ++u) {
                QString text;
                for (int c = 0, length = 3 + int(random() % 10); c < length; ++c) {
                    text += piece();
                }
                // Some user IDs as older tools wrote them: Latin-1, which is not valid UTF-8.
                const QByteArray uid = random() % 5 == 0 ? QByteArray("J\xf8rgen ") + text.toLatin1() : text.toUtf8();
                b.userID(uid.constData());
            }
            keys.push_back(b.key());
        }
        std::unique_ptr<Model> source(Model::createFlatKeyListModel(nullptr));
        source->setKeys(keys);
        // fast reads the key list model directly, and plain reads it through the
        // column-rearranging proxy. The two take the two search paths being compared.
        KeyListSortFilterProxyModel fast;
        fast.setSourceModel(source.get());
        KeyRearrangeColumnsProxyModel columns;
        columns.setSourceModel(source.get());
        KeyListSortFilterProxyModel plain;
        plain.setSourceModel(&columns);
        // Without columns a row has no index to be judged by: the rows pass as they stand (and
        // nothing loops over the top-level rows as their own children).
        QCOMPARE(plain.rowCount(), source->rowCount());
        QCOMPARE(plain.columnCount(), 0);
        QList<int> all(Model::ColumnCount);
        std::iota(all.begin(), all.end(), 0);
        // iota fills 0 to ColumnCount - 1, so every column shows in source order. invalidate makes
        // plain filter again now that it has columns.
        columns.setSourceColumns(all);
        plain.invalidate();
        QAbstractItemModelTester fastTester(&fast, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // The fingerprints of the top rows, sorted, so the comparison does not depend on row
        // order.
        const auto rowsOf = [](const QAbstractItemModel &m) {
            QStringList rows;
            for (int row = 0; row < m.rowCount(); ++row) {
                rows << m.index(row, 0).data(FingerprintRole).toString();
            }
            rows.sort();
            return rows;
        };
        // Both cases of the Latin-1 prefix, plus a lone NUL character.
        QStringList texts = {QStringLiteral("jørgen"), QStringLiteral("JØRGEN"), QString(QChar(0))};
        // Each of the 300 rounds adds one user ID text, unless dropped below, and one fingerprint
        // text.
        for (int i = 0; i < 300; ++i) {
            const GpgME::Key &key = keys[random() % keys.size()];
            // As the rows show it: UTF-8, else Latin-1.
            const QByteArrayView bytes(key.userID(random() % key.numUserIDs()).id());
            const QString uid = bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            // Every user ID has at least three non-empty pieces, so uid.size() is never zero here.
            const int from = int(random() % uid.size());
            // Takes 1 to 5 UTF-16 units from a random start. This may split a surrogate pair,
            // which the check below drops.
            QString text = uid.mid(from, 1 + int(random() % 5));
            // Upper case, lower case, two unrelated pieces, or the text as cut, each with equal
            // chance.
            switch (random() % 4) {
            case 0:
                text = text.toUpper();
                break;
            case 1:
                text = text.toLower();
                break;
            case 2:
                text = piece() + piece();
                break;
            default:
                break;
            }
            // A cut through a surrogate pair is no text a user could type.
            if (text.isValidUtf16()) {
                texts << text;
            }
            // Two to eleven digits, starting within the first 30, of either subkey's fingerprint,
            // lowered to test caseless hex matching.
            const QString fpr = QString::fromLatin1(key.subkey(random() % 2).fingerprint());
            texts << fpr.mid(int(random() % 30), 2 + int(random() % 10)).toLower();
        }
        for (const QString &text : std::as_const(texts)) {
            fast.setFilterFixedString(text);
            plain.setFilterFixedString(text);
            // On a mismatch the message gives the seed and the text, enough to repeat the run.
            QVERIFY2(
                rowsOf(fast) == rowsOf(plain), qPrintable(QStringLiteral("seed %1, text \"%2\"").arg(seed).arg(text)));
        }
        // The Latin-1 prefix has to be found at all, so the agreement above is not only two empty
        // results for it.
        fast.setFilterFixedString(QStringLiteral("jørgen"));
        QVERIFY(fast.rowCount() > 0);

        // A newer listing of a key is searched by its own user IDs.
        auto newer = arena->key();
        // The same fingerprint as keys[0], so addKey gives that row a newer record with only this
        // user ID.
        newer.fingerprint(keys[0].primaryFingerprint()).protocol(GpgME::OpenPGP);
        newer.subkey().capabilities("sc");
        newer.userID("Quentin Newer <q@example.org>");
        fast.setFilterFixedString(QStringLiteral("quentin newer"));
        // Before the newer listing arrives, no row has this user ID.
        QCOMPARE(fast.rowCount(), 0);
        source->addKey(newer.key());
        // Exactly keys[0]'s row now matches, found by its new user ID.
        QCOMPARE(rowsOf(fast), QStringList({QString::fromLatin1(keys[0].primaryFingerprint())}));
    }

    // The clone shares the very same key filter object but takes no parent, no source and no
    // filter text. Its sort role and case sensitivity are checked for the values shown below.
    void cloneSharesTheKeyFilterOnly()
    {
        const auto filter = notRevoked();
        proxy->setKeyFilter(filter);
        proxy->setFilterFixedString(QStringLiteral("bob"));
        // A parent is set around the call, so the check below shows that the copy does not take it
        // over.
        proxy->setParent(this);
        std::unique_ptr<AbstractKeyListSortFilterProxyModel> copy(proxy->clone());
        proxy->setParent(nullptr);
        auto *typed = qobject_cast<KeyListSortFilterProxyModel *>(copy.get());
        QVERIFY(typed);
        QCOMPARE(typed->keyFilter(), std::shared_ptr<const KeyFilter>(filter));
        QVERIFY(!copy->parent());
        QVERIFY(!copy->sourceModel());
        QVERIFY(copy->filterRegularExpression().pattern().isEmpty());
        QCOMPARE(copy->sortRole(), int(Qt::EditRole));
        QCOMPARE(copy->filterCaseSensitivity(), Qt::CaseInsensitive);
    }

    // Proxies over models of one listing search alike; each finds what its own model's record of
    // a key says, also while another model still shows an older listing of the same key.
    void proxiesOverOneListingSearchTheirOwnRecords()
    {
        // A second model with its own records of three of the same keys.
        std::unique_ptr<Model> other(Model::createFlatKeyListModel(nullptr));
        other->setKeys({alice, bob, rita});
        KeyListSortFilterProxyModel otherProxy;
        otherProxy.setSourceModel(other.get());
        QAbstractItemModelTester tester(&otherProxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both proxies find Alice by an upper-case address prefix.
        for (KeyListSortFilterProxyModel *each : {proxy, &otherProxy}) {
            each->setFilterFixedString(QStringLiteral("ALICE@"));
            QCOMPARE(shownNames(*each), QStringList({QStringLiteral("Alice")}));
        }

        // A newer listing of Alice's key carries another user ID; only the model that shows it
        // finds her by it, and the other still by the old one.
        const GpgME::Key relisted
            = makeKey(*arena, {"A000000000000000000000000000000000000001", "Alicia <alicia@example.com>", 1930132800});
        // The relisted key shares Alice's fingerprint, so only other's record of it changes; model
        // keeps the old one.
        other->setKeys({relisted, bob, rita});
        // Each tuple holds a search text, then the names the shared proxy must show, then the
        // names otherProxy must show.
        for (const auto &[search, here, there] : {
                 std::tuple {"alicia@example.com", QStringList(), QStringList({QStringLiteral("Alicia")})},
                 std::tuple {"alice@example.org", QStringList({QStringLiteral("Alice")}), QStringList()},
             }) {
            proxy->setFilterFixedString(QString::fromLatin1(search));
            otherProxy.setFilterFixedString(QString::fromLatin1(search));
            QCOMPARE(shownNames(*proxy), here);
            QCOMPARE(shownNames(otherProxy), there);
        }
    }
};

// Provides main, which runs each private slot of the test class in turn, with init before and
// cleanup after each one.
QTEST_MAIN(KeyListSortFilterProxyModelTest)

#include "tst_keylistsortfilterproxymodel.moc"
