// The key, user-ID and certification predicates on hand-made keys (edge cases the engine cannot
// make on demand), and the ones that consult the key cache on keys set into it with setKeys().

#include <Vemo/keycache/keyhelpers.h>

#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QTest>

#include <gpgme++/key.h>

using namespace Vemo;
using Vemo::Test::KeyArena;
using Vemo::Test::KeyBuilder;

namespace {

using Maker = GpgME::Key (*)(KeyArena &);

// Each key ID here is the last 16 hex digits of its fingerprint. So a signature naming ownKeyID or
// otherKeyID points at the key built from ownFpr or otherFpr. thirdKeyID belongs to no key built
// in this file.
const char ownFpr[] = "AAAA00000000000000000000AAAA0000000000A1";
const char ownKeyID[] = "AAAA0000000000A1";
const char otherFpr[] = "BBBB00000000000000000000BBBB0000000000B1";
const char otherKeyID[] = "BBBB0000000000B1";
const char thirdKeyID[] = "CCCC0000000000C1";

// Starts an OpenPGP key whose single subkey repeats the primary fingerprint and can sign and
// certify. The builder is returned so callers can add user IDs, flags or more subkeys before
// calling key(). The handles it yields must not outlive the arena.
KeyBuilder openpgpKey(KeyArena &arena, const char *fpr = ownFpr)
{
    auto b = arena.key();
    b.protocol(GpgME::OpenPGP).fingerprint(fpr);
    b.subkey().fingerprint(fpr).capabilities("sc");
    return b;
}

// Empties the cache when a test function ends, also on a failed comparison, so that no handle
// outlives the arena declared before it.
struct CacheReset
{
    // Shares the cache with m_cache. The setKeys({}) call in the destructor drops every key handle
    // the test function put into the cache.
    std::shared_ptr<KeyCache> cache;
    ~CacheReset() { cache->setKeys({}); }
};

} // namespace

// Registers the key-maker function pointer type so QTest data columns, which hold values in
// QVariant, can carry one per row. The captureless lambdas in the _data slots convert to this
// type.
Q_DECLARE_METATYPE(Maker)

class PredicatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void validities_data();
    void validities();
    void revokedOrExpired_data();
    void revokedOrExpired();
    void canRevokeUserID_data();
    void canRevokeUserID();
    void capabilities_data();
    void capabilities();
    void keyUsageFlags();
    void userIdIdentity();
    void cacheConsulting_data();
    void cacheConsulting();
    void missingSigners();
    void certificationRevocability_data();
    void certificationRevocability();
    void revokeCertificationsAndCertifiedByUser();
    void cleanupTestCase();

private:
    // Held for the whole run: a cache nobody holds is destroyed, and a new one would wait for
    // the engine.
    std::shared_ptr<KeyCache> m_cache;
};

// Runs once before any test function. Keeping the cache in m_cache means every later setKeys()
// call reaches the same instance.
void PredicatesTest::initTestCase()
{
    m_cache = Test::fillKeyCache();
}

// The expected values are GpgME::UserID::Validity as ints: Never 2, Marginal 3, Full 4, Ultimate
// 5, and 0 when no user ID counts.
void PredicatesTest::validities_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<int>("minimal");
    QTest::addColumn<int>("maximal");
    QTest::addColumn<bool>("allFull");

    // With no user IDs both results are 0 and allUserIDsHaveFullValidity is false, so an empty key
    // is not treated as fully valid.
    QTest::newRow("no user IDs") << Maker([](KeyArena &a) { return openpgpKey(a).key(); }) << 0 << 0 << false;
    // Revoked user IDs are left out of the minimum, which is 0 here because none remain. They
    // still count for the maximum, which is Full (4) over Marginal (3).
    QTest::newRow("all revoked") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").validity(GpgME::UserID::Full).revoked();
        b.userID("B <b@x>").validity(GpgME::UserID::Marginal).revoked();
        return b.key();
    }) << 0 << 4 << false;
    QTest::newRow("full and marginal") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").validity(GpgME::UserID::Full);
        b.userID("B <b@x>").validity(GpgME::UserID::Marginal);
        return b.key();
    }) << 3 << 4 << false;
    // Ultimate counts as full for allUserIDsHaveFullValidity. The minimum is Full (4) and the
    // maximum is Ultimate (5).
    QTest::newRow("full and ultimate") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").validity(GpgME::UserID::Ultimate);
        b.userID("B <b@x>").validity(GpgME::UserID::Full);
        return b.key();
    }) << 4 << 5 << true;
    // The revoked Never ID is skipped for the minimum and for the allFull check. For the maximum,
    // Never (2) is below Full, so both results are 4.
    QTest::newRow("revoked never-valid one does not count") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").validity(GpgME::UserID::Full);
        b.userID("B <b@x>").validity(GpgME::UserID::Never).revoked();
        return b.key();
    }) << 4 << 4 << true;
}

void PredicatesTest::validities()
{
    QFETCH(Maker, make);
    QFETCH(int, minimal);
    QFETCH(int, maximal);
    QFETCH(bool, allFull);
    // The key is built inside the inner block so its handle is gone before the arena it points
    // into is destroyed.
    KeyArena arena;
    {
        const GpgME::Key key = make(arena);
        QCOMPARE(static_cast<int>(minimalValidityOfNotRevokedUserIDs(key)), minimal);
        QCOMPARE(static_cast<int>(maximalValidityOfUserIDs(key)), maximal);
        QCOMPARE(allUserIDsHaveFullValidity(key), allFull);
    }
}

// Only self-signatures, made with ownKeyID, decide the result, and among them the one with the
// highest timestamp, whatever order they were added in. An expired key makes both predicates true.
void PredicatesTest::revokedOrExpired_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("revokedOrExpired");
    QTest::addColumn<bool>("expired");

    QTest::newRow("plain user ID") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").signature(ownKeyID).timestamp(100);
        return b.key();
    }) << false << false;
    // A revoked user ID counts as revoked-or-expired but not as expired.
    QTest::newRow("revoked user ID") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").revoked();
        return b.key();
    }) << true << false;
    QTest::newRow("expired key") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.expired();
        b.userID("A <a@x>");
        return b.key();
    }) << true << true;
    QTest::newRow("newest self-signature is a revocation") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        auto u = b.userID("A <a@x>");
        u.signature(ownKeyID).timestamp(200).revoked();
        u.signature(ownKeyID).timestamp(100);
        return b.key();
    }) << true << false;
    QTest::newRow("newest self-signature expired") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        auto u = b.userID("A <a@x>");
        u.signature(ownKeyID).timestamp(100);
        u.signature(ownKeyID).timestamp(200).expired();
        return b.key();
    }) << true << true;
    QTest::newRow("older self-signature revoked, newer fine") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        auto u = b.userID("A <a@x>");
        u.signature(ownKeyID).timestamp(100).revoked();
        u.signature(ownKeyID).timestamp(200);
        return b.key();
    }) << false << false;
    // A signature by otherKeyID is not a self-signature, so its revoked and expired flags leave
    // the user ID valid.
    QTest::newRow("revocation by another key only") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>").signature(otherKeyID).timestamp(300).revoked().expired();
        return b.key();
    }) << false << false;
}

void PredicatesTest::revokedOrExpired()
{
    QFETCH(Maker, make);
    QFETCH(bool, revokedOrExpired);
    QFETCH(bool, expired);
    KeyArena arena;
    {
        const GpgME::Key key = make(arena);
        QCOMPARE(isRevokedOrExpired(key.userID(0)), revokedOrExpired);
        QCOMPARE(isExpired(key.userID(0)), expired);
    }
}

// The rows show that the only user ID not revoked cannot be revoked, while an expired one next to
// a valid one can. S/MIME and null user IDs give false.
void PredicatesTest::canRevokeUserID_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<int>("userIdIndex");
    QTest::addColumn<bool>("expected");

    QTest::newRow("only valid user ID") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>");
        b.userID("B <b@x>").revoked();
        return b.key();
    }) << 0 << false;
    QTest::newRow("one of two valid user IDs") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>");
        b.userID("B <b@x>");
        return b.key();
    }) << 1 << true;
    QTest::newRow("expired user ID") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.userID("A <a@x>");
        b.userID("B <b@x>").signature(ownKeyID).timestamp(10).expired();
        return b.key();
    }) << 1 << true;
    QTest::newRow("S/MIME user ID") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.protocol(GpgME::CMS);
        b.userID("CN=A");
        b.userID("<a@x>");
        return b.key();
    }) << 1 << false;
    // The key has no user IDs, so userID(0) is a null UserID.
    QTest::newRow("null user ID") << Maker([](KeyArena &a) { return openpgpKey(a).key(); }) << 0 << false;
}

void PredicatesTest::canRevokeUserID()
{
    QFETCH(Maker, make);
    QFETCH(int, userIdIndex);
    QFETCH(bool, expected);
    KeyArena arena;
    {
        const GpgME::Key key = make(arena);
        QCOMPARE(Vemo::canRevokeUserID(key.userID(userIdIndex)), expected);
    }
}

// One row per kind of key. The columns follow the order in which capabilities() calls the
// predicates.
void PredicatesTest::capabilities_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<bool>("encryption");
    QTest::addColumn<bool>("signing");
    QTest::addColumn<bool>("certifications");
    QTest::addColumn<bool>("secretOperations");
    QTest::addColumn<bool>("inKeyRing");
    QTest::addColumn<bool>("certifiable");

    // With secret material on every subkey and an encryption subkey present, all six predicates
    // are true.
    QTest::newRow("own key") << Maker([](KeyArena &a) {
        auto b = a.key();
        b.protocol(GpgME::OpenPGP).fingerprint(ownFpr).secret();
        b.subkey().fingerprint(ownFpr).capabilities("sc").secret();
        b.subkey().fingerprint(otherFpr).capabilities("e").secret();
        b.userID("A <a@x>");
        return b.key();
    }) << true << true << true
                             << true << true << true;
    // Without secret parts, only encryption and being certified remain possible.
    QTest::newRow("public key") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.subkey().fingerprint(otherFpr).capabilities("e");
        b.userID("A <a@x>");
        return b.key();
    }) << true << false << false << false
                                << false << true;
    // A revoked key makes every predicate false, even though it is secret.
    QTest::newRow("revoked key") << Maker([](KeyArena &a) {
        auto b = openpgpKey(a);
        b.revoked().secret();
        b.subkey().fingerprint(otherFpr).capabilities("e");
        b.userID("A <a@x>");
        return b.key();
    }) << false << false << false << false
                                 << false << false;
    // Only the encryption subkey has expired, so encryption fails while signing and certifying
    // still work. A secret held on a card counts for secret operations but not as stored in the
    // key ring. This key is also expected to be not certifiable.
    QTest::newRow("expired encryption subkey, secret on card") << Maker([](KeyArena &a) {
        auto b = a.key();
        b.protocol(GpgME::OpenPGP).fingerprint(ownFpr).secret();
        b.subkey().fingerprint(ownFpr).capabilities("sc").secret().cardKey("D276000124010304");
        b.subkey().fingerprint(otherFpr).capabilities("e").expired();
        b.userID("A <a@x>").revoked();
        return b.key();
    }) << false << true << true << true << false << false;
    // An S/MIME certificate without a secret can encrypt, but it cannot sign or certify and cannot
    // be certified.
    QTest::newRow("S/MIME certificate") << Maker([](KeyArena &a) {
        auto b = a.key();
        b.protocol(GpgME::CMS).fingerprint(ownFpr);
        b.subkey().fingerprint(ownFpr).capabilities("se");
        b.userID("CN=A");
        return b.key();
    }) << true << false << false << false
                                        << false << false;
}

void PredicatesTest::capabilities()
{
    QFETCH(Maker, make);
    QFETCH(bool, encryption);
    QFETCH(bool, signing);
    QFETCH(bool, certifications);
    QFETCH(bool, secretOperations);
    QFETCH(bool, inKeyRing);
    QFETCH(bool, certifiable);
    KeyArena arena;
    {
        const GpgME::Key key = make(arena);
        QCOMPARE(canBeUsedForEncryption(key), encryption);
        QCOMPARE(canBeUsedForSigning(key), signing);
        QCOMPARE(canCreateCertifications(key), certifications);
        QCOMPARE(canBeUsedForSecretKeyOperations(key), secretOperations);
        QCOMPARE(isSecretKeyStoredInKeyRing(key), inKeyRing);
        QCOMPARE(canBeCertified(key), certifiable);
    }
}

// Certify, Sign, Encrypt and Authenticate together give 15 for the key. Each subkey reports only
// the flags of its own capability letters, and a null key gives no flags.
void PredicatesTest::keyUsageFlags()
{
    KeyArena arena;
    {
        auto b = openpgpKey(arena);
        b.canCertify().canSign().canEncrypt().canAuthenticate();
        b.subkey().fingerprint(otherFpr).capabilities("ea");
        const GpgME::Key key = b.key();
        // GnuPG 2.2 has no group-owned keys, so the group flag (16) never comes.
        QCOMPARE(keyUsage(key).value(), KeyUsage::Flags(15));
        QCOMPARE(keyUsage(key.subkey(0)).value(), KeyUsage::Certify | KeyUsage::Sign);
        QCOMPARE(keyUsage(key.subkey(1)).value(), KeyUsage::Encrypt | KeyUsage::Authenticate);
        QCOMPARE(keyUsage(GpgME::Key()).value(), KeyUsage::Flags());
    }
}

void PredicatesTest::userIdIdentity()
{
    KeyArena arena;
    {
        auto b1 = openpgpKey(arena);
        b1.userID("A <a@x>").signature(ownKeyID).timestamp(100);
        b1.userID("B <b@x>");
        const GpgME::Key key = b1.key();

        auto lower = arena.key();
        // Same fingerprint as ownFpr but in lower case. The test expects the user ID to belong to
        // this key despite the case difference.
        lower.protocol(GpgME::OpenPGP).fingerprint("aaaa00000000000000000000aaaa0000000000a1");
        const GpgME::Key lowerKey = lower.key();

        // A second listing of the same key: other handles, same contents.
        auto b2 = openpgpKey(arena);
        b2.userID("A <a@x>").signature(ownKeyID).timestamp(100);
        auto b3 = openpgpKey(arena);
        b3.userID("A <a@x>").signature(ownKeyID).timestamp(101);

        QVERIFY(userIDBelongsToKey(key.userID(0), lowerKey));
        QVERIFY(!userIDBelongsToKey(key.userID(0), openpgpKey(arena, otherFpr).key()));
        // Two null objects also count as belonging together.
        QVERIFY(userIDBelongsToKey(GpgME::UserID(), GpgME::Key()));

        // User IDs are equal across different key handles when the text and the signature match.
        // The b3 copy, whose signature timestamp is 101 instead of 100, is unequal, so signatures
        // take part in the comparison.
        QVERIFY(userIDsAreEqual(key.userID(0), b2.key().userID(0)));
        QVERIFY(!userIDsAreEqual(key.userID(0), b3.key().userID(0)));
        QVERIFY(!userIDsAreEqual(key.userID(0), key.userID(1)));

        QVERIFY(isSelfSignature(key.userID(0).signature(0)));
        // A null signature is also reported as a self-signature.
        QVERIFY(isSelfSignature(GpgME::UserID::Signature()));
    }
}

namespace {

// Keys for the predicates that ask the cache: the user's own key (secret, ultimately trusted),
// a public key that certified nothing of ours, and a key that is not in the cache at all.
struct CacheKeys
{
    GpgME::Key own;
    GpgME::Key other;
    GpgME::Key notCached;
};

// Builds the three keys the cache tests use. Passing ownCanCertify as false removes the certify
// letter from the own key's subkey, which tests use to get CertificationKeyNotOk and no
// certification key. The user ID of other carries a signature by otherKeyID (timestamp 60) and an
// exportable one by ownKeyID (timestamp 70).
CacheKeys makeCacheKeys(KeyArena &arena, bool ownCanCertify = true)
{
    auto own = arena.key();
    own.protocol(GpgME::OpenPGP)
        .fingerprint(ownFpr)
        .secret()
        .ownerTrust(GpgME::Key::Ultimate)
        .keyListMode(GpgME::Local);
    own.subkey().fingerprint(ownFpr).capabilities(ownCanCertify ? "sc" : "s").secret();
    own.userID("Own <own@x>").signature(ownKeyID).timestamp(50);

    auto other = arena.key();
    other.protocol(GpgME::OpenPGP).fingerprint(otherFpr).ownerTrust(GpgME::Key::Marginal).keyListMode(GpgME::Local);
    other.subkey().fingerprint(otherFpr).capabilities("sc");
    auto uid = other.userID("Other <other@x>");
    uid.signature(otherKeyID).timestamp(60).sigClass(0x13).exportable();
    uid.signature(ownKeyID).timestamp(70).sigClass(0x10).exportable();

    // remote is listed in Extern mode under a fingerprint that no test puts into the cache.
    auto remote = arena.key();
    remote.protocol(GpgME::OpenPGP).fingerprint("DDDD00000000000000000000DDDD0000000000D1").keyListMode(GpgME::Extern);
    remote.subkey().fingerprint("DDDD00000000000000000000DDDD0000000000D1").capabilities("sc");
    return {own.key(), other.key(), remote.key()};
}

} // namespace

// For isRemoteKey, a key listed with Extern alone is remote whatever the cache holds. With
// Signatures added, or in Local mode, it is remote only when the cache does not hold it.
void PredicatesTest::cacheConsulting_data()
{
    QTest::addColumn<unsigned int>("listMode");
    QTest::addColumn<bool>("cached");
    QTest::addColumn<bool>("remote");

    QTest::newRow("extern only, even when cached") << unsigned(GpgME::Extern) << true << true;
    QTest::newRow("extern with signatures, cached") << unsigned(GpgME::Extern | GpgME::Signatures) << true << false;
    QTest::newRow("extern with signatures, not cached") << unsigned(GpgME::Extern | GpgME::Signatures) << false << true;
    QTest::newRow("local, cached") << unsigned(GpgME::Local) << true << false;
    QTest::newRow("local, not cached") << unsigned(GpgME::Local) << false << true;
}

void PredicatesTest::cacheConsulting()
{
    QFETCH(unsigned int, listMode);
    QFETCH(bool, cached);
    QFETCH(bool, remote);
    KeyArena arena;
    // Declared after the arena, so its destructor empties the cache before the arena goes, even
    // when a comparison returns early.
    CacheReset reset {m_cache};
    {
        auto b = openpgpKey(arena);
        b.keyListMode(listMode);
        const GpgME::Key key = b.key();
        const auto &cache = m_cache;
        // setKeys replaces the cache contents with this key or with nothing, depending on the
        // cached column.
        cache->setKeys(cached ? std::vector<GpgME::Key> {key} : std::vector<GpgME::Key> {});
        QCOMPARE(isRemoteKey(key), remote);
    }
}

void PredicatesTest::missingSigners()
{
    KeyArena arena;
    CacheReset reset {m_cache};
    {
        const CacheKeys keys = makeCacheKeys(arena);
        const auto &cache = m_cache;
        cache->setKeys({keys.own, keys.other});

        // Signers without public key: thirdKeyID twice (two keys), ownKeyID (cached), and one on
        // a bad user ID and one on a bad key, which do not count.
        auto a = openpgpKey(arena, "EEEE00000000000000000000EEEE0000000000E1");
        a.userID("A <a@x>").signature(thirdKeyID).status(GPG_ERR_NO_PUBKEY);
        a.userID("B <b@x>").signature(ownKeyID).status(GPG_ERR_NO_PUBKEY);
        a.userID("C <c@x>").revoked().signature("9999000000000001").status(GPG_ERR_NO_PUBKEY);
        a.userID("D <d@x>").signature("1111000000000001").status(GPG_ERR_NO_ERROR);
        auto b = openpgpKey(arena, "FFFF00000000000000000000FFFF0000000000F1");
        b.userID("E <e@x>").signature(thirdKeyID).status(GPG_ERR_NO_PUBKEY);
        b.userID("F <f@x>").signature("0000000000000002").status(GPG_ERR_NO_PUBKEY);
        auto bad = openpgpKey(arena, "9999000000000000000000009999000000000091");
        bad.revoked();
        bad.userID("G <g@x>").signature("8888000000000001").status(GPG_ERR_NO_PUBKEY);

        // ownKeyID is left out because the own key is cached. The revoked user ID, the signature
        // without the missing-key status and the revoked key's signature add nothing. thirdKeyID
        // appears once, although two keys carry it.
        const std::set<QString> expected = {QString::fromLatin1(thirdKeyID), QStringLiteral("0000000000000002")};
        QCOMPARE(getMissingSignerKeyIds(std::vector<GpgME::Key> {a.key(), b.key(), bad.key()}), expected);
        // The overload that takes user IDs, given only a's, finds only thirdKeyID.
        QCOMPARE(getMissingSignerKeyIds(a.key().userIDs()), std::set<QString> {QString::fromLatin1(thirdKeyID)});
        QVERIFY(getMissingSignerKeyIds(std::vector<GpgME::Key> {}).empty());
    }
}

// flags is a list of space-separated words tested with contains(). The rows fix the order of the
// checks: thirdKeyID with revoked and expired still gives NotMadeByUser, a revocation wins over
// expiry, and expiry wins over invalidity.
void PredicatesTest::certificationRevocability_data()
{
    QTest::addColumn<QByteArray>("signer");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("ownCanCertify");
    QTest::addColumn<int>("expected");

    QTest::newRow("made by the user") << QByteArray(ownKeyID) << QByteArray() << true << int(CertificationCanBeRevoked);
    QTest::newRow("signer not cached, also revoked")
        << QByteArray(thirdKeyID) << QByteArray("revoked expired") << true << int(CertificationNotMadeByUser);
    // otherKeyID is in the cache, but the key built for it holds no secret part.
    QTest::newRow("signer without secret key")
        << QByteArray(otherKeyID) << QByteArray() << true << int(CertificationNotMadeByUser);
    QTest::newRow("own self-signature") << QByteArray(ownKeyID) << QByteArray("self") << true
                                        << int(CertificationIsSelfSignature);
    QTest::newRow("revocation") << QByteArray(ownKeyID) << QByteArray("revoked expired") << true
                                << int(CertificationIsRevocation);
    QTest::newRow("expired") << QByteArray(ownKeyID) << QByteArray("expired invalid") << true
                             << int(CertificationIsExpired);
    QTest::newRow("invalid") << QByteArray(ownKeyID) << QByteArray("invalid") << true << int(CertificationIsInvalid);
    // A certification by the user still needs the own key to carry the certify capability.
    QTest::newRow("own key cannot certify")
        << QByteArray(ownKeyID) << QByteArray() << false << int(CertificationKeyNotOk);
}

void PredicatesTest::certificationRevocability()
{
    QFETCH(QByteArray, signer);
    QFETCH(QByteArray, flags);
    QFETCH(bool, ownCanCertify);
    QFETCH(int, expected);
    KeyArena arena;
    CacheReset reset {m_cache};
    {
        const CacheKeys keys = makeCacheKeys(arena, ownCanCertify);
        const auto &cache = m_cache;
        cache->setKeys({keys.own, keys.other});

        // The certified key: the user's own for a self-signature, else a third key.
        auto certified
            = flags.contains("self") ? arena.key() : openpgpKey(arena, "EEEE00000000000000000000EEEE0000000000E1");
        // For a self-signature the certified key gets the own fingerprint, so the signature by
        // ownKeyID sits on its own key.
        if (flags.contains("self")) {
            certified.protocol(GpgME::OpenPGP).fingerprint(ownFpr);
            certified.subkey().fingerprint(ownFpr);
        }
        auto sig = certified.userID("X <x@x>").signature(signer.constData());
        // Each flag is set explicitly, true or false, from the words in the row.
        sig.revoked(flags.contains("revoked")).expired(flags.contains("expired")).invalid(flags.contains("invalid"));
        const GpgME::Key key = certified.key();
        QCOMPARE(int(userCanRevokeCertification(key.userID(0).signature(0))), expected);
    }
}

void PredicatesTest::revokeCertificationsAndCertifiedByUser()
{
    KeyArena arena;
    CacheReset reset {m_cache};
    {
        const CacheKeys keys = makeCacheKeys(arena);
        const auto &cache = m_cache;
        cache->setKeys({keys.own, keys.other});

        // other's user ID carries its own self-signature and a certification by the user.
        QVERIFY(userCanRevokeCertifications(keys.other.userID(0)));
        QVERIFY(userIDIsCertifiedByUser(keys.other.userID(0)));
        // The own key in the cache is secret, ultimately trusted and able to certify.
        QVERIFY(userHasCertificationKey());

        // Certifications that do not count: local, wrong class, bad status, by a key not
        // ultimately trusted.
        auto b = openpgpKey(arena, "EEEE00000000000000000000EEEE0000000000E1");
        // Each of the four signatures fails one of the conditions above. The one by otherKeyID
        // fails on trust, because other has Marginal owner trust.
        auto u = b.userID("X <x@x>");
        u.signature(ownKeyID).sigClass(0x10).exportable(false);
        u.signature(ownKeyID).sigClass(0x18).exportable();
        u.signature(ownKeyID).sigClass(0x12).exportable().status(GPG_ERR_BAD_SIGNATURE);
        u.signature(otherKeyID).sigClass(0x13).exportable();
        const GpgME::Key notCertified = b.key();
        QVERIFY(!userIDIsCertifiedByUser(notCertified.userID(0)));

        // Collects the messages logged in the library's category until the end of the block.
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        auto empty = openpgpKey(arena, "FFFF00000000000000000000FFFF0000000000F1");
        empty.userID("Nobody <nobody@x>");
        const GpgME::Key bare = empty.key();
        QVERIFY(!userCanRevokeCertifications(bare.userID(0)));
        QVERIFY(!userIDIsCertifiedByUser(bare.userID(0)));
        // A user ID with no signatures makes both calls above log the same error, which gives a
        // count of 2.
        QCOMPARE(
            capture.count(QStringLiteral("- Error: Signatures of user ID \"Nobody <nobody@x>\" not available")), 2);

        auto cms = arena.key();
        cms.protocol(GpgME::CMS).fingerprint("FFFF00000000000000000000FFFF0000000000F2");
        cms.userID("CN=X");
        const GpgME::Key certificate = cms.key();
        // An S/MIME user ID is not certified by the user, and the call logs that it expects an
        // OpenPGP key.
        QVERIFY(!userIDIsCertifiedByUser(certificate.userID(0)));
        QVERIFY(capture.contains(QStringLiteral("userIDIsCertifiedByUser not called with OpenPGP key")));

        // Only public keys, or no certify capability: no certification key.
        const CacheKeys weak = makeCacheKeys(arena, false);
        // setKeys replaces the earlier keys, so the cache now holds only a secret key without the
        // certify capability.
        cache->setKeys({weak.own, weak.other});
        QVERIFY(!userHasCertificationKey());
        // An empty cache yields no certification key either.
        cache->setKeys({});
        QVERIFY(!userHasCertificationKey());
    }
}

// Releases the reference taken in initTestCase once the last test function has run.
void PredicatesTest::cleanupTestCase()
{
    m_cache.reset();
}

QTEST_GUILESS_MAIN(PredicatesTest)
#include "tst_predicates.moc"
