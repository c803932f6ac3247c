// The flat key list model filled by hand with made-up keys and groups: the mutators, their model
// signals, the look-ups of the key list interface and each column's item data.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/draghandler.h>

#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include "modelsignals.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// 2024-03-05 12:00 UTC.
constexpr long created = 1709640000;

// Forty copies of one character, so the digit orders the keys: 'A' sorts before 'B', and rowsOf
// can show a key row by its first character alone.
QByteArray fingerprintOf(char digit)
{
    return QByteArray(40, digit);
}

struct KeySpec
{
    // Each test changes only the digit, so every key built here has the same Alice user ID, no
    // expiry and an encryption subkey.
    char digit = 'A';
    const char *uid = "Alice <alice@example.org>";
    const char *name = "Alice";
    const char *email = "alice@example.org";
    long expiry = 0;
    bool canEncrypt = true;
};

// Returns the builder rather than the key, so a caller can add more before calling key(); the
// encryption subkey's fingerprint is the primary's with its first four characters replaced, e.g.
// 'A' gives "5555" followed by thirty-six A's.
Test::KeyBuilder makeKey(Test::KeyArena &arena, const KeySpec &spec)
{
    Test::KeyBuilder b = arena.key();
    const QByteArray fpr = fingerprintOf(spec.digit);
    b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(0x1);
    b.subkey().capabilities("sc").timestamp(created).expires(spec.expiry).algorithm(GPGME_PK_EDDSA).curve("ed25519");
    if (spec.canEncrypt) {
        const QByteArray sub = fingerprintOf(spec.digit).replace(0, 4, "5555");
        b.subkey().fingerprint(sub.constData()).capabilities("e").timestamp(created);
        b.canEncrypt();
    }
    b.canSign().canCertify();
    // A null uid leaves the key with no user ID at all.
    if (spec.uid) {
        b.userID(spec.uid).name(spec.name).email(spec.email).validity(GpgME::UserID::Full);
    }
    return b;
}

// Each call builds a new handle for the same fingerprint; the tests rely on this for a "newer" B
// and to find or remove rows with a handle the model never saw.
GpgME::Key key(Test::KeyArena &arena, char digit)
{
    KeySpec spec;
    spec.digit = digit;
    return makeKey(arena, spec).key();
}

// The source is part of what identifies a group to the model: groupRows shows the same id under
// GnuPGConfig removing nothing.
KeyGroup group(const QString &id, const QString &name, const std::vector<GpgME::Key> &keys = {},
    KeyGroup::Source source = KeyGroup::ApplicationConfig)
{
    return KeyGroup(id, name, keys, source);
}

// Key rows are shown by the first fingerprint character and group rows, which have an empty
// FingerprintRole, by name: keys A and B with group Friends give "A", "B", "group:Friends".
QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        const QString fpr = index.data(FingerprintRole).toString();
        rows << (fpr.isEmpty() ? QStringLiteral("group:") + index.data().toString() : fpr.left(1));
    }
    return rows;
}

// The mime text is the number of indexes handed over, so the test sees how many reached the
// handler; a valid index gets drag flags, the root only drop.
class RecordingDragHandler : public DragHandler
{
public:
    QMimeData *mimeData(const QList<QModelIndex> &indexes) override
    {
        auto data = new QMimeData;
        data->setText(QString::number(indexes.size()));
        return data;
    }
    Qt::ItemFlags flags(const QModelIndex &index) override
    {
        return index.isValid() ? Qt::ItemIsDragEnabled | Qt::ItemIsEnabled : Qt::ItemIsDropEnabled;
    }
    QStringList mimeTypes() override { return {QStringLiteral("application/x-test")}; }
};

// An application's own value for a group row, which it teaches QVariant to turn into a group.
struct GroupEdit
{
    // The test gives the id of the shown group, "g", and only the name differs.
    QString id;
    QString name;
};

} // namespace

// init and cleanup give each test its own arena, model and tester, so no row or signal carries
// over between tests.
class FlatKeyListModelTest : public QObject
{
    Q_OBJECT

    Test::KeyArena *arena = nullptr;
    Model *model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

private Q_SLOTS:
    void init()
    {
        arena = new Test::KeyArena;
        model = Model::createFlatKeyListModel(nullptr);
        tester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The tester goes before the model it is connected to, and the model before the arena its keys
    // were built in.
    void cleanup()
    {
        tester.reset();
        delete model;
        model = nullptr;
        delete arena;
        arena = nullptr;
    }

    // setKeys, setGroups, clear(Keys) and clear() give four resets; the null key among four inputs
    // yields no row, leaving A, B and C sorted by fingerprint.
    void bulkOperationsAreOneResetEach()
    {
        ModelSignals log(model);
        model->setKeys({key(*arena, 'C'), key(*arena, 'A'), GpgME::Key(), key(*arena, 'B')});
        QCOMPARE(rowsOf(*model), QStringList({"A", "B", "C"}));
        model->setGroups({group("g1", "Friends"), group("g2", "Team")});
        model->clear(Model::Keys);
        QCOMPARE(rowsOf(*model), QStringList({"group:Friends", "group:Team"}));
        model->clear();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(log.resets.count(), 4);
        QCOMPARE(log.inserts.count() + log.removes.count() + log.changes.count(), 0);
    }

    // Calls made from modelAboutToBeReset emit nothing of their own; the outer setKeys still
    // replaces the keys (B is gone) but keeps the groups set and added inside it. The flag keeps
    // the handler from running a second time.
    void operationsInsideAResetAreSilent()
    {
        model->setKeys({key(*arena, 'A')});
        ModelSignals log(model);
        bool nested = false;
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [&] {
            if (!nested) {
                nested = true;
                model->setGroups({group("g", "Nested")});
                model->addKey(key(*arena, 'B'));
                model->addGroup(group("h", "Appended"));
            }
        });
        model->setKeys({key(*arena, 'C')});
        QCOMPARE(log.resets.count(), 1);
        QCOMPARE(log.inserts.count() + log.changes.count(), 0);
        QCOMPARE(rowsOf(*model), QStringList({"C", "group:Nested", "group:Appended"}));
    }

    void addingKeysInsertsOrReplacesInFingerprintOrder()
    {
        model->setGroups({group("g", "Friends")});
        model->setKeys({key(*arena, 'B')});
        ModelSignals log(model);

        // Three keys given, the null one dropped: two inserts, one per key.
        const QList<QModelIndex> added = model->addKeys({key(*arena, 'C'), GpgME::Key(), key(*arena, 'A')});
        QCOMPARE(added.size(), 2);
        // In fingerprint order, not in the order given.
        QCOMPARE(added[0].row(), 0);
        QCOMPARE(added[1].row(), 2);
        QCOMPARE(rowsOf(*model), QStringList({"A", "B", "C", "group:Friends"}));
        QCOMPARE(log.inserts.count(), 2);
        // Group rows stay below every key row, so Friends moves down from row 1 to row 3.
        QCOMPARE(model->index(group("g", "Friends")).row(), 3);

        // A newer handle of B replaces the row in place.
        const GpgME::Key newerB = key(*arena, 'B');
        // A key already shown is replaced in place: no insert, one dataChanged from column 0 to
        // KeygripColumn.
        const QModelIndex replaced = model->addKey(newerB);
        QCOMPARE(replaced.row(), 1);
        QCOMPARE(log.inserts.count(), 2);
        QCOMPARE(log.changes.count(), 1);
        QCOMPARE(log.changes.at(0).at(0).toModelIndex(), model->index(1, 0));
        QCOMPARE(log.changes.at(0).at(1).toModelIndex(), model->index(1, Model::KeygripColumn));
        // The same engine record: its fingerprint is the same string.
        QCOMPARE(static_cast<const void *>(model->key(model->index(1, 0)).primaryFingerprint()),
            static_cast<const void *>(newerB.primaryFingerprint()));

        // A null key goes to the model as a key without fingerprint: first row, no index back.
        QVERIFY(!model->addKey(GpgME::Key()).isValid());
        // Four rows before, A, B, C and Friends, plus the null key's row.
        QCOMPARE(model->rowCount(), 5);
    }

    void removingKeys()
    {
        model->setKeys({key(*arena, 'A'), key(*arena, 'B')});
        ModelSignals log(model);
        // Neither a null key nor an unknown fingerprint removes anything or emits a signal.
        model->removeKey(GpgME::Key());
        model->removeKey(key(*arena, 'Z'));
        QCOMPARE(log.removes.count(), 0);
        // Found by fingerprint although this is a new handle.
        model->removeKey(key(*arena, 'A'));
        QCOMPARE(rowsOf(*model), QStringList({"B"}));
        QCOMPARE(log.removes.count(), 1);
        QVERIFY(!model->index(key(*arena, 'A')).isValid());
    }

    void groupRows()
    {
        model->setKeys({key(*arena, 'A')});
        const KeyGroup friends = group("g", "Friends");
        ModelSignals log(model);

        // A null group gets no row; adding the same group twice gives two rows, 1 and 2.
        QVERIFY(!model->addGroup(KeyGroup()).isValid());
        QCOMPARE(model->addGroup(friends).row(), 1);
        QCOMPARE(model->addGroup(friends).row(), 2);
        QCOMPARE(log.inserts.count(), 2);
        // group() works from any column of a group row; key() on a group row and group() on a key
        // row are null.
        QCOMPARE(model->group(model->index(2, 5)).id(), QStringLiteral("g"));
        QVERIFY(model->group(model->index(0, 0)).isNull());
        QVERIFY(model->key(model->index(1, 0)).isNull());

        // Same source and id: the shown group is found even under another name; the first goes.
        QVERIFY(!model->removeGroup(KeyGroup()));
        QVERIFY(!model->removeGroup(group("g", "Friends", {}, KeyGroup::GnuPGConfig)));
        // Matching source and id removes the first such row even under another name, leaving A and
        // the second Friends.
        QVERIFY(model->removeGroup(group("g", "Renamed")));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(log.removes.count(), 1);
        QVERIFY(model->removeGroup(friends));
        QVERIFY(!model->removeGroup(friends));
    }

    void setDataReplacesGroupsOnly()
    {
        model->setKeys({key(*arena, 'A')});
        model->setGroups({group("g", "Friends")});
        ModelSignals log(model);
        const QVariant renamed = QVariant::fromValue(group("g", "Renamed"));

        // Refused without a signal: a key row, a value that is not a group, or a null group.
        QVERIFY(!model->setData(model->index(0, 0), renamed));
        QVERIFY(!model->setData(model->index(1, 0), QStringLiteral("text")));
        QVERIFY(!model->setData(model->index(1, 0), QVariant::fromValue(KeyGroup())));
        QCOMPARE(log.changes.count(), 0);

        // Any column and role of a group row is accepted; the dataChanged covers the whole row.
        QVERIFY(model->setData(model->index(1, 3), renamed, Qt::DecorationRole));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Renamed"));
        QCOMPARE(log.changes.count(), 1);
        QCOMPARE(log.changes.at(0).at(0).toModelIndex(), model->index(1, 0));
        QCOMPARE(log.changes.at(0).at(1).toModelIndex(), model->index(1, Model::KeygripColumn));

        // A value that converts to a group serves as well.
        const bool registered = QMetaType::registerConverter<GroupEdit, KeyGroup>(
            [](const GroupEdit &edit) { return KeyGroup(edit.id, edit.name, {}, KeyGroup::ApplicationConfig); });
        QVERIFY(registered);
        const GroupEdit edit {QStringLiteral("g"), QStringLiteral("Converted")};
        // The registered converter turns the GroupEdit into a KeyGroup, so setData accepts it like
        // a group.
        QVERIFY(model->setData(model->index(1, 0), QVariant::fromValue(edit)));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Converted"));
        QCOMPARE(log.changes.count(), 2);
    }

    void interfaceLookUps()
    {
        const GpgME::Key a = key(*arena, 'A');
        const GpgME::Key b = key(*arena, 'B');
        model->setKeys({a, b});
        QModelIndexList twoRows;
        for (int row : {0, 1}) {
            for (int column = 0; column < Model::ColumnCount; ++column) {
                twoRows << model->index(row, column);
            }
        }
        // Indexes on one row in a run give one key: two rows over every column give two keys, yet
        // rows 0, 1, 0 give three, and the invalid index gives none.
        QCOMPARE(model->keys(twoRows).size(), size_t(2));
        QCOMPARE(model->keys({model->index(0, 0), model->index(1, 0), model->index(0, 0)}).size(), size_t(3));
        QCOMPARE(model->keys({QModelIndex(), model->index(1, 2)}).size(), size_t(1));

        QCOMPARE(model->index(b, Model::TagsColumn), model->index(1, Model::TagsColumn));
        // A column outside 0 to ColumnCount - 1 yields no index even for a shown key.
        QVERIFY(!model->index(b, Model::ColumnCount).isValid());
        QVERIFY(!model->index(b, -1).isValid());
        QVERIFY(!model->index(GpgME::Key()).isValid());
        // The result keeps the order and length of the input, with an invalid index where a key is
        // not shown.
        const QList<QModelIndex> found = model->indexes({b, key(*arena, 'Z'), a});
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].row(), 1);
        QVERIFY(!found[1].isValid());
        QCOMPARE(found[2].row(), 0);
        QVERIFY(model->key(QModelIndex()).isNull());
        QVERIFY(model->group(QModelIndex()).isNull());
        QVERIFY(!model->index(KeyGroup()).isValid());
    }

    // Rows never have children, yet a row index still reports ColumnCount columns.
    void tableShape()
    {
        QVERIFY(!model->hasChildren());
        model->setKeys({key(*arena, 'A')});
        QVERIFY(model->hasChildren());
        QVERIFY(!model->hasChildren(model->index(0, 0)));
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
        QCOMPARE(model->columnCount(model->index(0, 0)), int(Model::ColumnCount));
        QVERIFY(!model->index(0, 0, model->index(0, 0)).isValid());
        QVERIFY(!model->index(1, 0).isValid());
        QVERIFY(!model->parent(model->index(0, 3)).isValid());
    }

    void dragHandlerSuppliesDragData()
    {
        model->setKeys({key(*arena, 'A')});
        // Without a handler the model offers Qt's default item-data type and plain selectable,
        // enabled flags; once a handler is set, it decides mime types, flags and mime data.
        QCOMPARE(model->mimeTypes(), QStringList({QStringLiteral("application/x-qabstractitemmodeldatalist")}));
        QCOMPARE(model->flags(model->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        model->setDragHandler(std::make_shared<RecordingDragHandler>());
        QCOMPARE(model->mimeTypes(), QStringList({QStringLiteral("application/x-test")}));
        QCOMPARE(model->flags(model->index(0, 0)), Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
        // The caller owns the returned QMimeData; two indexes on one row give the text "2".
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0), model->index(0, 1)}));
        QCOMPARE(data->text(), QStringLiteral("2"));
    }
};

QTEST_MAIN(FlatKeyListModelTest)

#include "tst_flatkeylistmodel.moc"
