// The functions that look keys up in the cache, called by an application that holds no cache:
// each call lists the fixture home into a cache of its own, which is gone when the call's
// statement ends. What they found must outlive that cache.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/keycache/keygroupimportexport.h>
#include <Vemo/keycache/keyhelpers.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/withoutcache.h"

#include <QFile>
#include <QTest>

#include <gpg-error.h>

using namespace Vemo;

namespace {

// Looks up a fixture key by its role name; the listing is Plain unless a caller asks for more, as
// predicates() does to get the certifications on the user IDs of "full".
GpgME::Key key(const char *role, Test::FixtureListing listing = Test::FixtureListing::Plain)
{
    return Test::fixtureKey(QString::fromLatin1(role), listing);
}

// Primary fingerprints in the order group.keys() gives them; groupFiles() compares the result
// against a sorted list.
QStringList fingerprints(const KeyGroup &group)
{
    QStringList result;
    for (const GpgME::Key &k : group.keys()) {
        result.push_back(QString::fromLatin1(k.primaryFingerprint()));
    }
    return result;
}

// The certification of Trent Full's user ID by Alice Own.
GpgME::UserID::Signature certificationByOwnKey(const GpgME::Key &full)
{
    // Signers are matched by key ID: Alice Own's ID is compared as bytes with each signature's
    // signerKeyID() on the first user ID. The first match wins, and a null signature comes back
    // when none matches, which predicates() checks with isNull().
    const QByteArray own(key("own-ed25519").keyID());
    for (const GpgME::UserID::Signature &signature : full.userID(0).signatures()) {
        if (own == signature.signerKeyID()) {
            return signature;
        }
    }
    return {};
}

} // namespace

class WithoutCacheTest : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase() and emptied in cleanupTestCase(); each WithoutCache guard is
    // handed it as its first argument.
    std::shared_ptr<KeyCache> m_cache;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!Test::fixtureKeys().empty());
        m_cache = Test::fillKeyCache();
    }

    void cleanupTestCase()
    {
        Test::emptyKeyCache(m_cache);
        Test::releaseFixtureKeys();
    }

    void predicates()
    {
        // Listed with signatures so that userID(0).signatures() holds the certifications
        // certificationByOwnKey() searches through.
        const GpgME::Key full = key("full", Test::FixtureListing::WithSignatures);
        const GpgME::UserID::Signature certification = certificationByOwnKey(full);
        QVERIFY(!certification.isNull());

        Test::WithoutCache without(m_cache, {});
        // Checked before and after the calls: with no cache alive around them, each function had
        // to list one of its own and let it go by the end of its statement.
        QVERIFY(without.noCacheAlive());
        QVERIFY(!isRemoteKey(key("own-rsa")));
        QVERIFY(userHasCertificationKey());
        QVERIFY(userIDIsCertifiedByUser(full.userID(0)));
        // Both sides are cast to int so that QCOMPARE compares and prints them as plain numbers.
        QCOMPARE(int(userCanRevokeCertification(certification)), int(CertificationCanBeRevoked));
        QVERIFY(userCanRevokeCertifications(full.userID(0)));
        QVERIFY(without.noCacheAlive());
    }

    void missingSigners()
    {
        Test::KeyArena arena;
        {
            // A built key with two certifications, each with GPG_ERR_NO_PUBKEY: one whose signer
            // is the fixture key other-1, one whose signer ID the test expects to stay missing.
            auto b = arena.key();
            b.fingerprint("7777777777777777777777777777777777777777");
            auto uid = b.userID("Someone <someone@example.net>");
            uid.signature(key("other-1").keyID()).status(GPG_ERR_NO_PUBKEY);
            uid.signature("0123456789ABCDEF").status(GPG_ERR_NO_PUBKEY);
            const GpgME::Key certified = b.key();

            Test::WithoutCache without(m_cache, {});
            QVERIFY(without.noCacheAlive());
            // Only the second ID is expected: although its status says no public key, the first
            // signer, other-1, drops out of the result.
            QCOMPARE(getMissingSignerKeyIds(std::vector<GpgME::Key> {certified}),
                std::set<QString> {QStringLiteral("0123456789ABCDEF")});
        }
    }

    void groupFiles()
    {
        const QString own = QString::fromLatin1(Test::fingerprint(QStringLiteral("own-ed25519")));
        const QString other = QString::fromLatin1(Test::fingerprint(QStringLiteral("other-1")));
        // The exchange file holds one group, g, named G, whose Keys entry lists the two
        // fingerprints separated by ", ".
        const QString exchange = qEnvironmentVariable("VEMO_TEST_TMP") + QStringLiteral("/exchange.ini");
        QFile file(exchange);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[KeyGroup-g]\nName=G\nKeys=" + own.toLatin1() + ", " + other.toLatin1() + "\n");
        file.close();
        {
            // This config object lives only for the write; a new one reads the group back below.
            KeyGroupConfig config(QStringLiteral("withoutcachegroupsrc"));
            config.writeGroup(
                KeyGroup(QStringLiteral("c"), QStringLiteral("C"), {key("own-ed25519")}, KeyGroup::ApplicationConfig));
        }

        Test::WithoutCache without(m_cache, {});
        QVERIFY(without.noCacheAlive());
        // Reads the exchange file while no cache is alive; the group's keys must still answer
        // after the call's own cache is gone, as the name check below shows.
        const std::vector<KeyGroup> imported = readKeyGroups(exchange);
        QCOMPARE(imported.size(), size_t(1));
        QStringList expected {own, other};
        expected.sort();
        QCOMPARE(fingerprints(imported.front()), expected);
        // The handles still read their key after the cache that listed them is gone.
        QStringList names;
        for (const GpgME::Key &k : imported.front().keys()) {
            names.push_back(QString::fromUtf8(k.userID(0).name()));
        }
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("Alice Own"), QStringLiteral("Bob Other")}));

        // The group written through the application config comes back with its one key, Alice
        // Own's.
        const std::vector<KeyGroup> configured = KeyGroupConfig(QStringLiteral("withoutcachegroupsrc")).readGroups();
        QCOMPARE(configured.size(), size_t(1));
        QCOMPARE(fingerprints(configured.front()), QStringList {own});
    }
};

QTEST_GUILESS_MAIN(WithoutCacheTest)
#include "tst_withoutcache.moc"
