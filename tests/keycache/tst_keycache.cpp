// The cache's indexes, its changes and its signals, fed with hand-made keys through setKeys() and
// insert(), so nothing here waits for the engine.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QSignalSpy>
#include <QTest>

#include <gpgme++/key.h>

#include <algorithm>
#include <cstring>

using namespace Vemo;
using Vemo::Test::KeyArena;

namespace {

// Fingerprints chosen so that their order, key IDs and chain IDs are easy to read.
const char fprA[] = "AAAA000000000000000000000000000000000001";
const char fprB[] = "BBBB000000000000000000000000000000000002";
const char fprC[] = "CCCC000000000000000000000000000000000003";
// Subkey fingerprints end in A1, A2 and B1. Their key IDs, the last 16 digits, therefore sort
// after those of the primary keys.
const char subA[] = "AAAA0000000000000000000000000000000000A1";
const char subA2[] = "AAAA0000000000000000000000000000000000A2";
const char subB[] = "BBBB0000000000000000000000000000000000B1";

QString str(const char *s)
{
    // A null fingerprint shows as "<null>", so it cannot pass for an empty one in a comparison.
    return s ? QString::fromLatin1(s) : QStringLiteral("<null>");
}

QStringList fingerprints(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const auto &key : keys) {
        result << str(key.primaryFingerprint());
    }
    return result;
}

QStringList subkeyFingerprints(const std::vector<GpgME::Subkey> &subkeys)
{
    QStringList result;
    for (const auto &subkey : subkeys) {
        result << str(subkey.fingerprint());
    }
    return result;
}

QStringList emailEntries(const std::vector<std::pair<std::string, GpgME::Key>> &entries)
{
    QStringList result;
    for (const auto &[address, key] : entries) {
        // Each entry becomes "address FPR4", with the owner cut to the first four digits of its
        // fingerprint.
        result << QString::fromStdString(address) + QLatin1Char(' ') + str(key.primaryFingerprint()).left(4);
    }
    return result;
}

// Every entry of the seven indexes as "index owner", the owner by the first four digits of its
// key's fingerprint, sorted: shows at a glance which key still has entries where.
QStringList indexOwners(const Testing::KeyCacheIndexes &idx)
{
    QStringList result;
    const auto add = [&result](const char *index, const char *fpr) {
        result << QLatin1String(index) + QLatin1Char(' ') + str(fpr).left(4);
    };
    for (const auto &key : idx.keysByFingerprint()) {
        add("fingerprint", key.primaryFingerprint());
    }
    for (const auto &key : idx.keysByKeyID()) {
        add("keyid", key.primaryFingerprint());
    }
    for (const auto &key : idx.keysByChainID()) {
        add("chainid", key.primaryFingerprint());
    }
    for (const auto &entry : idx.keysByEmail()) {
        add("email", entry.second.primaryFingerprint());
    }
    for (const auto &subkey : idx.subkeysByFingerprint()) {
        add("subkey", subkey.parent().primaryFingerprint());
    }
    for (const auto &subkey : idx.subkeysByKeyID()) {
        add("subkeyid", subkey.parent().primaryFingerprint());
    }
    for (const auto &subkey : idx.subkeysByKeygrip()) {
        add("keygrip", subkey.parent().primaryFingerprint());
    }
    // Sorting makes the list independent of each index's own order.
    result.sort();
    return result;
}

// Builds an OpenPGP key whose first subkey can certify and sign, plus an optional encryption
// subkey. An optional user ID carries the address in all three of its fields. Each keygrip is set
// to the fingerprint string, so the keygrip index sorts like the fingerprint index.
GpgME::Key openpgpKey(KeyArena &arena, const char *fpr, const char *subFpr, const char *address)
{
    auto b = arena.key();
    b.fingerprint(fpr).protocol(GpgME::OpenPGP);
    b.subkey().capabilities("cs").keyGrip(fpr);
    if (subFpr) {
        b.subkey().fingerprint(subFpr).capabilities("e").keyGrip(subFpr);
    }
    if (address) {
        b.userID(address).address(address).email(address);
    }
    return b.key();
}

} // namespace

class KeyCacheTest : public QObject
{
    Q_OBJECT

private:
    // Owns the records behind every key handle. It must outlive all handles, which cleanup()
    // checks before freeing it.
    std::unique_ptr<KeyArena> arena;
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    // gpgme++ must be initialized before keys are used; this runs once for the whole run.
    void initTestCase() { GpgME::initializeLibrary(); }

    void init()
    {
        arena = std::make_unique<KeyArena>();
        cache = Test::fillKeyCache();
    }

    void cleanup()
    {
        // Every key handle must be gone before the arena frees the records.
        Test::emptyKeyCache(cache);
        // Any key handle still held anywhere shows up here as a nonzero count.
        QCOMPARE(arena->referencedKeys(), 0);
        arena.reset();
    }

    void indexesFollowInsert()
    {
        auto noFpr = arena->key();
        // This key has no fingerprint. insert() drops it, so neither the key nor its address shows
        // up in any index below.
        noFpr.protocol(GpgME::OpenPGP).userID("nobody@example.org").address("nobody@example.org");
        const GpgME::Key b = openpgpKey(*arena, fprB, subB, "bob@example.net");
        const GpgME::Key a = openpgpKey(*arena, fprA, subA, "alice@example.org");
        // A key without subkeys has a null key ID, which sorts first.
        auto c = arena->key();
        c.fingerprint(fprC).protocol(GpgME::OpenPGP);

        // The keys are inserted out of order, and keys() comes back sorted by fingerprint.
        cache->insert(std::vector<GpgME::Key> {b, noFpr.key(), c.key(), a});
        const Testing::KeyCacheIndexes idx(*cache);

        QCOMPARE(fingerprints(cache->keys()), QStringList({str(fprA), str(fprB), str(fprC)}));
        // For key IDs, C has none, A ends in 0001 and B in 0002, giving C, A, B.
        QCOMPARE(fingerprints(idx.keysByKeyID()), QStringList({str(fprC), str(fprA), str(fprB)}));
        QCOMPARE(
            subkeyFingerprints(idx.subkeysByFingerprint()), QStringList({str(fprA), str(subA), str(fprB), str(subB)}));
        // Key IDs are the last 16 digits: ...0001, ...0002, ...00A1, ...00B1.
        QCOMPARE(subkeyFingerprints(idx.subkeysByKeyID()), QStringList({str(fprA), str(fprB), str(subA), str(subB)}));
        // This matches the fingerprint order because the keygrips are the fingerprints.
        QCOMPARE(subkeyFingerprints(idx.subkeysByKeygrip()), QStringList({str(fprA), str(subA), str(fprB), str(subB)}));
        QCOMPARE(emailEntries(idx.keysByEmail()),
            QStringList({QStringLiteral("alice@example.org AAAA"), QStringLiteral("bob@example.net BBBB")}));
        // OpenPGP keys have no chain ID: all of them stand under the null chain ID, by fingerprint.
        QCOMPARE(fingerprints(idx.keysByChainID()), QStringList({str(fprA), str(fprB), str(fprC)}));
    }

    void equalKeys()
    {
        const GpgME::Key a = openpgpKey(*arena, fprA, subA, "alice@example.org");
        const GpgME::Key b = openpgpKey(*arena, fprB, subB, "bob@example.net");
        cache->insert(std::vector<GpgME::Key> {a, b});
        cache->insert(a);
        const Testing::KeyCacheIndexes idx(*cache);
        // Inserting a again replaces its entries instead of adding a second set. Each key index
        // holds one entry per key, there are two subkeys per key, and there is one address each.
        QCOMPARE(fingerprints(idx.keysByFingerprint()), QStringList({str(fprA), str(fprB)}));
        QCOMPARE(fingerprints(idx.keysByKeyID()), QStringList({str(fprA), str(fprB)}));
        QCOMPARE(idx.subkeysByFingerprint().size(), 4u);
        QCOMPARE(idx.keysByEmail().size(), 2u);

        // The same fingerprint twice within one insert is kept twice.
        cache->refresh({a, a});
        // refresh() replaces the whole content, so b is gone and a stands twice.
        QCOMPARE(fingerprints(idx.keysByFingerprint()), QStringList({str(fprA), str(fprA)}));
    }

    void keyThatGainedASubkeyLeavesNothingStale()
    {
        const GpgME::Key v1 = openpgpKey(*arena, fprA, nullptr, "old@example.org");
        cache->insert(std::vector<GpgME::Key> {v1, openpgpKey(*arena, fprB, subB, "bob@example.net")});

        // The new version has an extra subkey and another address, and lost the old address.
        auto v2 = arena->key();
        v2.fingerprint(fprA).protocol(GpgME::OpenPGP);
        v2.subkey().capabilities("cs").keyGrip(fprA);
        v2.subkey().fingerprint(subA2).capabilities("e").keyGrip(subA2);
        v2.userID("new@example.org").address("new@example.org");
        // v2 has the same fingerprint as v1, so this insert replaces v1 in every index, not only
        // where the two versions agree.
        cache->insert(v2.key());

        const Testing::KeyCacheIndexes idx(*cache);
        QCOMPARE(fingerprints(idx.keysByFingerprint()), QStringList({str(fprA), str(fprB)}));
        QCOMPARE(
            subkeyFingerprints(idx.subkeysByFingerprint()), QStringList({str(fprA), str(subA2), str(fprB), str(subB)}));
        // Each key has two subkey entries, so v1's single entry did not stay next to v2's two.
        QCOMPARE(idx.subkeysByKeyID().size(), 4u);
        QCOMPARE(idx.subkeysByKeygrip().size(), 4u);
        QCOMPARE(emailEntries(idx.keysByEmail()),
            QStringList({QStringLiteral("bob@example.net BBBB"), QStringLiteral("new@example.org AAAA")}));
        // The entries now belong to the new version.
        QVERIFY(idx.keysByFingerprint().front().subkeys().size() == 2);

        // And shrinking works as well: the old two-subkey version goes entirely.
        cache->insert(v1);
        QCOMPARE(subkeyFingerprints(idx.subkeysByFingerprint()), QStringList({str(fprA), str(fprB), str(subB)}));
        QCOMPARE(emailEntries(idx.keysByEmail()),
            QStringList({QStringLiteral("bob@example.net BBBB"), QStringLiteral("old@example.org AAAA")}));
    }

    void keyInsertedAgainAfterRemoveWithAnOlderHandle()
    {
        // These are two versions with the same fingerprint, and only v2 goes into the cache.
        const GpgME::Key v1 = openpgpKey(*arena, fprA, nullptr, "old@example.org");
        const GpgME::Key v2 = openpgpKey(*arena, fprA, subA2, "new@example.org");
        cache->insert(v2);
        // The older handle reaches neither the new address nor the new subkey: they stay behind.
        cache->remove(v1, KeyCache::NoNotification);
        // This insert must replace the entries that the removal left behind, not add a second copy
        // of them.
        cache->insert(v2);

        const Testing::KeyCacheIndexes idx(*cache);
        // There is one hit for the new address and two entries in each subkey index, so nothing is
        // doubled.
        QCOMPARE(fingerprints(cache->findByEMailAddress("new@example.org")), QStringList {str(fprA)});
        QCOMPARE(subkeyFingerprints(idx.subkeysByFingerprint()), QStringList({str(fprA), str(subA2)}));
        QCOMPARE(idx.subkeysByKeyID().size(), 2u);
        QCOMPARE(idx.subkeysByKeygrip().size(), 2u);
    }

    // Changes whose argument is the cache's own content: keys(), or a key that a look-up returned
    // by reference into an index.
    void changeWithTheCachesOwnKeys_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("remaining");

        const QStringList all {QStringLiteral("AAAA"), QStringLiteral("BBBB"), QStringLiteral("CCCC")};
        QTest::newRow("remove a found key")
            << QStringLiteral("remove-found") << QStringList {QStringLiteral("AAAA"), QStringLiteral("CCCC")};
        QTest::newRow("remove keys()") << QStringLiteral("remove-all") << QStringList();
        QTest::newRow("refresh with keys()") << QStringLiteral("refresh") << all;
        QTest::newRow("setKeys with keys()") << QStringLiteral("setKeys") << all;
        QTest::newRow("insert keys()") << QStringLiteral("insert") << all;
    }

    void changeWithTheCachesOwnKeys()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, remaining);
        const GpgME::Key a = openpgpKey(*arena, fprA, subA, "alice@example.org");
        const GpgME::Key b = openpgpKey(*arena, fprB, subB, "bob@example.org");
        const GpgME::Key c = openpgpKey(*arena, fprC, "CCCC0000000000000000000000000000000000C1", "carol@example.org");
        // Three keys with two subkeys and one address each.
        cache->insert(std::vector<GpgME::Key> {a, b, c});

        if (operation == QLatin1String("remove-found")) {
            // remove() changes the very index this argument lives in. B must still go from every
            // index, and A and C must stay.
            cache->remove(cache->findByFingerprint(fprB), KeyCache::Notify);
        } else if (operation == QLatin1String("remove-all")) {
            // keys() is likewise the cache's own content, and removing all of it leaves every
            // index empty.
            cache->remove(cache->keys(), KeyCache::Notify);
        } else if (operation == QLatin1String("refresh")) {
            // Replacing the content with itself must leave all three keys, each indexed once.
            cache->refresh(cache->keys());
        } else if (operation == QLatin1String("setKeys")) {
            cache->setKeys(cache->keys());
        } else {
            // Inserting the keys already present must replace them, not add a second set.
            cache->insert(cache->keys());
        }

        QStringList expected;
        // Each remaining key owns one entry in each of the four key indexes and two in each of the
        // three subkey indexes. That is ten per key, thirty for all three.
        for (const QString &owner : remaining) {
            for (const char *index : {"fingerprint", "keyid", "chainid", "email"}) {
                expected << QLatin1String(index) + QLatin1Char(' ') + owner;
            }
            // Two subkeys each.
            for (const char *index : {"subkey", "subkeyid", "keygrip"}) {
                expected << QLatin1String(index) + QLatin1Char(' ') + owner
                         << QLatin1String(index) + QLatin1Char(' ') + owner;
            }
        }
        expected.sort();
        // Both lists are sorted, so the comparison ignores the order of the indexes.
        QCOMPARE(indexOwners(Testing::KeyCacheIndexes(*cache)), expected);
    }

    void keyEmails_data()
    {
        // Empty fields stay unset on the user ID. Each row holds exactly two '|', so split()
        // always yields three parts.
        QTest::addColumn<QByteArrayList>("uids"); // "id|address|email" per user ID
        QTest::addColumn<QStringList>("expected");

        // A certificate's address is that of its "<…>" user IDs and its subject's EMAIL attribute,
        // whatever the engine's other fields say.
        QTest::newRow("address user ID") << QByteArrayList {"<a@x.org>|a@x.org|a@x.org"} << QStringList {"a@x.org"};
        QTest::newRow("e-mail in angle brackets") << QByteArrayList {"<b@x.org>||<b@x.org>"} << QStringList {"b@x.org"};
        // An opening bracket without its closing one yields no address.
        QTest::newRow("unclosed angle bracket") << QByteArrayList {"<c@x.org||<c@x.org"} << QStringList {};
        // Address and email fields alone give nothing when the user ID text lacks the angle
        // brackets.
        QTest::newRow("fields without the text") << QByteArrayList {"c|c@x.org|<c@x.org>"} << QStringList {};
        QTest::newRow("EMAIL of a distinguished name")
            << QByteArrayList {"CN=Leaf,EMAIL=leaf@x.org,O=Test||"} << QStringList {"leaf@x.org"};
        // This is the same input as the hex e-mail OID row of tst_dn, with the same address as the
        // result.
        QTest::newRow("e-mail as OID in a distinguished name")
            << QByteArrayList {"CN=Bob,1.2.840.113549.1.9.1=#626F62406578616D706C652E636F6D||"}
            << QStringList {"bob@example.com"};
        QTest::newRow("nothing at all") << QByteArrayList {"Just A Name||"} << QStringList {};
        QTest::newRow("case-only duplicates give one")
            << QByteArrayList {"<Bob@Example.com>||", "<bob@example.com>||"} << QStringList {"Bob@Example.com"};
        QTest::newRow("sorted without regard to case") << QByteArrayList {"<zed@x.org>||", "<Adam@x.org>||",
            "<bob@x.org>||"} << QStringList {"Adam@x.org", "bob@x.org", "zed@x.org"};
    }

    void keyEmails()
    {
        QFETCH(QByteArrayList, uids);
        QFETCH(QStringList, expected);
        auto b = arena->key();
        // A CMS key, so the rules above are tried on a certificate.
        b.fingerprint(fprA).protocol(GpgME::CMS);
        b.subkey();
        for (const QByteArray &fields : uids) {
            const QByteArrayList parts = fields.split('|');
            // A user ID without text is built with a null id.
            auto uid = b.userID(parts[0].isEmpty() ? nullptr : parts[0].constData());
            if (!parts[1].isEmpty()) {
                uid.address(parts[1].constData());
            }
            if (!parts[2].isEmpty()) {
                uid.email(parts[2].constData());
            }
        }
        QStringList got;
        for (const auto &email : keyCacheEmails(b.key())) {
            got << QString::fromStdString(email);
        }
        // The expected list names one spelling, but which one survives is left open, so this row
        // compares without regard to case.
        if (QTest::currentDataTag() == QByteArray("case-only duplicates give one")) {
            // Either spelling may survive; only one of them.
            QCOMPARE(got.size(), 1);
            QCOMPARE(got.front().toLower(), QStringLiteral("bob@example.com"));
        } else {
            QCOMPARE(got, expected);
        }
    }

    void emailIndexIsCaseInsensitive()
    {
        // Both keys carry the address, written differently; they stand together in the index.
        const GpgME::Key a = openpgpKey(*arena, fprA, nullptr, "Shared@Example.org");
        const GpgME::Key b = openpgpKey(*arena, fprB, nullptr, "shared@example.org");
        const GpgME::Key c = openpgpKey(*arena, fprC, nullptr, "alpha@example.org");
        cache->insert(std::vector<GpgME::Key> {a, b, c});
        const Testing::KeyCacheIndexes idx(*cache);
        // There are three entries, because the two spellings of the shared address do not merge
        // into one.
        QCOMPARE(idx.keysByEmail().size(), 3u);
        // The index sorts without regard to case, so alpha comes first and the shared pair follows
        // in either spelling.
        QCOMPARE(QString::fromStdString(idx.keysByEmail()[0].first), QStringLiteral("alpha@example.org"));
        QCOMPARE(QString::fromStdString(idx.keysByEmail()[1].first).toLower(), QStringLiteral("shared@example.org"));
        QCOMPARE(QString::fromStdString(idx.keysByEmail()[2].first).toLower(), QStringLiteral("shared@example.org"));

        // Removing one key takes only its own entry under the shared address.
        cache->remove(a, KeyCache::NoNotification);
        // Only a's entry goes, although its address equals b's when case is ignored.
        QCOMPARE(emailEntries(idx.keysByEmail()),
            QStringList({QStringLiteral("alpha@example.org CCCC"), QStringLiteral("shared@example.org BBBB")}));
    }

    void chainIndex()
    {
        // root <- intermediate <- two leaves, and an OpenPGP key without chain ID.
        auto root = arena->key();
        // A chain ID equal to the key's own fingerprint makes it a root, as checked below.
        root.fingerprint(fprC).protocol(GpgME::CMS).chainID(fprC);
        root.subkey();
        auto intermediate = arena->key();
        intermediate.fingerprint(fprB).protocol(GpgME::CMS).chainID(fprC);
        intermediate.subkey();
        auto leaf1 = arena->key();
        leaf1.fingerprint("DDDD000000000000000000000000000000000004").protocol(GpgME::CMS).chainID(fprB);
        leaf1.subkey();
        auto leaf2 = arena->key();
        leaf2.fingerprint("0000000000000000000000000000000000000005").protocol(GpgME::CMS).chainID(fprB);
        leaf2.subkey();
        // No encryption subkey and no address; as an OpenPGP key it stands under the null chain
        // ID.
        const GpgME::Key pgp = openpgpKey(*arena, fprA, nullptr, nullptr);
        QVERIFY(root.key().isRoot());

        cache->insert(std::vector<GpgME::Key> {leaf1.key(), root.key(), pgp, intermediate.key()});
        // This second insert must merge a later key into the sorted order. Under chain ID fprB,
        // leaf2 (0000…) comes before leaf1 (DDDD…), and the intermediate stands alone under fprC.
        cache->insert(leaf2.key());
        const Testing::KeyCacheIndexes idx(*cache);
        // Null chain ID first; equal chain IDs by fingerprint; the root is not in the index.
        QCOMPARE(fingerprints(idx.keysByChainID()),
            QStringList({str(fprA), QStringLiteral("0000000000000000000000000000000000000005"),
                QStringLiteral("DDDD000000000000000000000000000000000004"), str(fprB)}));

        // Removing leaf1 takes only its entry under the shared chain ID fprB.
        cache->remove(leaf1.key(), KeyCache::NoNotification);
        QCOMPARE(fingerprints(idx.keysByChainID()),
            QStringList({str(fprA), QStringLiteral("0000000000000000000000000000000000000005"), str(fprB)}));
        // With CMS keys inserted, pgpOnly() is false.
        QVERIFY(!cache->pgpOnly());
    }

    void removeByFingerprintAndKeyID()
    {
        const GpgME::Key a = openpgpKey(*arena, fprA, subA, "alice@example.org");
        // Another key whose primary key ID equals a's (a short collision, not the same key).
        auto twin = arena->key();
        twin.fingerprint("FFFF00000000000000000000000000000000000F").protocol(GpgME::OpenPGP);
        // The twin's only subkey gets a's key ID, so the key ID index holds that value twice.
        twin.subkey().keyID(a.keyID());
        const GpgME::Key b = openpgpKey(*arena, fprB, subB, "bob@example.net");
        cache->insert(std::vector<GpgME::Key> {a, twin.key(), b});
        const Testing::KeyCacheIndexes idx(*cache);
        QCOMPARE(idx.keysByKeyID().size(), 3u);

        cache->remove(a, KeyCache::NoNotification);
        // a's fingerprint, subkeys and address all go, while the twin stays.
        QCOMPARE(fingerprints(idx.keysByFingerprint()),
            QStringList({str(fprB), QStringLiteral("FFFF00000000000000000000000000000000000F")}));
        // Of the two entries under the shared key ID only a's went.
        QCOMPARE(fingerprints(idx.keysByKeyID()).size(), 2);
        QVERIFY(fingerprints(idx.keysByKeyID()).contains(QStringLiteral("FFFF00000000000000000000000000000000000F")));
        // Three entries are left: b's two and the twin's single subkey.
        QCOMPARE(subkeyFingerprints(idx.subkeysByFingerprint()),
            QStringList({str(fprB), str(subB), QStringLiteral("FFFF00000000000000000000000000000000000F")}));
        QCOMPARE(idx.subkeysByKeygrip().size(), 3u);
        QCOMPARE(emailEntries(idx.keysByEmail()), QStringList({QStringLiteral("bob@example.net BBBB")}));

        // A key without fingerprint removes nothing.
        cache->remove(GpgME::Key(), KeyCache::NoNotification);
        // Still b and the twin.
        QCOMPARE(idx.keysByFingerprint().size(), 2u);
    }

    void signals_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("changes");

        // insert() signals once even when it adds nothing.
        QTest::newRow("insert of nothing") << QStringLiteral("insert-empty") << 1;
        QTest::newRow("insert of a key without fingerprint") << QStringLiteral("insert-nofpr") << 1;
        // A notifying remove() stays silent when it is given no real key.
        QTest::newRow("remove of a null key, notifying") << QStringLiteral("remove-null") << 0;
        QTest::newRow("remove of no keys, notifying") << QStringLiteral("remove-none") << 0;
        QTest::newRow("remove of one key, notifying") << QStringLiteral("remove-one") << 1;
        QTest::newRow("remove of one key, silent") << QStringLiteral("remove-one-silent") << 0;
        // One signal for the whole call, not one per key.
        QTest::newRow("remove of three keys, notifying") << QStringLiteral("remove-three") << 1;
        QTest::newRow("refresh") << QStringLiteral("refresh") << 1;
        // clear() emits no change signal here.
        QTest::newRow("clear") << QStringLiteral("clear") << 0;
    }

    void signals()
    {
        QFETCH(QString, operation);
        QFETCH(int, changes);
        const GpgME::Key a = openpgpKey(*arena, fprA, nullptr, nullptr);
        const GpgME::Key b = openpgpKey(*arena, fprB, nullptr, nullptr);
        const GpgME::Key c = openpgpKey(*arena, fprC, nullptr, nullptr);
        cache->insert(std::vector<GpgME::Key> {a, b, c});

        // The spies start after the setup insert, so only the operation's own signals count.
        QSignalSpy changed(cache.get(), &KeyCache::keysMayHaveChanged);
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        if (operation == QLatin1String("insert-empty")) {
            cache->insert(std::vector<GpgME::Key> {});
        } else if (operation == QLatin1String("insert-nofpr")) {
            auto k = arena->key();
            k.subkey();
            cache->insert(k.key());
            // The key without fingerprint is not stored, yet the insert still signals.
            QCOMPARE(cache->keys().size(), 3u);
        } else if (operation == QLatin1String("remove-null")) {
            cache->remove(GpgME::Key(), KeyCache::Notify);
        } else if (operation == QLatin1String("remove-none")) {
            cache->remove(std::vector<GpgME::Key> {}, KeyCache::Notify);
        } else if (operation == QLatin1String("remove-one")) {
            cache->remove(a, KeyCache::Notify);
        } else if (operation == QLatin1String("remove-one-silent")) {
            cache->remove(a, KeyCache::NoNotification);
        } else if (operation == QLatin1String("remove-three")) {
            cache->remove(std::vector<GpgME::Key> {a, b, c}, KeyCache::Notify);
            QVERIFY(cache->keys().empty());
        } else if (operation == QLatin1String("refresh")) {
            cache->refresh({b});
            QCOMPARE(fingerprints(cache->keys()), QStringList({str(fprB)}));
        } else if (operation == QLatin1String("clear")) {
            cache->clear();
            QVERIFY(cache->keys().empty());
        }
        QCOMPARE(changed.count(), changes);
        // None of these operations reports a finished key listing.
        QCOMPARE(done.count(), 0);
    }

    void setKeysMarksListedAndStopsTheTimer()
    {
        // A cache nobody held before: not listed, timer running for one hour.
        cache.reset();
        // With the old cache released, mutableInstance() builds a fresh one.
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
        QVERIFY(cache->pgpOnly());
        const Testing::KeyCacheIndexes idx(*cache);
        QCOMPARE(idx.timerInterval(), 3600000);
        QVERIFY(idx.timerActive());

        QStringList order;
        connect(cache.get(), &KeyCache::keysMayHaveChanged, this, [&] { order << QStringLiteral("changed"); });
        connect(cache.get(), &KeyCache::keyListingDone, this,
            [&](const GpgME::KeyListResult &result) { order << QStringLiteral("done %1").arg(result.error().code()); });
        // setKeys() stands for a finished listing. It marks the cache initialized, sets the
        // refresh interval to zero and stops the timer.
        cache->setKeys({});
        QCOMPARE(order, QStringList({QStringLiteral("changed"), QStringLiteral("done 0")}));
        QVERIFY(cache->initialized());
        QCOMPARE(cache->refreshInterval(), 0);
        QVERIFY(!idx.timerActive());
        // The lambdas capture the local list by reference. Disconnecting them keeps them from
        // writing to it after this function returns.
        disconnect(cache.get(), nullptr, this, nullptr);

        // clear() keeps the flags.
        auto x509 = arena->key();
        x509.fingerprint(fprC).protocol(GpgME::CMS);
        cache->insert(x509.key());
        QVERIFY(!cache->pgpOnly());
        cache->clear();
        QVERIFY(!cache->pgpOnly());
        QVERIFY(cache->initialized());
    }

    void secretKeys()
    {
        auto own = arena->key();
        own.fingerprint(fprB).protocol(GpgME::OpenPGP).secret();
        own.subkey().secret();
        cache->insert(std::vector<GpgME::Key> {openpgpKey(*arena, fprA, nullptr, nullptr), own.key()});
        // secretKeys() lists the key marked secret and leaves out a.
        QCOMPARE(fingerprints(cache->secretKeys()), QStringList({str(fprB)}));
    }

    void oneCacheWhileHeld()
    {
        // instance() hands out the same object, read-only.
        std::shared_ptr<const KeyCache> same = KeyCache::instance();
        QCOMPARE(same.get(), cache.get());
        QVERIFY(cache->initialized());

        const KeyCache *old = cache.get();
        cache.reset();
        // Still held through `same`.
        QCOMPARE(KeyCache::mutableInstance().get(), old);
        same.reset();
        // With no holder left, the next call makes a new cache that has not been initialized.
        cache = KeyCache::mutableInstance();
        QVERIFY(!cache->initialized());
    }

    void refreshInterval_data()
    {
        // The columns are the requested hours, the hours kept, the timer interval in ms, whether
        // the timer runs, and whether a warning is logged.
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("storedHours");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("warns");

        QTest::newRow("off") << 0 << 0 << 0 << false << false;
        QTest::newRow("two hours") << 2 << 2 << 7200000 << true << false;
        // 596 × 3600000 = 2,145,600,000 ms, which fits in an int (at most 2,147,483,647). 597
        // hours would need 2,149,200,000.
        QTest::newRow("largest that fits") << 596 << 596 << 596 * 3600000 << true << false;
        // Too many hours are clamped to 596 and logged as a warning.
        QTest::newRow("too many hours are clamped") << 1000 << 596 << 596 * 3600000 << true << true;
        // Negative hours are stored as 0, which stops the timer, and are also logged.
        QTest::newRow("negative hours stop it") << -3 << 0 << 0 << false << true;
    }

    void refreshInterval()
    {
        QFETCH(int, hours);
        QFETCH(int, storedHours);
        QFETCH(int, interval);
        QFETCH(bool, active);
        QFETCH(bool, warns);
        // Collects the messages of this logging category, so the test can check whether
        // setRefreshInterval() warned.
        Test::LogCapture log({QStringLiteral("org.travo.nimbe.libvemo")});
        cache->setRefreshInterval(hours);
        const Testing::KeyCacheIndexes idx(*cache);
        QCOMPARE(cache->refreshInterval(), storedHours);
        QCOMPARE(idx.timerInterval(), interval);
        QCOMPARE(idx.timerActive(), active);
        QCOMPARE(log.contains(QStringLiteral("setRefreshInterval")), warns);
        // In no row does changing the interval start a refresh.
        QVERIFY(!idx.refreshRunning());
    }
};

QTEST_GUILESS_MAIN(KeyCacheTest)
#include "tst_keycache.moc"
