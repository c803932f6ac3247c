// The selection combos' three proxies of their own, over hand-made keys: the order of the sort
// proxy and its tie-breakers, the filter proxy's search of its id (in the texts of the key cache's
// listing that all combos share) against the key list filter's, the custom items proxy across
// layout changes and moves of its source (persistent indexes on custom and key rows), and the
// combos as a user has them when a key filter hides rows under a chosen custom entry. Every model
// runs under QAbstractItemModelTester.

#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/keyselectioncombo_p.h>
#include <Vemo/selection/useridselectioncombo.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylist.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/useridproxymodel.h>
#include <Vemo/qgpgme/metatypes.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/modelstack.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;
using Selection::CustomItem;
using Selection::Rows;

namespace {

// A key (or certificate) described by what the sort looks at.
struct Spec
{
    char digit = 'A';
    GpgME::Protocol protocol = GpgME::OpenPGP;
    // OpenPGP: "name|email" for name() and email(); S/MIME: the DN of the subject. Null: no user ID.
    const char *userID = "Ann|ann@example.org";
    GpgME::UserID::Validity validity = GpgME::UserID::Full;
    // Creation times of the subkeys; a negative one is an expired subkey of that age.
    std::vector<long> subkeys = {1000};
};

GpgME::Key makeKey(Test::KeyArena &arena, const Spec &spec)
{
    Test::KeyBuilder b = arena.key();
    const QByteArray fpr(40, spec.digit);
    b.fingerprint(fpr.constData()).protocol(spec.protocol).keyListMode(0x1);
    for (long time : spec.subkeys) {
        auto subkey = b.subkey();
        subkey.capabilities("sce").timestamp(time < 0 ? -time : time);
        if (time < 0) {
            subkey.expired();
        }
    }
    if (spec.userID) {
        if (spec.protocol == GpgME::OpenPGP) {
            const QByteArray text(spec.userID);
            const qsizetype bar = text.indexOf('|');
            const QByteArray who = text.left(bar), email = text.mid(bar + 1);
            const QByteArray id = who.isEmpty() ? '<' + email + '>' : who + " <" + email + '>';
            b.userID(id.constData()).name(who.constData()).email(email.constData()).validity(spec.validity);
        } else {
            b.userID(spec.userID).validity(spec.validity);
        }
    }
    return b.key();
}

// The first letters of the fingerprints of the keys a proxy shows, in its order ("-" for a row
// without a key).
QString order(const QAbstractItemModel &model)
{
    QString result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto key = model.index(row, 0).data(KeyRole).value<GpgME::Key>();
        result += key.isNull() ? QLatin1Char('-') : QLatin1Char(key.primaryFingerprint()[0]);
    }
    return result;
}

std::shared_ptr<DefaultKeyFilter> openPGPOnly()
{
    auto filter = std::make_shared<DefaultKeyFilter>();
    filter->setIsOpenPGP(DefaultKeyFilter::Set);
    return filter;
}

CustomItem *item(const QString &data)
{
    return new CustomItem {QIcon(), QStringLiteral("Entry ") + data, data, QString()};
}

// Keys of every kind the id filter meets in the user IDs, tags and fingerprints it searches. The
// first is the remark key of the tags.
std::vector<GpgME::Key> searchKeys(Test::KeyArena &arena)
{
    std::vector<Test::KeyBuilder> made;
    const auto add = [&](const char *fpr, std::initializer_list<const char *> userIDs, unsigned int mode = 0x1,
                         GpgME::Protocol protocol = GpgME::OpenPGP, bool secret = false) {
        Test::KeyBuilder b = arena.key();
        b.fingerprint(fpr).protocol(protocol).keyListMode(mode).secret(secret);
        b.subkey().capabilities("sce").timestamp(1000).secret(secret);
        const QByteArray second = QByteArray(fpr).right(39).append('0');
        b.subkey().fingerprint(second.constData()).capabilities("e").timestamp(1000);
        for (const char *id : userIDs) {
            b.userID(id);
        }
        made.push_back(b);
        return b;
    };
    add("A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0", {"Remarker <remarker@example.org>"});
    add("1111111111111111111111111111111111111111", {"Ann Example <ann@example.org>"});
    add("1111111111111111111111111111111111111112", {"Bob <bob@example.org>", "Robert <robert@work.example>"}, 0x1,
        GpgME::OpenPGP, true);
    add("22222222222222222222222222222222222222AB", {"J\xc3\xbcrgen Gro\xc3\x9f <J\xc3\x9cRGEN@EXAMPLE.ORG>"});
    add("3333333333333333333333333333333333333333", {});
    add("44444444444444444444444444444444444444CD", {}, 0x1 | 0x4 | 0x8)
        .userID("Tagged <tagged@example.org>")
        .signature("A0A0A0A0A0A0A0A0")
        .notation("rem@gnupg.org", "Colleague");
    add("abcdef5555555555555555555555555555555555", {"Lower <lower@example.org>"});
    add("GHIJ555555555555555555555555555555555555", {"Odd <odd@example.org>"});
    add("6666666666666666666666666666666666666666",
        {"CN=Carl Cert,O=Example,EMAIL=carl@example.org", "<carl@example.org>"}, 0x1, GpgME::CMS);
    add("7777777777777777777777777777777777777777", {"Ren\xe9 <rene@example.org>"});
    add("8888888888888888888888888888888888888888", {"Zed <zed@x.org>"});
    add("8888888888888888888888888888888888888889", {"org Person <a+b@x.org>"}, 0x1, GpgME::OpenPGP, true);
    std::vector<GpgME::Key> keys;
    for (const Test::KeyBuilder &b : made) {
        keys.push_back(b.key());
    }
    return keys;
}

// The fingerprints of the rows a proxy shows, in its order.
QStringList fingerprints(const QAbstractItemModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        result << model.index(row, 0).data(FingerprintRole).toString();
    }
    return result;
}

} // namespace

class SelectionComboProxiesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Listed (and empty until a test fills it): no cell waits for the engine.
        cache = Test::fillKeyCache();
    }

    void init() { arena = std::make_unique<Test::KeyArena>(); }

    void cleanup()
    {
        cache->setKeys({});
        arena.reset();
    }

    void cleanupTestCase() { Test::emptyKeyCache(cache); }

    void plainClassNames()
    {
        SortFilterProxyModel filter;
        SortAndFormatCertificatesProxyModel sort(KeyUsage::None);
        CustomItemsProxyModel custom;
        QCOMPARE(filter.metaObject()->className(), "SortFilterProxyModel");
        QCOMPARE(sort.metaObject()->className(), "SortAndFormatCertificatesProxyModel");
        QCOMPARE(custom.metaObject()->className(), "CustomItemsProxyModel");
        QVERIFY(filter.qt_metacast("KeyListModelInterface"));
    }

    void sortOrder_data()
    {
        QTest::addColumn<std::vector<Spec>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("names, then addresses") << std::vector<Spec> {{.digit = 'A', .userID = "Bob|bob@example.org"},
            {.digit = 'B'}, {.digit = 'C', .userID = "Ann|ann@example.net"}}
                                               << "CBA";
        QTest::newRow("the better validated first") << std::vector<Spec> {
            {.digit = 'A', .validity = GpgME::UserID::Marginal}, {.digit = 'B', .validity = GpgME::UserID::Ultimate},
            {.digit = 'C'}} << "BCA";
        QTest::newRow("then the newest usable subkey") << std::vector<Spec> {{.digit = 'A', .subkeys = {1000, 3000}},
            {.digit = 'B', .subkeys = {2000}}, {.digit = 'C', .subkeys = {1000, -5000}}}
                                                       << "ABC";
        QTest::newRow("all subkeys expired counts as none")
            << std::vector<Spec> {{.digit = 'A', .subkeys = {-3000}}, {.digit = 'B', .subkeys = {1}}} << "BA";
        QTest::newRow("then the smaller fingerprint")
            << std::vector<Spec> {{.digit = 'C'}, {.digit = 'A'}, {.digit = 'B'}} << "ABC";
        QTest::newRow("keys without user IDs after all others") << std::vector<Spec> {{.digit = 'A', .userID = nullptr},
            {.digit = 'B', .userID = "Zed|zed@example.org"}} << "BA";
        QTest::newRow("an address alone sorts as the address") << std::vector<Spec> {
            {.digit = 'A', .userID = "|bob@example.org"}, {.digit = 'B', .userID = "Ann|"},
            {.digit = 'C', .userID = "Ann|ann@example.org"}} << "BCA";
        QTest::newRow("certificates by common name and address") << std::vector<Spec> {
            {.digit = 'A', .protocol = GpgME::CMS, .userID = "CN=Carl,O=Test"},
            {.digit = 'B', .protocol = GpgME::CMS, .userID = "CN=Ann,EMAIL=zed@example.org"},
            {.digit = 'C', .userID = "Ann|ann@example.org"}} << "CBA";
    }

    // The key variant, with a group row at the end (rows without a key go last).
    void sortOrder()
    {
        QFETCH(std::vector<Spec>, keys);
        QFETCH(QString, expected);
        std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        std::vector<GpgME::Key> made;
        for (const Spec &spec : keys) {
            made.push_back(makeKey(*arena, spec));
        }
        model->setKeys(made);
        model->setGroups({KeyGroup(QStringLiteral("g"), QStringLiteral("A group"), {}, KeyGroup::ApplicationConfig)});
        SortAndFormatCertificatesProxyModel sort(KeyUsage::None);
        QAbstractItemModelTester tester(&sort, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sort.setSourceModel(model.get());
        sort.sort(0, Qt::AscendingOrder);
        QCOMPARE(order(sort), expected + QLatin1Char('-'));
        // A row without a key shows nothing.
        QVERIFY(!sort.index(sort.rowCount() - 1, 0).data(Qt::DisplayRole).isValid());
    }

    // The user-ID variant sorts user IDs: a key's user IDs stay together only where their texts do.
    void sortOrderOfUserIDs()
    {
        Test::KeyBuilder a = arena->key();
        a.fingerprint(QByteArray(40, 'A').constData()).protocol(GpgME::OpenPGP).keyListMode(0x1);
        a.subkey().capabilities("sce").timestamp(1000);
        a.userID("Carl <carl@example.org>").name("Carl").email("carl@example.org").validity(GpgME::UserID::Full);
        a.userID("Ann <ann@example.org>").name("Ann").email("ann@example.org").validity(GpgME::UserID::Marginal);
        Test::KeyBuilder b = arena->key();
        b.fingerprint(QByteArray(40, 'B').constData()).protocol(GpgME::CMS).keyListMode(0x1);
        b.subkey().capabilities("sce").timestamp(1000);
        b.userID("CN=Ann").validity(GpgME::UserID::Full);
        // An address-only user ID of a certificate sorts under the certificate's name.
        b.userID("<bob@example.org>").email("<bob@example.org>").validity(GpgME::UserID::Full);
        std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        model->setKeys({a.key(), b.key()});
        UserIDProxyModel userIDs;
        userIDs.setSourceModel(model.get());
        SortAndFormatCertificatesProxyModel sort(Rows::UserIDs, KeyUsage::None);
        QAbstractItemModelTester tester(&sort, QAbstractItemModelTester::FailureReportingMode::QtTest);
        sort.setSourceModel(&userIDs);
        sort.sort(0, Qt::AscendingOrder);
        QStringList rows;
        for (int row = 0; row < sort.rowCount(); ++row) {
            rows << QString::fromUtf8(sort.index(row, 0).data(UserIDRole).value<GpgME::UserID>().id());
        }
        // The certificate's address-only user ID sorts as its name, "Ann", before "Ann <ann@...>".
        QCOMPARE(rows, QStringList({"<bob@example.org>", "Ann <ann@example.org>", "Carl <carl@example.org>"}));
    }

    // A key filter that hides rows changes the layout and the number of rows at once: every
    // persistent index stays on its entry, the trailing ones move with the end of the list.
    void layoutChangesKeepCustomRows()
    {
        std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        model->setKeys({makeKey(*arena, {.digit = 'A'}), makeKey(*arena, {.digit = 'B'}),
            makeKey(*arena, {.digit = 'C', .protocol = GpgME::CMS, .userID = "CN=Carl"}),
            makeKey(*arena, {.digit = 'D', .protocol = GpgME::CMS, .userID = "CN=Dora"})});
        SortFilterProxyModel filter;
        filter.setSourceModel(model.get());
        SortAndFormatCertificatesProxyModel sort(KeyUsage::None);
        sort.setSourceModel(&filter);
        sort.sort(0, Qt::AscendingOrder);
        CustomItemsProxyModel custom;
        custom.setSourceModel(&sort);
        const auto testers = Test::testModelStack(&custom);
        custom.prependItem(item(QStringLiteral("second")));
        custom.prependItem(item(QStringLiteral("first")));
        custom.appendItem(item(QStringLiteral("third")));
        custom.appendItem(item(QStringLiteral("fourth")));
        QCOMPARE(custom.rowCount(), 8);
        QCOMPARE(custom.index(0, 0).data(Qt::UserRole), QVariant(QStringLiteral("first")));

        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < custom.rowCount(); ++row) {
            kept << QPersistentModelIndex(custom.index(row, 0));
        }
        const QModelIndex stale = custom.index(7, 0);
        filter.setKeyFilter(openPGPOnly());

        QCOMPARE(order(custom), QStringLiteral("--AB--"));
        const QStringList expected = {"first", "second", "A", "B", "", "", "third", "fourth"};
        for (int i = 0; i < kept.size(); ++i) {
            const QPersistentModelIndex &index = kept.at(i);
            if (expected.at(i).isEmpty()) {
                QVERIFY2(!index.isValid(), qPrintable(QString::number(i)));
                continue;
            }
            QVERIFY2(index.isValid(), qPrintable(QString::number(i)));
            const auto key = index.data(KeyRole).value<GpgME::Key>();
            const QString shown = key.isNull() ? index.data(Qt::UserRole).toString()
                                               : QString(QLatin1Char(key.primaryFingerprint()[0]));
            QCOMPARE(shown, expected.at(i));
        }
        QCOMPARE(kept.at(7).row(), 5);
        // An index kept past the change (not a persistent one) finds nothing instead of reading
        // beyond the items.
        QVERIFY(!custom.data(stale, Qt::DisplayRole).isValid());

        // And back: the rows come again, the custom entries keep their places at both ends.
        filter.setKeyFilter(nullptr);
        QCOMPARE(order(custom), QStringLiteral("--ABCD--"));
        QCOMPARE(kept.at(6).data(Qt::UserRole), QVariant(QStringLiteral("third")));
        QCOMPARE(kept.at(6).row(), 6);
        QCOMPARE(kept.at(2).row(), 2);
    }

    // Moves of the source's rows are forwarded with the offset of the leading items; persistent
    // indexes follow.
    void movesAreForwarded()
    {
        QStringListModel source({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        CustomItemsProxyModel custom;
        custom.setSourceModel(&source);
        QAbstractItemModelTester tester(&custom, QAbstractItemModelTester::FailureReportingMode::QtTest);
        custom.prependItem(item(QStringLiteral("lead")));
        custom.appendItem(item(QStringLiteral("trail")));
        const QPersistentModelIndex a(custom.index(1, 0));
        const QPersistentModelIndex trail(custom.index(4, 0));
        QSignalSpy aboutToMove(&custom, &QAbstractItemModel::rowsAboutToBeMoved);
        QSignalSpy moved(&custom, &QAbstractItemModel::rowsMoved);

        QVERIFY(source.moveRows({}, 0, 1, {}, 3));
        QCOMPARE(aboutToMove.count(), 1);
        QCOMPARE(aboutToMove.at(0).at(1).toInt(), 1);
        QCOMPARE(aboutToMove.at(0).at(2).toInt(), 1);
        QCOMPARE(aboutToMove.at(0).at(4).toInt(), 4);
        QCOMPARE(moved.count(), 1);
        QStringList rows;
        for (int row = 0; row < custom.rowCount(); ++row) {
            rows << custom.index(row, 0).data().toString();
        }
        QCOMPARE(rows, QStringList({"Entry lead", "b", "c", "a", "Entry trail"}));
        QCOMPARE(a.row(), 3);
        QCOMPARE(trail.row(), 4);

        // Insertions at the source's top are announced below the leading item.
        QSignalSpy inserted(&custom, &QAbstractItemModel::rowsInserted);
        QVERIFY(source.insertRows(0, 2));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
        QCOMPARE(trail.row(), 6);
    }

    void idFilterFindsWhatTheKeyListFilterFinds_data()
    {
        QTest::addColumn<bool>("secretOnly");
        QTest::addColumn<bool>("pgpFilter");
        QTest::newRow("all keys") << false << false;
        QTest::newRow("all keys, OpenPGP only") << false << true;
        QTest::newRow("secret keys") << true << false;
    }

    // The combo's filter proxy searches its id in the texts of the cache's listing, which every
    // combo shares; it shows exactly the rows that the key list filter shows for the same text,
    // for ids of every kind, after a new listing of other keys, and for keys that are not in the
    // cache at all.
    void idFilterFindsWhatTheKeyListFilterFinds()
    {
        QFETCH(bool, secretOnly);
        QFETCH(bool, pgpFilter);
        QStringList ids = {QStringLiteral("ann@example.org"), QStringLiteral("ANN@EXAMPLE.ORG"),
            QStringLiteral("example"), QStringLiteral("robert@work"), QString(), QStringLiteral("J\u00fcrgen"),
            QStringLiteral("j\u00dcrgen@example.org"), QStringLiteral("gro\u00df"), QStringLiteral("zed@x.org>"),
            QStringLiteral("org>"), QStringLiteral(">org"), QStringLiteral("<"), QStringLiteral("@"),
            QStringLiteral("1111"), QStringLiteral("aB"), QStringLiteral("abcdef5"), QStringLiteral("55555lower"),
            QStringLiteral("carl"), QStringLiteral("CN="), QStringLiteral("ren\u00e9"), QStringLiteral("a+b@x.org"),
            QStringLiteral("tagged"), QStringLiteral("colleague"), QStringLiteral("ghij"),
            QStringLiteral("example.org>robert"), QStringLiteral("zzz"), QString()};
        ids[4] = QString::fromUtf16(u"bob@example.org\0robert", 22);
        // And texts cut from the keys' own user IDs and fingerprints, in either letter case.
        std::vector<GpgME::Key> keys = searchKeys(*arena);
        QRandomGenerator random(4711);
        for (int i = 0; i < 60; ++i) {
            const GpgME::Key &key = keys[random.bounded(int(keys.size()))];
            QString text = key.numUserIDs() > 0 && random.bounded(3) > 0
                ? QString::fromUtf8(key.userID(random.bounded(int(key.numUserIDs()))).id())
                : QString::fromLatin1(key.subkey(random.bounded(int(key.numSubkeys()))).fingerprint());
            const int from = random.bounded(int(text.size()));
            text = text.mid(from, 1 + random.bounded(int(text.size()) - from));
            ids << (random.bounded(2) ? text.toUpper() : text);
        }

        const auto compareAll = [&](const QString &what) {
            std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
            model->useKeyCache(true, secretOnly ? KeyList::SecretKeysOnly : KeyList::AllCachedKeys);
            model->setRemarkKeys({cache->findByFingerprint("A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0A0")});
            for (const QString &id : std::as_const(ids)) {
                SortFilterProxyModel combo;
                QAbstractItemModelTester tester(&combo, QAbstractItemModelTester::FailureReportingMode::QtTest);
                combo.setSourceModel(model.get());
                combo.setIdFilter(id);
                KeyListSortFilterProxyModel plain;
                plain.setSourceModel(model.get());
                plain.setFilterRegularExpression(QRegularExpression::escape(id));
                if (pgpFilter) {
                    combo.setKeyFilter(openPGPOnly());
                    plain.setKeyFilter(combo.keyFilter());
                }
                const QStringList shown = fingerprints(combo);
                const QStringList expected = fingerprints(plain);
                if (shown != expected) {
                    qWarning() << what << "id" << id;
                }
                QCOMPARE(shown, expected);
            }
        };

        cache->setKeys(keys);
        compareAll(QStringLiteral("listed keys"));
        if (QTest::currentTestFailed()) {
            return;
        }
        // A new listing: other engine records of the same keys, and one more key.
        std::vector<GpgME::Key> again = searchKeys(*arena);
        Test::KeyBuilder extra = arena->key();
        extra.fingerprint("9999999999999999999999999999999999999999").keyListMode(0x1).secret(true);
        extra.subkey().capabilities("sce").timestamp(1000).secret(true);
        extra.userID("Ann Again <ann@example.org>");
        again.push_back(extra.key());
        cache->setKeys(again);
        compareAll(QStringLiteral("a new listing"));
        if (QTest::currentTestFailed()) {
            return;
        }

        // Keys that the cache does not hold.
        std::unique_ptr<Model> own(Model::createFlatKeyListModel(nullptr));
        own->setKeys(keys);
        own->setRemarkKeys({keys.front()});
        for (const QString &id : std::as_const(ids)) {
            SortFilterProxyModel combo;
            combo.setSourceModel(own.get());
            combo.setIdFilter(id);
            KeyListSortFilterProxyModel plain;
            plain.setSourceModel(own.get());
            plain.setFilterRegularExpression(QRegularExpression::escape(id));
            QCOMPARE(fingerprints(combo), fingerprints(plain));
        }
    }

    // A pattern set past the id filter is the proxy's pattern, as the key list filter has it.
    void patternSetPastTheIdFilter()
    {
        cache->setKeys(searchKeys(*arena));
        std::unique_ptr<Model> model(Model::createFlatKeyListModel(nullptr));
        model->useKeyCache(true, KeyList::AllCachedKeys);
        SortFilterProxyModel combo;
        combo.setSourceModel(model.get());
        combo.setIdFilter(QStringLiteral("zzz"));
        QCOMPARE(combo.rowCount(), 0);
        KeyListSortFilterProxyModel plain;
        plain.setSourceModel(model.get());
        combo.setFilterRegularExpression(QStringLiteral("ann|bob"));
        plain.setFilterRegularExpression(QStringLiteral("ann|bob"));
        QCOMPARE(fingerprints(combo).size(), 2);
        QCOMPARE(fingerprints(combo), fingerprints(plain));
        // Another column's text: the name.
        combo.setFilterKeyColumn(1);
        plain.setFilterKeyColumn(1);
        combo.setFilterFixedString(QStringLiteral("ann@example.org"));
        plain.setFilterFixedString(QStringLiteral("ann@example.org"));
        QCOMPARE(fingerprints(combo), fingerprints(plain));
    }

    void combosKeepTheirListWhenAKeyFilterHidesRows_data()
    {
        QTest::addColumn<bool>("userIDs");
        QTest::newRow("key selection combo") << false;
        QTest::newRow("user-ID selection combo") << true;
    }

    // A combo whose chosen entry is a custom item after the keys; then a key filter hides keys.
    void combosKeepTheirListWhenAKeyFilterHidesRows()
    {
        QFETCH(bool, userIDs);
        cache->setKeys({makeKey(*arena, {.digit = 'A'}), makeKey(*arena, {.digit = 'B'}),
            makeKey(*arena, {.digit = 'C', .protocol = GpgME::CMS, .userID = "CN=Carl"})});
        std::unique_ptr<QWidget> widget;
        QComboBox *box = nullptr;
        if (userIDs) {
            auto combo = new UserIDSelectionCombo(false);
            widget.reset(combo);
            box = combo->combo();
        } else {
            auto combo = new KeySelectionCombo(false);
            widget.reset(combo);
            box = combo;
        }
        const auto testers = Test::testModelStack(box->model());
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 3, Vemo::Test::scaledMs(30000));
        if (userIDs) {
            static_cast<UserIDSelectionCombo *>(widget.get())->appendCustomItem(QIcon(), QStringLiteral("None"), 7);
        } else {
            static_cast<KeySelectionCombo *>(widget.get())->appendCustomItem(QIcon(), QStringLiteral("None"), 7);
        }
        box->setCurrentIndex(3);
        QCOMPARE(box->currentText(), QStringLiteral("None"));

        if (userIDs) {
            static_cast<UserIDSelectionCombo *>(widget.get())->setKeyFilter(openPGPOnly());
        } else {
            static_cast<KeySelectionCombo *>(widget.get())->setKeyFilter(openPGPOnly());
        }
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(2), QStringLiteral("None"));
        QVERIFY(box->currentIndex() >= 0 && box->currentIndex() < box->count());
        QCOMPARE(box->currentText(), box->itemText(box->currentIndex()));
        widget.reset();
    }
};

QTEST_MAIN(SelectionComboProxiesTest)

#include "tst_selectioncomboproxies.moc"
