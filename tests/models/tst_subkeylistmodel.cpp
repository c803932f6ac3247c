// The subkey list model: its cells, the look-ups by key ID, and how it follows a key that gains
// and loses subkeys (under the model tester, which fails on rows that vanish inside a layout change).

#include <Vemo/models/subkeylistmodel.h>

#include "modelsignals.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Vemo;

namespace {

// 2024-03-05 12:00 UTC and 2026-03-05 12:00 UTC.
constexpr long created = 1709640000;
// Used only for the expiring subkey in cells().
constexpr long expires = 1772712000;

// A key of that fingerprint digit with the given number of subkeys (the first is the primary one).
GpgME::Key makeKey(Test::KeyArena &arena, char digit, int subkeys)
{
    // A 40-digit primary fingerprint made of one repeated digit, for example 40 times 'A'.
    const QByteArray fpr(40, digit);
    Test::KeyBuilder b = arena.key();
    b.protocol(GpgME::OpenPGP).keyListMode(0x1);
    for (int i = 0; i < subkeys; ++i) {
        // Distinct key IDs (the last 16 digits).
        QByteArray sub = fpr;
        // Overwrites the last two digits with 10+i, so with digit 'A' the second subkey ends in
        // "AA11". Two digits hold for i below 90.
        sub.replace(38, 2, QByteArray::number(10 + i));
        // Only the first subkey can sign and certify. The rest can only encrypt.
        b.subkey().fingerprint(sub.constData()).capabilities(i ? "e" : "sc").timestamp(created);
    }
    b.fingerprint(fpr.constData());
    return b.key();
}

// Display texts of the root rows in one column.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.index(row, column).data().toString();
    }
    return texts;
}

} // namespace

class SubkeyListModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::unique_ptr<SubkeyListModel> model;
    // Watches the model from the moment it is made, so every setKey() in a test is checked.
    std::unique_ptr<QAbstractItemModelTester> tester;

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        model = std::make_unique<SubkeyListModel>();
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The tester goes first because it still refers to the model. The arena goes last because the
    // model's key refers to it.
    void cleanup()
    {
        tester.reset();
        model.reset();
        arena.reset();
    }

    // The primary subkey has no fingerprint of its own. Its ID "23456789ABCDEF01" is the last 16
    // digits of the key's fingerprint, as row 1 shows "2222222233333333".
    void cells()
    {
        Test::KeyBuilder b = arena->key();
        b.fingerprint("ABCDEF0123456789ABCDEF0123456789ABCDEF01").protocol(GpgME::OpenPGP);
        b.subkey().capabilities("sc").timestamp(created).algorithm(GPGME_PK_EDDSA).curve("ed25519");
        b.subkey()
            .fingerprint("1111111111111111111111112222222233333333")
            .capabilities("e")
            .timestamp(created)
            .expires(expires)
            .algorithm(GPGME_PK_RSA)
            .length(3072)
            .expired();
        model->setKey(b.key());

        QCOMPARE(model->columnCount(), 7);
        QCOMPARE(model->rowCount(), 2);
        QStringList headers;
        for (int section = 0; section < model->columnCount(); ++section) {
            headers << model->headerData(section, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, QStringList({"ID", "Type", "Valid From", "Valid Until", "Status", "Strength", "Usage"}));
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isValid());

        QCOMPARE(column(*model, 0), QStringList({"23456789ABCDEF01", "2222222233333333"}));
        QCOMPARE(column(*model, 1), QStringList({"EdDSA", "RSA"}));
        QCOMPARE(column(*model, 2), QStringList({"3/5/24", "3/5/24"}));
        // A subkey without an expiry shows an empty Valid Until cell.
        QCOMPARE(column(*model, 3), QStringList({QString(), "3/5/26"}));
        QCOMPARE(column(*model, 4), QStringList({"OK", "expired"}));
        // The curve name for EdDSA, and the algorithm plus its length for RSA.
        QCOMPARE(column(*model, 5), QStringList({"ed25519", "rsa3072"}));
        // The edit role gives dates rather than text, so sorting can use them.
        QCOMPARE(model->index(1, 3).data(Qt::EditRole).toDate(), QDate(2026, 3, 5));
        QCOMPARE(model->index(1, 2).data(Qt::EditRole).toDate(), QDate(2024, 3, 5));
        QCOMPARE(model->index(1, 5).data(Qt::ToolTipRole).toString(), "rsa3072");
        QVERIFY(!model->index(0, 0).data(Qt::DecorationRole).isValid());
        QVERIFY(!model->index(0, 0).data(Qt::FontRole).isValid());
    }

    void lookUps()
    {
        const GpgME::Key key = makeKey(*arena, 'A', 3);
        model->setKey(key);
        const GpgME::Subkey second = key.subkey(1);
        // Without a column, the look-up by subkey gives column 0.
        QCOMPARE(model->index(second), model->index(1, 0));
        QCOMPARE(model->index(second, 4), model->index(1, 4));

        // Key IDs match without regard to case.
        Test::KeyBuilder lower = arena->key();
        // A key whose only subkey has alice's second key ID in lower case.
        lower.subkey().keyID(QByteArray(second.keyID()).toLower().constData());
        QCOMPARE(model->index(lower.key().subkey(0)), model->index(1, 0));
        // A subkey of another key is not found.
        QVERIFY(!model->index(makeKey(*arena, 'F', 1).subkey(0)).isValid());

        // Gives one subkey per index, in order. An invalid index gives a null subkey, and two
        // indexes in the same row give the same subkey twice.
        const std::vector<GpgME::Subkey> picked
            = model->subkeys({model->index(2, 0), QModelIndex(), model->index(2, 3)});
        QCOMPARE(picked.size(), size_t(3));
        QCOMPARE(QByteArray(picked[0].keyID()), QByteArray(key.subkey(2).keyID()));
        QVERIFY(picked[1].isNull());
        QCOMPARE(QByteArray(picked[2].keyID()), QByteArray(key.subkey(2).keyID()));
        // The indexes come back in the order the subkeys were given, not in row order.
        QCOMPARE(model->indexes({key.subkey(2), key.subkey(0)}),
            QList<QModelIndex>({model->index(2, 0), model->index(0, 0)}));
    }

    void followsTheKey_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("sameKey");
        QTest::addColumn<int>("resets");
        QTest::addColumn<int>("layoutChanges");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("changes");
        // The same key keeps its rows. Equal counts give one dataChanged, more give one layout
        // change, and fewer give one removal (plus one dataChanged while rows remain). Another key
        // gives one reset.
        QTest::newRow("same subkeys again") << 2 << 2 << true << 0 << 0 << 0 << 1;
        QTest::newRow("one subkey more") << 2 << 3 << true << 0 << 1 << 0 << 0;
        QTest::newRow("one subkey fewer") << 3 << 2 << true << 0 << 0 << 1 << 1;
        QTest::newRow("every subkey gone") << 2 << 0 << true << 0 << 0 << 1 << 0;
        QTest::newRow("another key") << 2 << 3 << false << 1 << 0 << 0 << 0;
    }

    void followsTheKey()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, sameKey);
        QFETCH(int, resets);
        QFETCH(int, layoutChanges);
        QFETCH(int, removes);
        QFETCH(int, changes);
        model->setKey(makeKey(*arena, 'A', before));
        // Views keep a persistent index on the last row.
        const QPersistentModelIndex last = model->index(before - 1, 0);

        ModelSignals spies(model.get());
        QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);
        // The same digit gives the same primary fingerprint, which the model treats as the same
        // key.
        const GpgME::Key newer = makeKey(*arena, sameKey ? 'A' : 'B', after);
        model->setKey(newer);

        QCOMPARE(model->rowCount(), after);
        QCOMPARE(spies.resets.count(), resets);
        QCOMPARE(layouts.count(), layoutChanges);
        QCOMPARE(spies.removes.count(), removes);
        QCOMPARE(spies.changes.count(), changes);
        QVERIFY(model->key().primaryFingerprint() == newer.primaryFingerprint());
        // The last row survives only when the key stays the same and no rows go. For example,
        // going from 3 to 2 subkeys removes row 2.
        QCOMPARE(last.isValid(), sameKey && after >= before);
    }

    void clearShowsNothing()
    {
        model->setKey(makeKey(*arena, 'A', 2));
        ModelSignals spies(model.get());
        model->clear();
        // Clearing resets the model once instead of removing rows.
        QCOMPARE(spies.resets.count(), 1);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(model->key().isNull());
        QVERIFY(model->subkey(QModelIndex()).isNull());
    }
};

QTEST_MAIN(SubkeyListModelTest)

#include "tst_subkeylistmodel.moc"
