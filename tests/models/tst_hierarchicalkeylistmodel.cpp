// The hierarchical key list model: the fixture's X.509 chain arriving in every order, at once and
// one certificate at a time; certificates that wait for their issuer and move under it; issuer
// loops cut; replacements and removals; two models at once; indexes that outlive their rows.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>

#include "modelsignals.h"
#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

const QStringList chainRoles = {"x509-root", "x509-intermediate", "x509-leaf", "x509-own"};
// What every complete arrival of the chain shows.
const QString chainTree = QStringLiteral("x509-root(x509-intermediate(x509-leaf,x509-own))");

// A name per fingerprint: the fixture's roles, or what a test registers for hand-made keys.
std::map<QByteArray, QString> &names()
{
    static std::map<QByteArray, QString> byFingerprint;
    return byFingerprint;
}

QString nameOf(const GpgME::Key &key)
{
    const auto it = names().find(QByteArray(key.primaryFingerprint()));
    return it == names().end() ? QStringLiteral("?") : it->second;
}

// The tree as "a(b,c),d", siblings sorted by name (fingerprints, and so row order, differ from
// fixture to fixture); groups as "group:<name>". The model is a key list model or a proxy over one.
template<typename KeyModel>
QString tree(const KeyModel &model, const QModelIndex &parent = {})
{
    QStringList parts;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const GpgME::Key key = model.key(index);
        QString part = key.isNull() ? QStringLiteral("group:") + model.group(index).name() : nameOf(key);
        if (model.rowCount(index) > 0) {
            part += QLatin1Char('(') + tree(model, index) + QLatin1Char(')');
        }
        parts << part;
    }
    if (parent.isValid()) {
        std::sort(parts.begin(), parts.end());
    } else {
        // Keys first, then the groups in their own order.
        QStringList keys;
        QStringList groups;
        for (const QString &p : std::as_const(parts)) {
            (p.startsWith("group:") ? groups : keys) << p;
        }
        std::sort(keys.begin(), keys.end());
        parts = keys + groups;
    }
    return parts.join(QLatin1Char(','));
}

std::vector<GpgME::Key> chainKeys(const QStringList &roles)
{
    std::vector<GpgME::Key> keys;
    for (const QString &role : roles) {
        keys.push_back(Test::fixtureKey(role));
    }
    return keys;
}

struct MoveSignals
{
    explicit MoveSignals(Model *model) : aboutToMove(model, &Model::rowAboutToBeMoved), moved(model, &Model::rowMoved)
    { }
    QSignalSpy aboutToMove, moved;
};

// Hand-made certificates for loops the engine cannot make.
struct Certificates
{
    Test::KeyArena arena;

    // chainID null: no issuer. primarySubkeyFpr differs from fpr only for a certificate that
    // names itself as issuer without counting as a root.
    GpgME::Key make(const char *name, char digit, const char *chainID, const char *primarySubkeyFpr = nullptr)
    {
        const QByteArray fpr(40, digit);
        Test::KeyBuilder b = arena.key();
        b.protocol(GpgME::CMS).keyListMode(0x1);
        if (primarySubkeyFpr) {
            b.subkey().fingerprint(primarySubkeyFpr).capabilities("sc");
        }
        b.fingerprint(fpr.constData());
        if (!primarySubkeyFpr) {
            b.subkey().capabilities("sc");
        }
        if (chainID) {
            b.chainID(chainID);
        }
        b.userID(QByteArray("CN=").append(name).constData());
        names()[fpr] = QString::fromLatin1(name);
        return b.key();
    }
};

QByteArray fpr(char digit)
{
    return QByteArray(40, digit);
}

} // namespace

class HierarchicalKeyListModelTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;
    std::unique_ptr<Certificates> certs;
    Model *model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

private Q_SLOTS:
    void initTestCase()
    {
        for (const auto &role : Test::fixtureRoles()) {
            names()[role.fingerprint] = role.role;
        }
        // The cells look up nothing that waits when the cache has listed.
        cache = Test::fillKeyCache(Test::fixtureKeys());
    }

    void cleanupTestCase() { Test::emptyKeyCache(cache); }

    void init()
    {
        certs = std::make_unique<Certificates>();
        model = Model::createHierarchicalKeyListModel(nullptr);
        tester
            = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup()
    {
        tester.reset();
        delete model;
        model = nullptr;
        certs.reset();
    }

    void chainInAnyOrder_data()
    {
        QTest::addColumn<QStringList>("order");
        QStringList order = chainRoles;
        std::sort(order.begin(), order.end());
        do {
            QTest::newRow(qPrintable(order.join(QLatin1Char(' ')))) << order;
        } while (std::next_permutation(order.begin(), order.end()));
    }

    // One call: issuers are placed first, so nothing waits and nothing moves.
    void chainInAnyOrder()
    {
        QFETCH(QStringList, order);
        MoveSignals moves(model);
        model->addKeys(chainKeys(order));
        QCOMPARE(tree(*model), chainTree);
        QCOMPARE(moves.aboutToMove.count(), 0);
        QCOMPARE(moves.moved.count(), 0);
        const QModelIndex leaf = model->index(Test::fixtureKey("x509-leaf"));
        QCOMPARE(model->key(leaf.parent()).primaryFingerprint(), Test::fingerprint("x509-intermediate"));
        QCOMPARE(model->key(leaf.parent().parent()).primaryFingerprint(), Test::fingerprint("x509-root"));
    }

    void chainOneAtATime_data() { chainInAnyOrder_data(); }

    // Certificates that come before their issuer wait at the top level and move under it.
    void chainOneAtATime()
    {
        QFETCH(QStringList, order);
        MoveSignals moves(model);
        int expectedMoves = 0;
        QStringList held;
        for (const QString &role : order) {
            for (const QString &waiting : held) {
                const GpgME::Key key = Test::fixtureKey(waiting);
                expectedMoves += key.chainID() && Test::fingerprint(role) == key.chainID() && !key.isRoot();
            }
            const QModelIndex added = model->addKey(Test::fixtureKey(role));
            QCOMPARE(model->key(added).primaryFingerprint(), Test::fingerprint(role));
            held << role;
        }
        QCOMPARE(tree(*model), chainTree);
        QCOMPARE(moves.aboutToMove.count(), expectedMoves);
        QCOMPARE(moves.moved.count(), expectedMoves);
    }

    void waitingCertificateMovesUnderItsIssuer()
    {
        const GpgME::Key root = Test::fixtureKey("x509-root");
        const GpgME::Key intermediate = Test::fixtureKey("x509-intermediate");
        model->addKey(Test::fixtureKey("x509-own"));
        model->addKey(intermediate);
        QCOMPARE(tree(*model), "x509-intermediate(x509-own)");
        QVERIFY(!model->index(intermediate).parent().isValid());
        const int waitingRow = model->index(intermediate).row();

        MoveSignals moves(model);
        ModelSignals changes(model);
        model->addKey(root);

        QCOMPARE(moves.aboutToMove.count(), 1);
        QCOMPARE(moves.aboutToMove.at(0).at(0).value<QModelIndex>(), QModelIndex());
        QCOMPARE(moves.aboutToMove.at(0).at(1).toInt(), waitingRow);
        QCOMPARE(moves.moved.count(), 1);
        QCOMPARE(moves.moved.at(0).at(0).value<QModelIndex>(), model->index(root));
        QCOMPARE(moves.moved.at(0).at(1).toInt(), 0);
        QCOMPARE(model->index(intermediate).parent(), model->index(root));
        QCOMPARE(tree(*model), "x509-root(x509-intermediate(x509-own))");
        QCOMPARE(changes.resets.count(), 0);
        // The waiting row left, the root came, the intermediate came under it.
        QCOMPARE(changes.removes.count(), 1);
        QCOMPARE(changes.inserts.count(), 2);
    }

    void setKeysIsOneReset()
    {
        MoveSignals moves(model);
        ModelSignals changes(model);
        model->setKeys(chainKeys({"x509-own", "x509-leaf", "x509-intermediate", "x509-root"}));
        QCOMPARE(changes.resets.count(), 1);
        QCOMPARE(changes.inserts.count(), 0);
        QCOMPARE(moves.moved.count(), 0);
        QCOMPARE(tree(*model), chainTree);
    }

    // OpenPGP keys have no issuer; groups follow the keys.
    void openPGPKeysAndGroupsStayFlat()
    {
        const std::vector<GpgME::Key> openpgp
            = chainKeys({"own-ed25519", "other-1", "other-2", "x509-leaf", "x509-intermediate"});
        model->setKeys(openpgp);
        model->setGroups({KeyGroup(
            QStringLiteral("g1"), QStringLiteral("friends"), {openpgp[1], openpgp[2]}, KeyGroup::ApplicationConfig)});
        QCOMPARE(tree(*model), "other-1,other-2,own-ed25519,x509-intermediate(x509-leaf),group:friends");
        const QModelIndex groupRow = model->index(model->rowCount() - 1, 0);
        QCOMPARE(model->group(groupRow).name(), "friends");
        QCOMPARE(model->index(model->group(groupRow)), groupRow);
        // A child row is never a group row, even where its number would be one.
        const QModelIndex leaf = model->index(Test::fixtureKey("x509-leaf"));
        QVERIFY(model->group(leaf).isNull());
        QVERIFY(model->removeGroup(model->group(groupRow)));
        QCOMPARE(tree(*model), "other-1,other-2,own-ed25519,x509-intermediate(x509-leaf)");
    }

    // A newer listing replaces the row in place; every ancestor hears of it.
    void newerListingReplacesInPlace()
    {
        model->setKeys(Test::fixtureKeys());
        const std::vector<GpgME::Key> relisted = Test::listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate);
        const auto leaf = std::find_if(relisted.begin(), relisted.end(),
            [](const GpgME::Key &key) { return Test::fingerprint("x509-leaf") == key.primaryFingerprint(); });
        QVERIFY(leaf != relisted.end());
        const QPersistentModelIndex before = model->index(*leaf);

        ModelSignals changes(model);
        model->addKey(*leaf);
        QCOMPARE(changes.inserts.count() + changes.removes.count() + changes.resets.count(), 0);
        QStringList changed;
        for (const QList<QVariant> &signal : changes.changes) {
            const QModelIndex from = signal.at(0).value<QModelIndex>();
            QCOMPARE(signal.at(1).value<QModelIndex>(), from.siblingAtColumn(Model::ColumnCount - 1));
            changed << nameOf(model->key(from));
        }
        // The row itself, then its ancestors (in fingerprint order).
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.takeFirst(), "x509-leaf");
        std::sort(changed.begin(), changed.end());
        QCOMPARE(changed, QStringList({"x509-intermediate", "x509-root"}));
        QCOMPARE(QModelIndex(before), model->index(*leaf));
        // The row holds the new handle.
        QVERIFY(model->key(before).primaryFingerprint() == leaf->primaryFingerprint());
    }

    void removing()
    {
        model->setKeys(chainKeys(chainRoles));
        const GpgME::Key intermediate = Test::fixtureKey("x509-intermediate");

        // A leaf: its row only, under its issuer.
        ModelSignals leafChanges(model);
        model->removeKey(Test::fixtureKey("x509-leaf"));
        QCOMPARE(leafChanges.resets.count(), 0);
        QCOMPARE(leafChanges.removes.count(), 1);
        QCOMPARE(leafChanges.removes.at(0).at(0).value<QModelIndex>(), model->index(intermediate));
        QCOMPARE(tree(*model), "x509-root(x509-intermediate(x509-own))");

        // An issuer: what it issued waits at the top level for it again.
        ModelSignals issuerChanges(model);
        model->removeKey(intermediate);
        QCOMPARE(issuerChanges.resets.count(), 1);
        QCOMPARE(tree(*model), "x509-own,x509-root");
        QVERIFY(!model->index(intermediate).isValid());

        MoveSignals moves(model);
        model->addKey(intermediate);
        QCOMPARE(moves.moved.count(), 1);
        QCOMPARE(tree(*model), "x509-root(x509-intermediate(x509-own))");

        // Removing what the model does not hold changes nothing.
        ModelSignals none(model);
        model->removeKey(Test::fixtureKey("x509-leaf"));
        QCOMPARE(none.removes.count() + none.resets.count(), 0);
    }

    void issuerLoopsAreCut_data()
    {
        QTest::addColumn<bool>("oneAtATime");
        QTest::addColumn<QString>("expected");
        // X issued by Y and Y by X: in fingerprint order X's link closes no loop, Y's does.
        QTest::newRow("two certificates, together") << false << "Y(X)";
        QTest::newRow("two certificates, one at a time") << true << "Y(X)";
    }

    void issuerLoopsAreCut()
    {
        QFETCH(bool, oneAtATime);
        QFETCH(QString, expected);
        const GpgME::Key x = certs->make("X", 'A', fpr('B').constData());
        const GpgME::Key y = certs->make("Y", 'B', fpr('A').constData());
        if (oneAtATime) {
            model->addKey(x);
            model->addKey(y);
        } else {
            model->addKeys({y, x});
        }
        QCOMPARE(tree(*model), expected);
        QVERIFY(!model->index(y).parent().isValid());
        QCOMPARE(model->index(x).parent(), model->index(y));
    }

    // A certificate that names itself as issuer (without being a root) stands at the top level.
    void selfIssuedLoopIsCut()
    {
        const QByteArray own = fpr('C');
        const GpgME::Key self = certs->make("S", 'C', own.constData(), fpr('D').constData());
        QVERIFY(!self.isRoot());
        const GpgME::Key child = certs->make("T", 'E', own.constData());
        model->addKeys({self, child});
        QCOMPARE(tree(*model), "S(T)");
        QVERIFY(!model->index(self).parent().isValid());
    }

    // The link that closes the loop can belong to a certificate that already hangs under its
    // issuer: it leaves for the top level, announced.
    void loopClosedByHeldCertificate()
    {
        // In fingerprint order A < B < C: C issued by B, B by A, A by C.
        const GpgME::Key a = certs->make("A", 'A', fpr('C').constData());
        const GpgME::Key b = certs->make("B", 'B', fpr('A').constData());
        const GpgME::Key c = certs->make("C", 'C', fpr('B').constData());
        model->addKey(b);
        model->addKey(c);
        QCOMPARE(tree(*model), "B(C)");
        model->addKey(a);
        QCOMPARE(tree(*model), "C(A(B))");
        QVERIFY(!model->index(c).parent().isValid());
        QCOMPARE(model->index(b).parent(), model->index(a));
    }

    void newerListingsMoveHeldCertificates_data()
    {
        // Each step is one call: "3:6" is certificate 3 issued by 6, a name alone has no issuer.
        // A step of one certificate goes to addKey, a longer one to addKeys.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("issuer and child leave their issuers in one call")
            << QStringList {"6 3:6 2:3", "2 3"} << "2,3,6";
        QTest::newRow("a child closes a loop through a held child")
            << QStringList {"4:Z", "6", "3:Z", "4:1", "1:6", "1:4"} << "3,4(1),6";
        QTest::newRow("a subtree moves under a new issuer with a newer listing inside it")
            << QStringList {"1 2:1 3:2 4", "2:4 3:2"} << "1,4(2(3))";
        QTest::newRow("a root gets an issuer below it: the loop is cut")
            << QStringList {"1 2:1 3:2", "1:3"} << "3(1(2))";
        QTest::newRow("a waiting child and its newer listing in the call of its issuer")
            << QStringList {"2:1 3:2", "1 3:1"} << "1(2,3)";
    }

    // However a call rearranges held certificates, the announcements match the rows, and a
    // sort/filter proxy on top shows the same tree.
    void newerListingsMoveHeldCertificates()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);
        KeyListSortFilterProxyModel proxy;
        proxy.setSourceModel(model);
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString &step : std::as_const(steps)) {
            std::vector<GpgME::Key> keys;
            for (const QString &certificate : step.split(QLatin1Char(' '))) {
                const QStringList parts = certificate.split(QLatin1Char(':'));
                const char name = parts.at(0).at(0).toLatin1();
                const QByteArray issuer = parts.size() > 1 ? fpr(parts.at(1).at(0).toLatin1()) : QByteArray();
                keys.push_back(
                    certs->make(qPrintable(parts.at(0)), name, parts.size() > 1 ? issuer.constData() : nullptr));
            }
            if (keys.size() == 1) {
                model->addKey(keys.front());
            } else {
                model->addKeys(keys);
            }
            QCOMPARE(tree(proxy), tree(*model));
        }
        QCOMPARE(tree(*model), expected);
    }

    // Each model cuts its own links: clearing one leaves the other's tree as it is.
    void twoModelsAtOnce()
    {
        const GpgME::Key x = certs->make("X", 'A', fpr('B').constData());
        const GpgME::Key y = certs->make("Y", 'B', fpr('A').constData());
        std::unique_ptr<Model> other(Model::createHierarchicalKeyListModel(nullptr));
        QAbstractItemModelTester otherTester(other.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->addKeys({x, y});
        other->addKeys({x, y});
        model->clear();
        QCOMPARE(tree(*other), "Y(X)");
        QCOMPARE(other->index(x).parent(), other->index(y));
        QVERIFY(!other->index(y).parent().isValid());
        other->addKey(certs->make("Z", 'C', fpr('A').constData()));
        QCOMPARE(tree(*other), "Y(X(Z))");
        QVERIFY(tree(*model).isEmpty());
    }

    // An index kept past a new listing finds nothing instead of the freed record of the old one.
    void indexOutlivesItsRow()
    {
        QModelIndex stale;
        {
            const std::vector<GpgME::Key> listing = Test::listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate);
            model->setKeys(listing);
            stale = model->index(Test::fixtureKey("x509-leaf"));
            QVERIFY(stale.parent().isValid());
        }
        model->setKeys(Test::listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate));
        QVERIFY(model->key(stale).isNull());
        QVERIFY(!model->parent(stale).isValid());
        QCOMPARE(tree(*model), chainTree);
    }

    void indexesOutOfRange()
    {
        model->setKeys(chainKeys(chainRoles));
        const QModelIndex root = model->index(Test::fixtureKey("x509-root"));
        QVERIFY(!model->index(-1, 0).isValid());
        QVERIFY(!model->index(0, Model::ColumnCount).isValid());
        QVERIFY(!model->index(model->rowCount(), 0).isValid());
        QVERIFY(!model->index(1, 0, root).isValid());
        QCOMPARE(model->rowCount(root.siblingAtColumn(1)), 0);
        QVERIFY(!model->index(0, 0, root.siblingAtColumn(1)).isValid());
        QVERIFY(model->index(0, 0, root).isValid());
    }
};

QTEST_MAIN(HierarchicalKeyListModelTest)

#include "tst_hierarchicalkeylistmodel.moc"
