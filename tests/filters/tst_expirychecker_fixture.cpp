// The expiry checker on the keys and the X.509 chain the engine lists from the test home, under a
// fake clock set from the listed expiry times (the home's "now" is the time it was made).

#include "expirycheckertest.h"
#include <Vemo/filters/expirychecker.h>
#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

using namespace Vemo;
using Checker = Vemo::ExpiryChecker;
using Vemo::Test::FakeClock;
using MessageLog = Vemo::Test::ExpiryMessageLog;
using Message = Vemo::Test::ExpiryMessage;

// Registers CheckFlags with the meta-type system so otherKeys_data can add it as a column and
// otherKeys can QFETCH it.
Q_DECLARE_METATYPE(Vemo::ExpiryChecker::CheckFlags)

namespace {

// Seconds in a day. The fake clocks below use the same seconds unit that subkey expirationTime
// returns, so N * day moves the clock by N whole days.
constexpr qint64 day = 86400;

ExpiryCheckerSettings defaultSettings()
{
    // The thresholds are in the order own key, other key, root certificate, chain certificate. The
    // tests set their clocks against these: 30 days for one's own keys and 14 for the rest.
    return ExpiryCheckerSettings(
        std::chrono::days(30), std::chrono::days(14), std::chrono::days(14), std::chrono::days(14));
}

// Looks up a key of the test home by its fixture role name. The tests check isNull before they use
// the key.
GpgME::Key key(const char *role)
{
    return Test::fixtureKey(QString::fromLatin1(role));
}

// Keys are compared through their primary fingerprint as a QByteArray, which QCOMPARE can compare
// and print.
QByteArray fpr(const GpgME::Key &key)
{
    return QByteArray(key.primaryFingerprint());
}

} // namespace

class ExpiryCheckerFixtureTest : public QObject
{
    Q_OBJECT

private:
    // The key cache is filled from the fixture keys once for the whole test case and emptied only
    // in cleanupTestCase, so every test function sees the same keys.
    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        // An empty home would make every lookup below fail, so the test case stops here with a
        // clear failure.
        QVERIFY(!Test::fixtureKeys().empty());
        cache = Test::fillKeyCache(Test::fixtureKeys());
    }

    void cleanupTestCase()
    {
        Test::emptyKeyCache(cache);
        Test::releaseFixtureKeys();
    }

    // Leaf for a year, intermediate for 3 days, root for 400 days: only the intermediate warns.
    void expiringIntermediate()
    {
        const GpgME::Key leaf = key("x509-leaf");
        const GpgME::Key intermediate = key("x509-intermediate");
        const GpgME::Key root = key("x509-root");
        QVERIFY(!leaf.isNull() && !intermediate.isNull() && !root.isNull());

        Checker checker(defaultSettings());
        checker.setTimeProviderForTest(
            std::make_shared<FakeClock>(qint64(intermediate.subkey(0).expirationTime()) - 3 * day));
        // Collects the messages the checker emits. It is attached before checkKey so the warning
        // from that call is caught.
        MessageLog log(checker);
        const Checker::Result result = checker.checkKey(leaf, Checker::EncryptionKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::NotNearExpiry);
        QCOMPARE(result.chainExpiration.size(), size_t(1));
        QCOMPARE(fpr(result.chainExpiration[0].certificate), fpr(intermediate));
        QCOMPARE(result.chainExpiration[0].status, Checker::ExpiresSoon);
        // The duration is in whole days. The clock sits exactly 3 * day before expiry, so the
        // count is 3.
        QCOMPARE(result.chainExpiration[0].duration.count(), 3);

        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(fpr(log.messages[0].key), fpr(intermediate));
        QCOMPARE(log.messages[0].info, Checker::OtherKeyNearExpiry);
        QVERIFY(log.messages[0].isNew);
        // The serial number in the text is the leaf's issuerSerial, so %1 is filled from the leaf,
        // not from the intermediate.
        QCOMPARE(log.messages[0].text,
            QStringLiteral("<p>The intermediate CA certificate</p>"
                           "<p align=center><b>CN=Vemo Test Intermediate CA,O=Vemo Test,C=DE</b></p>"
                           "<p>for S/MIME certificate</p>"
                           "<p align=center><b>CN=Leaf User,O=Vemo Test,C=DE</b> (serial number %1)</p>"
                           "<p>expires in 3 days.</p>")
                .arg(QString::fromLatin1(leaf.issuerSerial())));
    }

    // The own certificate a day after the intermediate expired; the root is still far off.
    void expiredIntermediateOfOwnCertificate()
    {
        const GpgME::Key own = key("x509-own");
        const GpgME::Key intermediate = key("x509-intermediate");
        Checker checker(defaultSettings());
        checker.setTimeProviderForTest(
            std::make_shared<FakeClock>(qint64(intermediate.subkey(0).expirationTime()) + day));
        MessageLog log(checker);
        // With OwnSigningKey the expired chain certificate is reported as OwnKeyExpired, not as
        // another key's notice, and the text says "your S/MIME signing certificate".
        const Checker::Result result = checker.checkKey(own, Checker::OwnSigningKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::NotNearExpiry);
        QCOMPARE(result.chainExpiration.size(), size_t(1));
        QCOMPARE(result.chainExpiration[0].status, Checker::Expired);
        QCOMPARE(result.chainExpiration[0].duration.count(), 1);
        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(log.messages[0].info, Checker::OwnKeyExpired);
        QCOMPARE(log.messages[0].text,
            QStringLiteral("<p>The intermediate CA certificate</p>"
                           "<p align=center><b>CN=Vemo Test Intermediate CA,O=Vemo Test,C=DE</b></p>"
                           "<p>for your S/MIME signing certificate</p>"
                           "<p align=center><b>CN=Olivia Rsa,O=Vemo Test,C=DE</b> (serial number %1)</p>"
                           "<p>expired yesterday.</p>")
                .arg(QString::fromLatin1(own.issuerSerial())));
    }

    // Alice's encryption subkey expires a year before her primary key.
    void ownOpenPgpKey()
    {
        const GpgME::Key alice = key("own-ed25519");
        QCOMPARE(alice.numSubkeys(), 2u);
        // Subkey 1 is the encryption subkey. The next check makes sure the fixture has it expire
        // before the primary key.
        const qint64 encryptionExpiry = alice.subkey(1).expirationTime();
        QVERIFY(encryptionExpiry < qint64(alice.subkey(0).expirationTime()));

        Checker checker(defaultSettings());
        // The clock is exactly 30 days before expiry, equal to the 30-day own-key threshold. The
        // result is still ExpiresSoon, so the threshold counts as inclusive.
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(encryptionExpiry - 30 * day));
        MessageLog log(checker);
        Checker::Result result = checker.checkKey(alice, Checker::OwnEncryptionKey);
        QCOMPARE(result.expiration.status, Checker::ExpiresSoon);
        QCOMPARE(result.expiration.duration.count(), 30);
        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(log.messages[0].info, Checker::OwnKeyNearExpiry);
        QCOMPARE(log.messages[0].text,
            QStringLiteral("<p>Your OpenPGP encryption key</p>"
                           "<p align=center><b>Alice Own &lt;alice@example.org&gt;</b> (Key ID 0x%1)</p>"
                           "<p>expires in 30 days.</p>")
                .arg(QString::fromLatin1(alice.keyID())));

        // Signing is done with the primary key, which lasts a year longer.
        result = checker.checkKey(alice, Checker::OwnSigningKey);
        // At this clock the primary key is more than 300 days from expiry, far past the threshold.
        // No second message is logged, so the log still holds one.
        QCOMPARE(result.expiration.status, Checker::NotNearExpiry);
        QVERIFY(result.expiration.duration.count() > 300);
        QCOMPARE(log.messages.size(), size_t(1));
    }

    // Each row gives a fixture role, the use being checked and the status expected on the real
    // clock. The same key gives different results for encryption and for signing.
    void otherKeys_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<Checker::CheckFlags>("flags");
        QTest::addColumn<Checker::ExpirationStatus>("status");

        QTest::newRow("never expires") << QStringLiteral("other-2") << Checker::CheckFlags(Checker::EncryptionKey)
                                       << Checker::NotNearExpiry;
        QTest::newRow("expired key") << QStringLiteral("expired") << Checker::CheckFlags(Checker::EncryptionKey)
                                     << Checker::Expired;
        QTest::newRow("expired encryption subkey") << QStringLiteral("expired-encryption-subkey")
                                                   << Checker::CheckFlags(Checker::EncryptionKey) << Checker::Expired;
        QTest::newRow("its signing key never expires")
            << QStringLiteral("expired-encryption-subkey") << Checker::CheckFlags(Checker::SigningKey)
            << Checker::NotNearExpiry;
    }

    // On the system clock: the expired keys of the home expired years ago.
    void otherKeys()
    {
        QFETCH(QString, role);
        QFETCH(Checker::CheckFlags, flags);
        QFETCH(Checker::ExpirationStatus, status);

        const GpgME::Key k = Test::fixtureKey(role);
        QVERIFY(!k.isNull());
        // No fake clock is set, so the checker uses the current time. The expired fixture keys
        // expired more than a year ago.
        Checker checker(defaultSettings());
        MessageLog log(checker);
        const Checker::Result result = checker.checkKey(k, flags);
        QCOMPARE(result.expiration.status, status);
        // Only the expired rows produce a message. A key that never expires must stay silent.
        if (status == Checker::Expired) {
            QVERIFY(result.expiration.duration.count() > 365);
            QCOMPARE(log.messages.size(), size_t(1));
            QVERIFY2(log.messages[0].text.startsWith(QStringLiteral("<p>The OpenPGP key for</p>")),
                qPrintable(log.messages[0].text));
            QVERIFY(log.messages[0].text.endsWith(QStringLiteral(" days ago.</p>")));
            QCOMPARE(log.messages[0].info, Checker::OtherKeyExpired);
        } else {
            QVERIFY(log.messages.empty());
        }
    }
};

QTEST_GUILESS_MAIN(ExpiryCheckerFixtureTest)
#include "tst_expirychecker_fixture.moc"
