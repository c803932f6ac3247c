/*
 * Tests the value type for a named set of keys: construction, ordering and deduplication by
 * fingerprint, the setters, copies and moves, the debug form and the metatype registration. All
 * keys come from one KeyArena and are built once in initTestCase. keyA and keyA2 share a
 * fingerprint and differ only in their user ID, which tag reads back to tell which of them a group
 * kept. A group with an empty id reads as null whatever name and keys it carries. A moved-from
 * group behaves like a default one.
 */
#include <Vemo/keycache/keygroup.h>

#include "support/keybuilder.h"

#include <QDebug>
#include <QTest>
#include <QVariant>
#include <QVariantList>

using namespace Vemo;

namespace {

// Forty-character fingerprints whose leading letters give the sort order A, then B, then C.
const char fprA[] = "AAAA000000000000000000000000000000000001";
const char fprB[] = "BBBB000000000000000000000000000000000002";
const char fprC[] = "CCCC000000000000000000000000000000000003";

// Keys with one fingerprint are told apart by their user ID.
QString tag(const GpgME::Key &key)
{
    // The builder sets a single user ID, so index 0 is that one.
    return QString::fromUtf8(key.userID(0).id());
}

QString debugString(const KeyGroup &group)
{
    // A QDebug writing into a string keeps the blank after its last item.
    QString out;
    // Appending "next" makes the expected strings show the blank the stream puts after the group
    // and after its last item.
    QDebug(&out) << group << "next";
    return out;
}

} // namespace

class KeyGroupTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;
    // noFpr1 and noFpr2 have no fingerprint and serve to check how the set treats two keys without
    // one.
    GpgME::Key keyA, keyA2, keyB, keyC, noFpr1, noFpr2;

private Q_SLOTS:
    void initTestCase()
    {
        const auto make = [this](const char *fpr, const char *uid) {
            auto b = arena.key();
            // A null fpr leaves the fingerprint unset, which is how the keys without fingerprint
            // are made.
            if (fpr) {
                b.fingerprint(fpr);
            }
            b.userID(uid);
            return b.key();
        };
        keyA = make(fprA, "A");
        keyA2 = make(fprA, "A2");
        keyB = make(fprB, "B");
        keyC = make(fprC, "C");
        noFpr1 = make(nullptr, "none 1");
        noFpr2 = make(nullptr, "none 2");
    }

    // Releases every key handle at the end of the run, while the arena that built them still
    // exists.
    void cleanupTestCase() { keyA = keyA2 = keyB = keyC = noFpr1 = noFpr2 = GpgME::Key(); }

    void defaultGroup()
    {
        const KeyGroup g;
        QVERIFY(g.isNull());
        // A default group is immutable and has an unknown source, with null rather than just empty
        // id and name.
        QVERIFY(g.isImmutable());
        QCOMPARE(g.source(), KeyGroup::UnknownSource);
        QVERIFY(g.keys().empty());
        QVERIFY(g.id().isNull());
        QVERIFY(g.name().isNull());
    }

    void constructedGroup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("with id") << QStringLiteral("g1") << false;
        // An empty id alone makes the group null, even with a name and keys.
        QTest::newRow("empty id, but name and keys") << QString() << true;
    }

    void constructedGroup()
    {
        QFETCH(QString, id);
        QFETCH(bool, isNull);
        // The keys are offered in the order B, A, A2 to check that construction sorts them and
        // drops duplicates.
        const KeyGroup g(id, QStringLiteral("Friends"), {keyB, keyA, keyA2}, KeyGroup::GnuPGConfig);
        QCOMPARE(g.isNull(), isNull);
        QCOMPARE(g.name(), QStringLiteral("Friends"));
        QCOMPARE(g.source(), KeyGroup::GnuPGConfig);
        QVERIFY(g.isImmutable());
        // Ordered by fingerprint; of A and A' the first offered stays.
        QCOMPARE(g.keys().size(), size_t(2));
        QCOMPARE(qstrcmp(g.keys().begin()->primaryFingerprint(), fprA), 0);
        QCOMPARE(tag(*g.keys().begin()), tag(keyA));
    }

    void insertAndErase()
    {
        KeyGroup g(QStringLiteral("g"), QStringLiteral("G"), {keyA}, KeyGroup::ApplicationConfig);
        // A null key and a second key with A's fingerprint are both refused, and the refused keyA2
        // does not replace the stored keyA.
        QVERIFY(!g.insert(GpgME::Key()));
        QVERIFY(!g.insert(keyA2));
        QCOMPARE(tag(*g.keys().begin()), tag(keyA));
        QVERIFY(g.insert(keyB));
        QCOMPARE(g.keys().size(), size_t(2));

        QVERIFY(!g.erase(keyC));
        // Erasing a key that is not present, or a null key, reports false and changes nothing.
        QVERIFY(!g.erase(GpgME::Key()));
        // Erasing goes by fingerprint, not by handle.
        QVERIFY(g.erase(keyA2));
        QCOMPARE(g.keys().size(), size_t(1));
        QCOMPARE(qstrcmp(g.keys().begin()->primaryFingerprint(), fprB), 0);
    }

    void keysWithoutFingerprint()
    {
        KeyGroup g(QStringLiteral("g"), QString(), {}, KeyGroup::ApplicationConfig);
        QVERIFY(g.insert(noFpr1));
        // Two keys without fingerprint count as the same entry, so the second is refused. The size
        // of 2 is therefore noFpr1 plus keyA.
        QVERIFY(!g.insert(noFpr2));
        QVERIFY(g.insert(keyA));
        QCOMPARE(g.keys().size(), size_t(2));
        // A key without fingerprint sorts first.
        QCOMPARE(tag(*g.keys().begin()), tag(noFpr1));
    }

    void setters()
    {
        KeyGroup g(QStringLiteral("g"), QStringLiteral("G"), {keyA}, KeyGroup::GnuPGConfig);
        // setName is called while the group is still immutable and still takes effect, so the flag
        // does not block the setters.
        g.setName(QStringLiteral("H"));
        g.setIsImmutable(false);
        // The list C, A2, A, B goes through the same ordering. A2 comes first for fingerprint A,
        // so A is dropped and three keys remain.
        g.setKeys(std::vector<GpgME::Key> {keyC, keyA2, keyA, keyB});
        QCOMPARE(g.name(), QStringLiteral("H"));
        QVERIFY(!g.isImmutable());
        QCOMPARE(g.keys().size(), size_t(3));
        QCOMPARE(tag(*g.keys().begin()), tag(keyA2));

        // Setting a group's own key set onto it keeps all three keys.
        g.setKeys(g.keys());
        QCOMPARE(g.keys().size(), size_t(3));
        // This overload takes an already built key set and replaces the keys wholesale; the result
        // is only keyB.
        KeyGroup::Keys other;
        other.insert(keyB);
        g.setKeys(other);
        QCOMPARE(g.keys().size(), size_t(1));
    }

    void copies()
    {
        KeyGroup g(QStringLiteral("g"), QStringLiteral("G"), {keyA, keyB}, KeyGroup::ApplicationConfig);
        g.setIsImmutable(false);
        // Later changes to g must not reach the copy; the checks below read the values from before
        // the change.
        KeyGroup copy(g);
        g.setName(QStringLiteral("changed"));
        g.erase(keyA);
        QCOMPARE(copy.id(), QStringLiteral("g"));
        QCOMPARE(copy.name(), QStringLiteral("G"));
        QCOMPARE(copy.keys().size(), size_t(2));
        QCOMPARE(copy.source(), KeyGroup::ApplicationConfig);
        QVERIFY(!copy.isImmutable());

        KeyGroup assigned;
        assigned = copy;
        QCOMPARE(assigned.id(), QStringLiteral("g"));
        QCOMPARE(assigned.keys().size(), size_t(2));
        QVERIFY(!assigned.isImmutable());

        auto &self = assigned;
        // Self-assignment through a reference must leave the keys intact.
        assigned = self;
        QCOMPARE(assigned.keys().size(), size_t(2));
    }

    void movedFrom()
    {
        KeyGroup g(QStringLiteral("g"), QStringLiteral("G"), {keyA}, KeyGroup::ApplicationConfig);
        g.setIsImmutable(false);
        KeyGroup target(std::move(g));
        QCOMPARE(target.id(), QStringLiteral("g"));
        QVERIFY(!target.isImmutable());

        // The moved-from group reads as an empty one and ignores changes.
        QVERIFY(g.isNull());
        QVERIFY(g.keys().empty());
        QVERIFY(g.isImmutable());
        QCOMPARE(g.source(), KeyGroup::UnknownSource);
        QVERIFY(g.name().isEmpty());
        // Each of these calls is ignored on a moved-from group, and insert and erase report false.
        g.setName(QStringLiteral("x"));
        g.setKeys(std::vector<GpgME::Key> {keyB});
        g.setIsImmutable(false);
        QVERIFY(!g.insert(keyB));
        QVERIFY(!g.erase(keyA));
        QVERIFY(g.name().isEmpty());
        QVERIFY(g.keys().empty());
        QVERIFY(g.isImmutable());

        // Copies to and from a moved-from group are safe.
        const KeyGroup copyOfMoved(g);
        QVERIFY(copyOfMoved.isNull());
        KeyGroup other(QStringLiteral("o"), QStringLiteral("O"), {keyB}, KeyGroup::GnuPGConfig);
        // Assigning a moved-from group makes the target null and empties its keys.
        other = g;
        QVERIFY(other.isNull());
        QVERIFY(other.keys().empty());
        // Assigning a live group to a moved-from one makes it usable again.
        g = target;
        QCOMPARE(g.id(), QStringLiteral("g"));
        QCOMPARE(g.keys().size(), size_t(1));

        KeyGroup moveAssigned;
        moveAssigned = std::move(target);
        QCOMPARE(moveAssigned.id(), QStringLiteral("g"));
        // Move assignment leaves its source null, like the move constructor.
        QVERIFY(target.isNull());
    }

    void debugForm_data()
    {
        QTest::addColumn<KeyGroup>("group");
        QTest::addColumn<QString>("expected");
        // A null group prints as Null, and the group with an empty id prints the same way.
        QTest::newRow("null") << KeyGroup() << QStringLiteral("Null next ");
        QTest::newRow("empty id with name and keys") << KeyGroup(QString(), QStringLiteral("N"), {keyA},
            KeyGroup::ApplicationConfig) << QStringLiteral("Null next ");
        // The name is quoted with its inner quotes escaped, source prints as the number 2 for
        // GnuPGConfig, and keys shows a count.
        QTest::newRow("group") << KeyGroup(
            QStringLiteral("id 1"), QStringLiteral("Name \"q\""), {keyA, keyB}, KeyGroup::GnuPGConfig)
                               << QStringLiteral(
                                      "\"Name \\\"q\\\"\" (id: \"id 1\", source: 2, keys: 2, isImmutable: true) next ");
    }

    void debugForm()
    {
        QFETCH(KeyGroup, group);
        QFETCH(QString, expected);
        QCOMPARE(debugString(group), expected);
    }

    void debugFormWithoutBlanks()
    {
        KeyGroup g(QStringLiteral("i"), QStringLiteral("n"), {}, KeyGroup::TagSource);
        g.setIsImmutable(false);
        QString out;
        // With nospace no blank appears before the bar. TagSource prints as 3 and the cleared
        // immutable flag as false.
        QDebug(&out).nospace() << g << "|";
        QCOMPARE(out, QStringLiteral("\"n\" (id: \"i\", source: 3, keys: 0, isImmutable: false)|"));
    }

    void metatypes()
    {
        const KeyGroup g(QStringLiteral("g"), QStringLiteral("G"), {keyA}, KeyGroup::GnuPGConfig);
        // A group round-trips through QVariant, and printing the variant uses the group's own
        // debug form.
        const QVariant v = QVariant::fromValue(g);
        QCOMPARE(v.value<KeyGroup>().id(), QStringLiteral("g"));
        QString out;
        QDebug(&out) << v;
        QVERIFY2(out.contains(QStringLiteral("(id: \"g\"")), qPrintable(out));

        const std::vector<KeyGroup> groups = {g, KeyGroup()};
        // A vector of groups wrapped in a variant converts to a QVariantList with one entry per
        // group, in order. The null group gives a null id.
        const QVariant list = QVariant::fromValue(groups);
        QVERIFY(list.canConvert<QVariantList>());
        QStringList ids;
        for (const QVariant &item : list.value<QVariantList>()) {
            ids << item.value<KeyGroup>().id();
        }
        QCOMPARE(ids, (QStringList {QStringLiteral("g"), QString()}));
    }
};

QTEST_GUILESS_MAIN(KeyGroupTest)
#include "tst_keygroup.moc"
