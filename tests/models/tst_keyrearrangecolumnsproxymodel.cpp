// The column-rearranging key proxy: the key list look-ups through the column map, sorting by the
// shown column (also on an empty source), and a source that is no key list model.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>

#include <Vemo/keycache/keygroup.h>

#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// Builds a key whose primary fingerprint is 40 copies of the given character, with one "sc" subkey
// and one user ID of full validity whose id and name are both the given name.
GpgME::Key makeKey(Test::KeyArena &arena, char digit, const char *name)
{
    const QByteArray fpr(40, digit);
    Test::KeyBuilder b = arena.key();
    b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(0x1);
    b.subkey().capabilities("sc").timestamp(1709640000).algorithm(GPGME_PK_EDDSA);
    b.userID(name).name(name).validity(GpgME::UserID::Full);
    return b.key();
}

} // namespace

// Every test gets a fresh arena, model, sorter, proxy and tester from init(), and cleanup() tears
// them down again.
class KeyRearrangeColumnsProxyModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::unique_ptr<Model> model;
    std::unique_ptr<KeyListSortFilterProxyModel> sorter;
    std::unique_ptr<KeyRearrangeColumnsProxyModel> proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<GpgME::Key> keys;
    KeyGroup group;

private Q_SLOTS:
    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        // Names sort the other way round from fingerprints.
        keys = {makeKey(*arena, 'A', "Zed"), makeKey(*arena, 'B', "Yan"), makeKey(*arena, 'C', "Xia")};
        // The group's only member is keys[0]. The model lists groups after keys, so the group's
        // row is 3: below the three key rows.
        group = KeyGroup(QStringLiteral("g"), QStringLiteral("team"), {keys[0]}, KeyGroup::ApplicationConfig);
        model.reset(Model::createFlatKeyListModel(nullptr));
        model->setKeys(keys);
        model->setGroups({group});
        sorter = std::make_unique<KeyListSortFilterProxyModel>();
        sorter->setSourceModel(model.get());
        proxy = std::make_unique<KeyRearrangeColumnsProxyModel>();
        proxy->setSourceModel(sorter.get());
        // Proxy column 0 shows the source's fingerprint column and proxy column 1 its name column.
        // Sorting and look-ups have to translate between the two numberings.
        proxy->setSourceColumns({Model::FingerprintColumn, Model::NameColumn});
        tester = std::make_unique<QAbstractItemModelTester>(
            proxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Teardown runs from the top of the stack down. The tester goes before the proxy it watches,
    // and each proxy goes before its source. The keys and the group are dropped before the arena
    // that made them is freed.
    void cleanup()
    {
        tester.reset();
        proxy.reset();
        sorter.reset();
        model.reset();
        keys.clear();
        group = KeyGroup();
        arena.reset();
    }

    void lookUpsGoThroughTheColumnMap()
    {
        // Because the sorter is a key list model, klm() hands it back as the interface that
        // look-ups go through.
        QCOMPARE(proxy->klm(), static_cast<KeyListModelInterface *>(sorter.get()));
        // Sorting by name puts Xia, Yan and Zed in rows 0, 1 and 2, the reverse of fingerprint
        // order.
        sorter->sort(Model::NameColumn);
        const QModelIndex xia = proxy->index(keys[2]);
        QCOMPARE(xia.row(), 0);
        QCOMPARE(xia.column(), 0);
        // Proxy column 0 is the fingerprint column, so the role gives forty 'C's.
        QCOMPARE(xia.data(FingerprintRole).toString(), QString(QByteArray(40, 'C')));
        QVERIFY(proxy->key(xia.siblingAtColumn(1)).primaryFingerprint() == keys[2].primaryFingerprint());
        // The cells of one row give its key once.
        const std::vector<GpgME::Key> one = proxy->keys({xia, xia.siblingAtColumn(1)});
        QCOMPARE(one.size(), size_t(1));
        QCOMPARE(QByteArray(one[0].primaryFingerprint()), QByteArray(40, 'C'));

        // Results follow the order of the keys asked for. keys[0] (Zed) is found at row 2 and
        // keys[1] (Yan) at row 1, each in column 0.
        const QList<QModelIndex> found = proxy->indexes({keys[0], keys[1]});
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].row(), 2);
        QCOMPARE(found[1].row(), 1);
        QCOMPARE(found[0].column(), 0);

        const QModelIndex groupRow = proxy->index(group);
        QCOMPARE(groupRow.row(), 3);
        QCOMPARE(groupRow.column(), 0);
        QCOMPARE(proxy->group(groupRow.siblingAtColumn(1)).name(), "team");
        // A key's row has no group, so the look-up gives a null group.
        QVERIFY(proxy->group(xia).isNull());
    }

    // "column" is the proxy column passed to sort(), and "sourceColumn" is what the sorter should
    // report afterwards. -1 asks for source order.
    void sortsByTheShownColumn_data()
    {
        QTest::addColumn<bool>("emptySource");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("sourceColumn");
        QTest::newRow("first shown column") << false << 0 << int(Model::FingerprintColumn);
        QTest::newRow("second shown column") << false << 1 << int(Model::NameColumn);
        QTest::newRow("source order") << false << -1 << -1;
        QTest::newRow("first shown column, no rows") << true << 0 << int(Model::FingerprintColumn);
        QTest::newRow("second shown column, no rows") << true << 1 << int(Model::NameColumn);
    }

    void sortsByTheShownColumn()
    {
        QFETCH(bool, emptySource);
        QFETCH(int, column);
        QFETCH(int, sourceColumn);
        if (emptySource) {
            model->clear();
        }
        // Sorting by e-mail first means a proxy sort that did nothing would leave EMailColumn
        // showing.
        sorter->sort(Model::EMailColumn);
        proxy->sort(column, Qt::DescendingOrder);
        QCOMPARE(sorter->sortColumn(), sourceColumn);
        // With source order (-1) the sort order is not checked.
        if (sourceColumn >= 0) {
            QCOMPARE(sorter->sortOrder(), Qt::DescendingOrder);
        }
    }

    void columnTheProxyLacksSortsNothing()
    {
        sorter->sort(Model::EMailColumn);
        // The proxy shows only two columns, so column 2 maps to nothing and the sorter keeps its
        // e-mail sort.
        proxy->sort(2);
        QCOMPARE(sorter->sortColumn(), int(Model::EMailColumn));
    }

    void sourceWithoutKeys()
    {
        QStandardItemModel plain(2, 3);
        // A QStandardItemModel is no key list model. Every key or group look-up below then yields
        // null, empty or invalid.
        proxy->setSourceModel(&plain);
        QCOMPARE(proxy->klm(), nullptr);
        QVERIFY(proxy->key(proxy->index(0, 0)).isNull());
        QVERIFY(proxy->keys({proxy->index(0, 0)}).empty());
        QVERIFY(proxy->group(proxy->index(0, 0)).isNull());
        QVERIFY(!proxy->index(keys[0]).isValid());
        QVERIFY(proxy->indexes({keys[0]}).isEmpty());
        QVERIFY(!proxy->index(group).isValid());
        proxy->setSourceModel(nullptr);
        QCOMPARE(proxy->klm(), nullptr);
        // Sorting with no source at all has to return without effect.
        proxy->sort(0);
    }

    // The tester follows the proxy through the source's changes and a new column list.
    void followsTheSource()
    {
        model->removeKey(keys[1]);
        model->addKey(makeKey(*arena, 'D', "Wu"));
        // Narrowing the proxy to the name column alone leaves it one column.
        proxy->setSourceColumns({Model::NameColumn});
        QCOMPARE(proxy->columnCount(), 1);
        // setKeys replaces only the keys. The group stays, so two rows remain: Zed and the group.
        // Column 0 is now the name column, which is why the text reads "Zed".
        model->setKeys({keys[0]});
        QCOMPARE(proxy->rowCount(), 2);
        QCOMPARE(proxy->index(keys[0]).data().toString(), "Zed");
    }
};

QTEST_MAIN(KeyRearrangeColumnsProxyModelTest)

#include "tst_keyrearrangecolumnsproxymodel.moc"
