// The user-ID proxy over a flat key list model filled by hand: one row per OpenPGP user ID, per
// distinct certificate address and per group, the texts of its rows, the mapping both ways, and
// how it follows each change of its source, all under the model tester.

#include <Vemo/models/useridproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include "modelsignals.h"
#include "support/highcontrast.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTest>

#include <Vemo/platform/tvcolorschememanager.h>

#include <memory>
#include <numeric>
#include <random>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

constexpr long created = 1709640000;

QByteArray fingerprintOf(char digit)
{
    return QByteArray(40, digit);
}

Test::KeyBuilder baseKey(Test::KeyArena &arena, char digit, GpgME::Protocol protocol)
{
    Test::KeyBuilder b = arena.key();
    const QByteArray fpr = fingerprintOf(digit);
    b.fingerprint(fpr.constData()).protocol(protocol).keyListMode(0x1);
    b.subkey().capabilities("sce").timestamp(created);
    return b;
}

// "A": an OpenPGP key with three user IDs.
GpgME::Key openPGPKey(Test::KeyArena &arena, char digit = 'A')
{
    Test::KeyBuilder b = baseKey(arena, digit, GpgME::OpenPGP);
    b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org").lastUpdate(created);
    b.userID("Alice Work <Alice.Work@Example.COM>").name("Alice Work").email("Alice.Work@Example.COM");
    b.userID("Ally <ally@example.net>").name("Ally").email("ally@example.net");
    return b.key();
}

// "C": a certificate whose subject has no address, then the same address twice.
GpgME::Key certificateWithAddresses(Test::KeyArena &arena)
{
    Test::KeyBuilder b = baseKey(arena, 'C', GpgME::CMS);
    b.userID("CN=Leaf User,O=Test");
    b.userID("<leaf@example.org>").email("<leaf@example.org>");
    b.userID("<Leaf@Example.org>").email("<leaf@example.org>");
    b.userID("<other@example.org>").email("<other@example.org>");
    return b.key();
}

// "D": a certificate without any address.
GpgME::Key certificateWithoutAddress(Test::KeyArena &arena)
{
    Test::KeyBuilder b = baseKey(arena, 'D', GpgME::CMS);
    b.userID("CN=Server,O=Test");
    b.userID("CN=Server Alias,O=Test");
    return b.key();
}

QString rowText(const QAbstractItemModel &model, int row)
{
    const auto userID = model.index(row, 0).data(UserIDRole).value<GpgME::UserID>();
    if (userID.isNull()) {
        return QStringLiteral("group:") + model.index(row, Model::NameColumn).data().toString();
    }
    return QString::fromLatin1(userID.parent().primaryFingerprint()).left(1) + QLatin1Char(' ')
        + QString::fromUtf8(userID.id());
}

QStringList rowsOf(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << rowText(model, row);
    }
    return rows;
}

// A source of another kind: rows of keys at the top level, each with child rows of keys, that
// moves rows within and between the levels and sorts itself (a layout change).
class KeyTree : public QAbstractItemModel
{
public:
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (!hasIndex(row, column, parent)) {
            return {};
        }
        return createIndex(row, column, parent.isValid() ? quintptr(parent.row() + 1) : quintptr(0));
    }
    QModelIndex parent(const QModelIndex &index) const override
    {
        return index.internalId() == 0 ? QModelIndex() : createIndex(int(index.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid()) {
            return int(m_top.size());
        }
        return parent.internalId() == 0 ? int(m_top[parent.row()].children.size()) : 0;
    }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const GpgME::Key &key
            = index.internalId() == 0 ? m_top[index.row()].key : m_top[index.internalId() - 1].children[index.row()];
        if (role == KeyRole) {
            return QVariant::fromValue(key);
        }
        return role == Qt::DisplayRole ? QVariant(QString::fromLatin1(key.primaryFingerprint()).left(1)) : QVariant();
    }

    // parentRow -1: the top level.
    void insert(int parentRow, int row, const GpgME::Key &key)
    {
        beginInsertRows(parentIndex(parentRow), row, row);
        if (parentRow < 0) {
            m_top.insert(m_top.begin() + row, Node {key, {}});
        } else {
            auto &children = m_top[parentRow].children;
            children.insert(children.begin() + row, key);
        }
        endInsertRows();
    }
    void remove(int first, int last)
    {
        beginRemoveRows({}, first, last);
        m_top.erase(m_top.begin() + first, m_top.begin() + last + 1);
        endRemoveRows();
    }
    void setKey(int row, const GpgME::Key &key)
    {
        m_top[row].key = key;
        Q_EMIT dataChanged(index(row, 0), index(row, 2));
    }
    void changeAll() { Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 2)); }
    // A key replaced without a word: announced by a later change.
    void setKeyUnannounced(int row, const GpgME::Key &key) { m_top[row].key = key; }
    // Moves keys without their children; the top rows taken down lose theirs.
    void move(int fromParent, int first, int last, int toParent, int to)
    {
        QVERIFY(beginMoveRows(parentIndex(fromParent), first, last, parentIndex(toParent), to));
        std::vector<GpgME::Key> moved;
        for (int row = first; row <= last; ++row) {
            moved.push_back(fromParent < 0 ? m_top[row].key : m_top[fromParent].children[row]);
        }
        if (fromParent < 0) {
            m_top.erase(m_top.begin() + first, m_top.begin() + last + 1);
        } else {
            auto &children = m_top[fromParent].children;
            children.erase(children.begin() + first, children.begin() + last + 1);
        }
        if (fromParent == toParent && to > last) {
            to -= last - first + 1;
        }
        if (toParent >= 0 && fromParent < 0 && toParent > last) {
            toParent -= last - first + 1;
        }
        for (const GpgME::Key &key : moved) {
            if (toParent < 0) {
                m_top.insert(m_top.begin() + to++, Node {key, {}});
            } else {
                auto &children = m_top[toParent].children;
                children.insert(children.begin() + to++, key);
            }
        }
        endMoveRows();
    }
    void sortDescending()
    {
        Q_EMIT layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        std::vector<std::pair<const char *, int>> at;
        for (const QModelIndex &index : before) {
            at.emplace_back(data(index, KeyRole).value<GpgME::Key>().primaryFingerprint(), index.column());
        }
        // Descending by fingerprint, equal keys in their order.
        std::vector<std::size_t> order(m_top.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [this](std::size_t l, std::size_t r) {
            const int c = qstrcmp(m_top[l].key.primaryFingerprint(), m_top[r].key.primaryFingerprint());
            return c != 0 ? c > 0 : l < r;
        });
        std::vector<Node> sorted;
        for (std::size_t i : order) {
            sorted.push_back(m_top[i]);
        }
        m_top = std::move(sorted);
        QModelIndexList after;
        for (const auto &[fingerprint, column] : at) {
            const auto it = std::find_if(m_top.begin(), m_top.end(),
                [fingerprint](const Node &node) { return node.key.primaryFingerprint() == fingerprint; });
            after << (it == m_top.end() ? QModelIndex() : index(int(it - m_top.begin()), column));
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged();
    }

private:
    struct Node
    {
        GpgME::Key key;
        std::vector<GpgME::Key> children;
    };
    QModelIndex parentIndex(int row) const { return row < 0 ? QModelIndex() : index(row, 0); }
    std::vector<Node> m_top;
};

} // namespace

class UserIDProxyModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    std::unique_ptr<QObject> owner;
    Model *source = nullptr;
    UserIDProxyModel *proxy = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void fill()
    {
        source->setKeys({openPGPKey(*arena), certificateWithAddresses(*arena), certificateWithoutAddress(*arena)});
        source->setGroups({KeyGroup(QStringLiteral("g1"), QStringLiteral("Friends"), {}, KeyGroup::ApplicationConfig)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Revoked keys look red on blue; a user ID matches only when it is revoked too.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        QFile file(config + QStringLiteral("/libvemorarc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Key Filter #1]\nid=revoked-look\nis-revoked=true\nforeground-color=255,0,0\n"
                   "background-color=0,0,255\nmatch-contexts=appearance\n");
    }

    void init()
    {
        arena = std::make_unique<Test::KeyArena>();
        owner = std::make_unique<QObject>();
        source = Model::createFlatKeyListModel(owner.get());
        proxy = new UserIDProxyModel(owner.get());
        proxy->setSourceModel(source);
        tester
            = std::make_unique<QAbstractItemModelTester>(proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        owner.reset();
        arena.reset();
    }

    void oneRowPerIdentity()
    {
        fill();
        QCOMPARE(rowsOf(*proxy),
            QStringList({
                "A Alice <alice@example.org>",
                "A Alice Work <Alice.Work@Example.COM>",
                "A Ally <ally@example.net>",
                // The first of the two user IDs with one address stands for it.
                "C <leaf@example.org>",
                "C <other@example.org>",
                "D CN=Server,O=Test",
                "group:Friends",
            }));
        QCOMPARE(proxy->columnCount(), int(Model::ColumnCount));
        QCOMPARE(proxy->headerData(Model::EMailColumn, Qt::Horizontal),
            source->headerData(Model::EMailColumn, Qt::Horizontal));

        const QList<int> sourceRows = {0, 0, 0, 1, 1, 2, 3};
        for (int row = 0; row < proxy->rowCount(); ++row) {
            const QModelIndex index = proxy->index(row, Model::KeyIDColumn);
            QCOMPARE(proxy->mapToSource(index), source->index(sourceRows[row], Model::KeyIDColumn));
            // Columns that do not describe a user ID are the key's.
            QCOMPARE(index.data(), proxy->mapToSource(index).data());
        }
        // A key's row in the source maps to its first user ID.
        QCOMPARE(proxy->mapFromSource(source->index(0, Model::EMailColumn)), proxy->index(0, Model::EMailColumn));
        QCOMPARE(proxy->mapFromSource(source->index(1, 0)), proxy->index(3, 0));
        QCOMPARE(proxy->mapFromSource(source->index(3, 2)), proxy->index(6, 2));
        QVERIFY(!proxy->mapFromSource({}).isValid());

        // Flat, and nothing outside the list.
        QVERIFY(!proxy->index(7, 0).isValid());
        QVERIFY(!proxy->index(0, Model::ColumnCount).isValid());
        QVERIFY(!proxy->index(0, 0, proxy->index(0, 0)).isValid());
        QCOMPARE(proxy->rowCount(proxy->index(0, 0)), 0);
        QCOMPARE(proxy->sibling(2, 3, proxy->index(0, 0)), proxy->index(2, 3));
    }

    void textsOfTheRows()
    {
        fill();
        // OpenPGP rows show their own name; certificate rows the certificate's name and their own address.
        QCOMPARE(proxy->index(1, Model::NameColumn).data().toString(), QStringLiteral("Alice Work"));
        QCOMPARE(proxy->index(1, Model::EMailColumn).data().toString(), QStringLiteral("Alice.Work@Example.COM"));
        QCOMPARE(proxy->index(4, Model::NameColumn).data().toString(), QStringLiteral("Leaf User"));
        QCOMPARE(proxy->index(4, Model::EMailColumn).data().toString(),
            Formatting::prettyEMail(proxy->index(4, 0).data(UserIDRole).value<GpgME::UserID>()));
        QVERIFY(proxy->index(4, Model::EMailColumn).data().toString().contains(QLatin1String("other@example.org")));
        QCOMPARE(proxy->index(0, Model::LastUpdateColumn).data(Qt::EditRole).toDate(), QDate(2024, 3, 5));
        QCOMPARE(proxy->index(0, Model::LastUpdateColumn).data().toString(), Formatting::dateString(created));
        QCOMPARE(proxy->index(2, Model::SummaryColumn).data(ClipboardRole).toString(),
            Formatting::summaryLine(proxy->index(2, 0).data(UserIDRole).value<GpgME::UserID>()));

        // Every other role is the key's.
        for (int role : {int(FingerprintRole), int(Qt::ToolTipRole), int(Qt::FontRole)}) {
            QCOMPARE(proxy->index(2, 0).data(role), source->index(0, 0).data(role));
        }
        QCOMPARE(
            proxy->key(proxy->index(2, 0)).primaryFingerprint(), source->key(source->index(0, 0)).primaryFingerprint());

        // A group row is the source's row, whatever the role.
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::FontRole)}) {
            QCOMPARE(proxy->index(6, 0).data(role), source->index(3, 0).data(role));
        }
        QCOMPARE(proxy->index(6, 0).data(Qt::DecorationRole).value<QIcon>().name(),
            source->index(3, 0).data(Qt::DecorationRole).value<QIcon>().name());
        QVERIFY(!proxy->index(6, 0).data(UserIDRole).isValid());
        QCOMPARE(proxy->group(proxy->index(6, 0)).id(), QStringLiteral("g1"));
    }

    void keyLookUps()
    {
        fill();
        const GpgME::Key key = source->key(source->index(1, 0));
        QVERIFY(!proxy->index(key).isValid());
        QVERIFY(!proxy->index(source->group(source->index(3, 0))).isValid());
        QCOMPARE(proxy->indexes({key}), QList<QModelIndex>({proxy->index(3, 0)}));
    }

    // Each change of the source changes the rows of the keys it concerns, no more.
    void sourceChangesReplaceTheirRows()
    {
        fill();
        ModelSignals spy(proxy);

        const GpgME::Key added = openPGPKey(*arena, 'B');
        source->addKey(added);
        QCOMPARE(spy.inserts.size(), 1);
        QCOMPARE(spy.inserts.at(0).at(1).toInt(), 3);
        QCOMPARE(spy.inserts.at(0).at(2).toInt(), 5);
        QCOMPARE(proxy->rowCount(), 10);
        QCOMPARE(rowText(*proxy, 3), QStringLiteral("B Alice <alice@example.org>"));
        QCOMPARE(proxy->mapToSource(proxy->index(6, 0)), source->index(2, 0));

        // A newer listing with as many user IDs: a change in place; with another number of user
        // IDs: its rows are replaced.
        source->addKey(openPGPKey(*arena, 'B'));
        QCOMPARE(spy.changes.size(), 1);
        QCOMPARE(spy.changes.at(0).at(0).toModelIndex(), proxy->index(3, 0));
        QCOMPARE(spy.changes.at(0).at(1).toModelIndex(), proxy->index(5, Model::ColumnCount - 1));
        Test::KeyBuilder fewer = baseKey(*arena, 'B', GpgME::OpenPGP);
        fewer.userID("Bob <bob@example.org>").name("Bob").email("bob@example.org");
        source->addKey(fewer.key());
        QCOMPARE(spy.removes.size(), 1);
        QCOMPARE(spy.inserts.size(), 2);
        QCOMPARE(proxy->rowCount(), 8);
        QCOMPARE(rowText(*proxy, 3), QStringLiteral("B Bob <bob@example.org>"));
        QCOMPARE(proxy->index(3, Model::NameColumn).data().toString(), QStringLiteral("Bob"));

        source->removeKey(added);
        QCOMPARE(spy.removes.size(), 2);
        QCOMPARE(proxy->rowCount(), 7);
        QCOMPARE(rowText(*proxy, 3), QStringLiteral("C <leaf@example.org>"));

        source->setData(source->index(3, 0),
            QVariant::fromValue(
                KeyGroup(QStringLiteral("g1"), QStringLiteral("Renamed"), {}, KeyGroup::ApplicationConfig)));
        QCOMPARE(spy.changes.size(), 2);
        QCOMPARE(rowText(*proxy, 6), QStringLiteral("group:Renamed"));
        QCOMPARE(spy.resets.size(), 0);

        // A reset of the source is one here.
        source->setKeys({certificateWithoutAddress(*arena)});
        QCOMPARE(spy.resets.size(), 1);
        QCOMPARE(rowsOf(*proxy), QStringList({"D CN=Server,O=Test", "group:Renamed"}));
        source->clear();
        QCOMPARE(proxy->rowCount(), 0);
        QCOMPARE(spy.resets.size(), 2);
    }

    // Moves, layout changes and changes of many rows in a source of any kind, each compared with
    // a proxy filled anew from the source's rows.
    void followsAnySource()
    {
        const std::vector<GpgME::Key> keys = {openPGPKey(*arena, 'A'), certificateWithAddresses(*arena),
            certificateWithoutAddress(*arena), openPGPKey(*arena, 'E'), openPGPKey(*arena, 'F')};
        KeyTree tree;
        for (const GpgME::Key &key : keys) {
            tree.insert(-1, tree.rowCount(), key);
        }
        UserIDProxyModel follower;
        follower.setSourceModel(&tree);
        QAbstractItemModelTester followerTester(&follower, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&follower, &QAbstractItemModel::modelReset);
        const auto same = [&] {
            UserIDProxyModel fresh;
            fresh.setSourceModel(&tree);
            return rowsOf(follower) == rowsOf(fresh);
        };
        QPersistentModelIndex onE = follower.index(6, 2);
        QCOMPARE(rowText(follower, 6), QStringLiteral("E Alice <alice@example.org>"));

        // Within the top level, down and up: the rows follow and so do persistent indexes.
        tree.move(-1, 3, 4, -1, 0);
        QVERIFY(same());
        QCOMPARE(rowText(follower, onE.row()), QStringLiteral("E Alice <alice@example.org>"));
        QCOMPARE(onE.column(), 2);
        tree.move(-1, 0, 0, -1, 5);
        QVERIFY(same());
        QCOMPARE(rowText(follower, onE.row()), QStringLiteral("E Alice <alice@example.org>"));
        tree.sortDescending();
        QVERIFY(same());
        QCOMPARE(rowText(follower, onE.row()), QStringLiteral("E Alice <alice@example.org>"));

        // Into and out of the child level: rows go and come back; the child level has no rows.
        tree.move(-1, 1, 2, 0, 0);
        QVERIFY(same());
        tree.move(0, 1, 1, -1, 1);
        QVERIFY(same());
        tree.move(0, 0, 0, 1, 0);
        QVERIFY(same());
        tree.insert(0, 0, keys[0]);
        QVERIFY(same());

        tree.insert(-1, 1, keys[2]);
        tree.insert(-1, 0, keys[1]);
        QVERIFY(same());
        tree.setKey(1, keys[0]);
        QVERIFY(same());
        tree.remove(0, 2);
        QVERIFY(same());
        QCOMPARE(resets.size(), 0);

        // A change of several rows is one change here, over all their rows, whether few or many
        // (a sorting proxy above places each row by the values of all): no reset.
        {
            QSignalSpy changes(&follower, &QAbstractItemModel::dataChanged);
            tree.changeAll();
            QCOMPARE(changes.size(), 1);
            QCOMPARE(changes.at(0).at(0).toModelIndex(), follower.index(0, 0));
            QCOMPARE(changes.at(0).at(1).toModelIndex(),
                follower.index(follower.rowCount() - 1, follower.columnCount() - 1));
            QVERIFY(same());
        }
        for (int i = 0; i < 70; ++i) {
            tree.insert(-1, tree.rowCount(), keys[i % keys.size()]);
        }
        QSignalSpy changes(&follower, &QAbstractItemModel::dataChanged);
        tree.changeAll();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex(), follower.index(0, 0));
        QCOMPARE(
            changes.at(0).at(1).toModelIndex(), follower.index(follower.rowCount() - 1, follower.columnCount() - 1));
        QVERIFY(same());
    }

    // A revoked key with a user ID that is not revoked: the user ID's own row has no colours, the
    // key's row has. Run here with the high-contrast check as the process found it, and once more
    // in a child process that has it switched on: there a user-ID row has its key's colours, which
    // are none until the application chooses a colour scheme of its own.
    void coloursInHighContrast()
    {
        Test::KeyBuilder b = baseKey(*arena, 'R', GpgME::OpenPGP);
        b.revoked();
        b.userID("Rita <rita@example.net>").name("Rita").email("rita@example.net");
        source->setKeys({b.key()});
        const QModelIndex row = proxy->index(0, Model::NameColumn);
        const QModelIndex keyRow = source->index(0, Model::NameColumn);

        if (!SystemInfo::isHighContrastModeActive()) {
            QCOMPARE(keyRow.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
            QVERIFY(!row.data(Qt::BackgroundRole).isValid());
            QVERIFY(!row.data(Qt::ForegroundRole).isValid());

            QCOMPARE(Test::runInHighContrast("coloursInHighContrast"), 0);
            return;
        }

        QVERIFY(!row.data(Qt::BackgroundRole).isValid());
        TvColorSchemeManager::instance()->activateScheme(QStringLiteral("Test Scheme"));
        QCOMPARE(row.data(Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 255));
        QCOMPARE(row.data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        TvColorSchemeManager::instance()->activateScheme(QString());
    }

    // Removing an issuer from a large tree rebuilds the list once, not once per certificate that
    // it issued.
    // One change of the source over keys of which some now have another number of user IDs and
    // others other names: a sorting proxy above is in the order of the names shown now.
    void aChangeOfSomeKeysUserIDCountsKeepsASortingProxyInOrder()
    {
        const unsigned first
            = qEnvironmentVariableIntValue("VEMO_USERID_SEED") ? qEnvironmentVariableIntValue("VEMO_USERID_SEED") : 1;
        int failures = 0;
        QString firstFailure;
        for (unsigned seed = first; seed < first + 300; ++seed) {
            std::mt19937 random(seed);
            Test::KeyArena keyArena;
            int made = 0;
            const auto makeKey = [&](int fingerprint, int userIDs) {
                auto b = keyArena.key();
                const QByteArray fpr = QByteArray::number(fingerprint).rightJustified(40, '0');
                b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP).keyListMode(0x1);
                b.subkey().capabilities("sc").timestamp(1709640000);
                for (int u = 0; u < userIDs; ++u) {
                    const QByteArray name = QByteArray(1, char('a' + random() % 26)) + QByteArray::number(made++);
                    b.userID((name + " <x@example.org>").constData()).name(name.constData()).email("x@example.org");
                }
                return b.key();
            };
            KeyTree tree;
            const int keyCount = 2 + int(random() % 6);
            for (int i = 0; i < keyCount; ++i) {
                tree.insert(-1, i, makeKey(i, 1 + int(random() % 3)));
            }
            UserIDProxyModel follower;
            follower.setSourceModel(&tree);
            QSortFilterProxyModel sorted;
            sorted.setSourceModel(&follower);
            sorted.sort(Model::NameColumn);
            QAbstractItemModelTester t1(&follower, QAbstractItemModelTester::FailureReportingMode::Fatal);
            QAbstractItemModelTester t2(&sorted, QAbstractItemModelTester::FailureReportingMode::Fatal);
            for (int i = 0; i < keyCount; ++i) {
                const bool recount = random() % 3 == 0;
                const int userIDs = tree.index(i, 0).data(KeyRole).value<GpgME::Key>().numUserIDs();
                tree.setKeyUnannounced(i, makeKey(i, recount ? 1 + int(userIDs % 3) : userIDs));
            }
            tree.changeAll();
            for (int row = 1; row < sorted.rowCount(); ++row) {
                const QString previous = sorted.index(row - 1, Model::NameColumn).data().toString();
                const QString current = sorted.index(row, Model::NameColumn).data().toString();
                if (current < previous) {
                    ++failures;
                    if (firstFailure.isEmpty()) {
                        firstFailure = QStringLiteral("seed %1: %2 before %3").arg(seed).arg(previous, current);
                    }
                    break;
                }
            }
        }
        qInfo("seeds %u to %u: %d out of order", first, first + 299, failures);
        QVERIFY2(failures == 0, qPrintable(firstFailure));
    }

    void removingAnIssuerRebuildsOnce()
    {
        Model *tree = Model::createHierarchicalKeyListModel(owner.get());
        std::vector<GpgME::Key> certificates;
        Test::KeyBuilder issuer = baseKey(*arena, 'I', GpgME::CMS);
        issuer.chainID(fingerprintOf('I').constData()).userID("CN=Issuer");
        certificates.push_back(issuer.key());
        for (int i = 0; i < 300; ++i) {
            Test::KeyBuilder b = arena->key();
            const QByteArray fpr = QByteArray::number(i).rightJustified(40, '0');
            b.fingerprint(fpr.constData())
                .protocol(GpgME::CMS)
                .keyListMode(0x1)
                .chainID(fingerprintOf('I').constData());
            b.subkey().capabilities("sce").timestamp(created);
            b.userID("CN=Leaf").email("<leaf@example.org>");
            certificates.push_back(b.key());
        }
        tree->setKeys(certificates);
        proxy->setSourceModel(tree);
        QCOMPARE(proxy->rowCount(), 1);

        ModelSignals spy(proxy);
        tree->removeKey(certificates.front());
        QCOMPARE(spy.resets.size(), 1);
        QCOMPARE(proxy->rowCount(), 300);
    }

    void newSourceAndClone()
    {
        fill();
        QScopedPointer<UserIDProxyModel> copy(proxy->clone());
        QCOMPARE(copy->QObject::parent(), owner.get());
        QCOMPARE(copy->sourceModel(), source);
        QCOMPARE(rowsOf(*copy), rowsOf(*proxy));

        Model *other = Model::createFlatKeyListModel(owner.get());
        other->setKeys({certificateWithoutAddress(*arena)});
        proxy->setSourceModel(other);
        QCOMPARE(rowsOf(*proxy), QStringList({"D CN=Server,O=Test"}));
        // The old source no longer reaches this proxy.
        source->clear();
        QCOMPARE(proxy->rowCount(), 1);
        delete other;
        QCOMPARE(proxy->rowCount(), 0);
    }
};

QTEST_MAIN(UserIDProxyModelTest)
#include "tst_useridproxymodel.moc"
