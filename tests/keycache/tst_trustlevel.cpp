/*
 * Tests trustLevel, which gives a user ID or a key a level from 0 to 4. initTestCase fills the key
 * cache with two certifier keys, one with ultimate and one with marginal owner trust. key() then
 * builds a key with one user ID from a validity, optional TOFU data and certifiers. A key takes
 * the highest level of its user IDs. The last two slots check how long a look-up holds the cache,
 * and they must run in their declared order: the second one relies on the quit that the first one
 * signals.
 */
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/trustlevel.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"

#include <QTest>

#include <gpgme++/tofuinfo.h>

#include <memory>

using namespace Vemo;
using Vemo::Test::KeyArena;

namespace {
const char ultimateFpr[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const char ultimateKeyID[] = "AAAAAAAAAAAAAAAA";
const char marginalFpr[] = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
const char marginalKeyID[] = "BBBBBBBBBBBBBBBB";
// No cached key has this key ID, so a certification by it finds no certifier.
const char missingKeyID[] = "CCCCCCCCCCCCCCCC";
} // namespace

// Its own executable: the first fully valid user ID keeps the key cache alive in a static.
class TrustLevelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyArena> m_arena;
    // m_cache is reassigned after each slot that drops it, so cleanupTestCase always has a cache
    // to empty.
    std::shared_ptr<KeyCache> m_cache;

    // A key with one user ID of this validity, certified by the given key IDs; tofu is a
    // GpgME::TofuInfo::Validity, -1 means no TOFU data.
    GpgME::Key key(GpgME::UserID::Validity validity, int tofu, const QList<QByteArray> &signers)
    {
        auto b = m_arena->key();
        // Every key made here shares this fingerprint; the rows tell them apart only by user ID
        // data.
        b.fingerprint("DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD");
        b.subkey().capabilities("sc");
        auto uid = b.userID("Someone <someone@example.org>");
        uid.validity(validity);
        for (const QByteArray &signer : signers) {
            uid.signature(signer.constData());
        }
        if (tofu >= 0) {
            // The record is allocated in the arena, so it lives only as long as m_arena.
            auto *info = static_cast<gpgme_tofu_info_t>(m_arena->allocate(sizeof(struct _gpgme_tofu_info)));
            // The engine's record counts from "conflict" (0); gpgme++ puts "unknown" first.
            info->validity = tofu == GpgME::TofuInfo::ValidityUnknown ? 7u : static_cast<unsigned int>(tofu - 1);
            uid.record()->tofu = info;
        }
        return b.key();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_arena = std::make_unique<KeyArena>();
        auto ultimate = m_arena->key();
        ultimate.fingerprint(ultimateFpr).keyID(ultimateKeyID).ownerTrust(GpgME::Key::Ultimate);
        ultimate.subkey().capabilities("sc");
        auto marginal = m_arena->key();
        marginal.fingerprint(marginalFpr).keyID(marginalKeyID).ownerTrust(GpgME::Key::Marginal);
        marginal.subkey().capabilities("sc");
        // Of the keys built here, only these two can be found as certifiers.
        m_cache = Test::fillKeyCache({ultimate.key(), marginal.key()});
    }

    void cleanupTestCase()
    {
        Test::emptyKeyCache(m_cache);
        QCoreApplication::sendPostedEvents();
        // The arena is reset last because the built keys point into its memory.
        m_arena.reset();
    }

    void userID_data()
    {
        QTest::addColumn<int>("validity");
        QTest::addColumn<int>("tofu");
        QTest::addColumn<QList<QByteArray>>("signers");
        QTest::addColumn<int>("level");
        QTest::newRow("unknown") << int(GpgME::UserID::Unknown) << -1 << QList<QByteArray>() << 0;
        QTest::newRow("undefined") << int(GpgME::UserID::Undefined) << -1 << QList<QByteArray>() << 0;
        QTest::newRow("never") << int(GpgME::UserID::Never) << -1 << QList<QByteArray>() << 0;
        // Without TOFU data, marginal validity gives 2. With TOFU data, no history or worse gives
        // 0, little history gives 1, and more history gives 2.
        QTest::newRow("marginal without TOFU data") << int(GpgME::UserID::Marginal) << -1 << QList<QByteArray>() << 2;
        QTest::newRow("marginal, TOFU unknown") << int(GpgME::UserID::Marginal) << 0 << QList<QByteArray>() << 0;
        QTest::newRow("marginal, TOFU conflict") << int(GpgME::UserID::Marginal) << 1 << QList<QByteArray>() << 0;
        QTest::newRow("marginal, no history") << int(GpgME::UserID::Marginal) << 2 << QList<QByteArray>() << 0;
        QTest::newRow("marginal, little history") << int(GpgME::UserID::Marginal) << 3 << QList<QByteArray>() << 1;
        QTest::newRow("marginal, basic history") << int(GpgME::UserID::Marginal) << 4 << QList<QByteArray>() << 2;
        QTest::newRow("marginal, large history") << int(GpgME::UserID::Marginal) << 5 << QList<QByteArray>() << 2;
        // Full validity gives 3. It rises to 4 only when a certifier found in the cache has
        // ultimate owner trust.
        QTest::newRow("full, no certifications") << int(GpgME::UserID::Full) << -1 << QList<QByteArray>() << 3;
        QTest::newRow("full, certifier missing from the cache")
            << int(GpgME::UserID::Full) << -1 << QList<QByteArray> {missingKeyID} << 3;
        QTest::newRow("full, certifier with marginal owner trust")
            << int(GpgME::UserID::Full) << -1 << QList<QByteArray> {marginalKeyID} << 3;
        QTest::newRow("full, certified by an ultimately trusted key")
            << int(GpgME::UserID::Full) << -1 << QList<QByteArray> {missingKeyID, marginalKeyID, ultimateKeyID} << 4;
        QTest::newRow("full, certifier named by fingerprint")
            << int(GpgME::UserID::Full) << -1 << QList<QByteArray> {ultimateFpr} << 4;
        QTest::newRow("ultimate") << int(GpgME::UserID::Ultimate) << -1 << QList<QByteArray>() << 4;
    }

    void userID()
    {
        QFETCH(int, validity);
        QFETCH(int, tofu);
        QFETCH(QList<QByteArray>, signers);
        QFETCH(int, level);
        const GpgME::Key k = key(static_cast<GpgME::UserID::Validity>(validity), tofu, signers);
        QCOMPARE(trustLevel(k.userID(0)), level);
        // The key has a single user ID, so the key level must equal the user ID level.
        QCOMPARE(trustLevel(k), level);
    }

    void keyTakesTheHighestLevel()
    {
        auto b = m_arena->key();
        b.fingerprint("EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE");
        b.subkey().capabilities("sc");
        b.userID("a").validity(GpgME::UserID::Unknown);
        b.userID("b").validity(GpgME::UserID::Marginal);
        b.userID("c").validity(GpgME::UserID::Never);
        // Unknown gives 0, marginal gives 2 and never gives 0, so the key takes 2.
        QCOMPARE(trustLevel(b.key()), 2);
        // The builder keeps a, b and c, and the new ultimate user ID lifts the key to 4.
        b.userID("d").validity(GpgME::UserID::Ultimate);
        QCOMPARE(trustLevel(b.key()), 4);

        auto none = m_arena->key();
        none.fingerprint("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
        QCOMPARE(trustLevel(none.key()), 0);
        // Both a key without user IDs and a null key give 0.
        QCOMPARE(trustLevel(GpgME::Key()), 0);
    }

    // After a fully valid user ID the cache stays alive without other holders, until the
    // application quits.
    void keepsTheCacheUntilQuit()
    {
        const std::weak_ptr<const KeyCache> weak = m_cache;
        QCOMPARE(trustLevel(key(GpgME::UserID::Full, -1, {}).userID(0)), 3);
        Test::emptyKeyCache(m_cache);
        QVERIFY(!weak.expired());
        // Emitting aboutToQuit by hand makes the holder kept since the Full look-up let go of the
        // cache.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QVERIFY(weak.expired());
        m_cache = KeyCache::mutableInstance(); // for cleanupTestCase
    }

    // Once quitting began, a look-up holds the cache only for its own call: a holder taken now
    // would never be let go.
    void holdsNothingAfterQuit()
    {
        // With the ultimate key gone from the cache, its certification is not found, so the level
        // below stays 3.
        m_cache->setKeys({});
        const std::weak_ptr<const KeyCache> weak = m_cache;
        QCOMPARE(trustLevel(key(GpgME::UserID::Full, -1, {ultimateKeyID}).userID(0)), 3);
        m_cache.reset();
        // The expiry is read before mutableInstance runs, and the verification comes after m_cache
        // is refilled. A failing QVERIFY returns at once, and cleanupTestCase still needs a cache.
        const bool released = weak.expired();
        m_cache = KeyCache::mutableInstance(); // for cleanupTestCase
        QVERIFY(released);
    }
};

// QTEST_GUILESS_MAIN provides the QCoreApplication instance that keepsTheCacheUntilQuit signals.
QTEST_GUILESS_MAIN(TrustLevelTest)
#include "tst_trustlevel.moc"
