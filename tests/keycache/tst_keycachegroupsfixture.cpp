// The cache's groups after a real listing of the fixture home, whose gpg.conf defines the groups
// "friends" and "own", and an application group configuration taking their place.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>

#include "support/fixturekeys.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

using namespace Vemo;

namespace {

// Lists each key's primary fingerprint in the group's own key order, without sorting, so a
// comparison with roleFingerprints only passes when the group holds its keys sorted by
// fingerprint.
QStringList fingerprints(const KeyGroup::Keys &keys)
{
    QStringList result;
    for (const auto &key : keys) {
        result << QString::fromLatin1(key.primaryFingerprint());
    }
    return result;
}

// Maps fixture role names to their fingerprints and sorts them, so the expected list does not
// depend on the order the roles are written in.
QStringList roleFingerprints(const QStringList &roles)
{
    QStringList result;
    for (const QString &role : roles) {
        result << QString::fromLatin1(Test::fingerprint(role));
    }
    result.sort();
    return result;
}

} // namespace

class KeyCacheGroupsFixtureTest : public QObject
{
    Q_OBJECT

private:
    // One cache is shared by all test functions, which QtTest runs in declaration order, so each
    // test starts from the state the one before it left.
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        GpgME::initializeLibrary();
        // The watchdog is bound to the cache as its context object, so it is dropped if the cache
        // object goes away first; otherwise, after the scaled minute, an uninitialized cache is
        // given an empty key set so the blocked call returns, and the test fails.
        cache = KeyCache::mutableInstance();
        // A hanging listing must not hang the test.
        QTimer::singleShot(Vemo::Test::scaledMs(60000), cache.get(), [this] {
            if (!cache->initialized()) {
                cache->setKeys({});
                QFAIL("the first listing did not end");
            }
        });
    }

    void cleanupTestCase() { cache.reset(); }

    void engineGroupsAfterTheFirstListing()
    {
        // Groups must be enabled before anything triggers the first listing, so this relies on
        // being the first test to touch the cache.
        QVERIFY(!cache->initialized());
        cache->setGroupsEnabled(true);
        // The spy exists before groups() is called because that call blocks on the uninitialized
        // cache and the done signal is emitted during the wait.
        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        const std::vector<KeyGroup> groups = cache->groups();
        QCOMPARE(done.count(), 1);
        QCOMPARE(groups.size(), std::size_t(2));
        QCOMPARE(groups[0].name(), QStringLiteral("friends"));
        QCOMPARE(groups[0].id(), QStringLiteral("friends"));
        QCOMPARE(groups[0].source(), KeyGroup::GnuPGConfig);
        QCOMPARE(
            fingerprints(groups[0].keys()), roleFingerprints({QStringLiteral("other-1"), QStringLiteral("other-2")}));
        QCOMPARE(groups[1].name(), QStringLiteral("own"));
        QCOMPARE(fingerprints(groups[1].keys()), roleFingerprints({QStringLiteral("own-ed25519")}));

        // The lookup also filters by protocol and usage: "friends" matches an OpenPGP encryption
        // lookup, but not a CMS one, and "own" does not match authentication usage.
        QCOMPARE(cache->findGroup(QStringLiteral("friends"), GpgME::OpenPGP, KeyCache::EncryptUsage).id(),
            QStringLiteral("friends"));
        QVERIFY(cache->findGroup(QStringLiteral("friends"), GpgME::CMS, KeyCache::AnyUsage).isNull());
        QVERIFY(cache->findGroup(QStringLiteral("own"), GpgME::OpenPGP, KeyCache::AuthenticationUsage).isNull());
    }

    // Without a group configuration the first listing said so; the following ones do not repeat it.
    void everyListingReadsThemAgain()
    {
        const Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        for (int listing = 0; listing < 2; ++listing) {
            // Groups are cleared before each reload, so finding two afterwards shows that the
            // listing itself read them again.
            cache->setGroups({});
            QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
            cache->reload();
            QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
            QCOMPARE(cache->groups().size(), std::size_t(2));
        }
        // Neither listing logged the missing-configuration message.
        QCOMPARE(capture.count(QStringLiteral("group config not set")), 0);
    }

    void applicationConfigTakesTheirPlace()
    {
        cache->setGroupConfig(std::make_shared<KeyGroupConfig>(QStringLiteral("vemo-fixture-groups")));
        // Only works because earlier tests left the cache initialized with the fixture keys.
        const GpgME::Key &rsa = cache->findByFingerprint(Test::fingerprint(QStringLiteral("own-rsa")).constData());
        QVERIFY(!rsa.isNull());
        QVERIFY(cache->insert(
            KeyGroup(QStringLiteral("mine"), QStringLiteral("Mine"), {rsa}, KeyGroup::ApplicationConfig)));

        QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
        cache->reload();
        QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
        const std::vector<KeyGroup> groups = cache->groups();
        // With an application configuration set, the engine's "friends" and "own" no longer
        // appear; only the inserted group survives the reload.
        QCOMPARE(groups.size(), std::size_t(1));
        QCOMPARE(groups[0].id(), QStringLiteral("mine"));
        QCOMPARE(groups[0].source(), KeyGroup::ApplicationConfig);
        QCOMPARE(fingerprints(groups[0].keys()), roleFingerprints({QStringLiteral("own-rsa")}));
    }

    // Taking the configuration away brings the engine's groups back, said once more.
    void withoutTheConfigurationAgain()
    {
        // The configuration is removed before the capture starts, so only the two reloads below
        // can produce the counted message.
        cache->setGroupConfig(nullptr);
        const Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        for (int listing = 0; listing < 2; ++listing) {
            QSignalSpy done(cache.get(), &KeyCache::keyListingDone);
            cache->reload();
            QVERIFY(done.wait(Vemo::Test::scaledMs(30000)));
            QCOMPARE(cache->groups().size(), std::size_t(2));
        }
        // Across two listings the message appears exactly once.
        QCOMPARE(capture.count(QStringLiteral("readGroupsFromGroupsConfig group config not set")), 1);
    }
};

QTEST_GUILESS_MAIN(KeyCacheGroupsFixtureTest)
#include "tst_keycachegroupsfixture.moc"
