// The display texts of the keys the engine itself lists from the test home.

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/withoutcache.h"

#include <QLocale>
#include <QTest>

#include <gpg-error.h>

using namespace Vemo;
using namespace Vemo::Formatting;

class FormattingFixtureTest : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<KeyCache> cache;

    // Looks a key up by its role name among the keys listed from the test home, such as
    // own-ed25519.
    static GpgME::Key key(const char *role) { return Test::fixtureKey(QString::fromLatin1(role)); }

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // An empty listing would make every later comparison fail for an unclear reason, so the
        // run stops here first.
        QVERIFY(!Test::fixtureKeys().empty());
        cache = Test::fillKeyCache(Test::fixtureKeys());
    }

    void cleanupTestCase()
    {
        // Empties the cache before releasing the fixture keys it was filled with, the reverse of
        // initTestCase.
        Test::emptyKeyCache(cache);
        Test::releaseFixtureKeys();
    }

    void names()
    {
        const GpgME::Key own = key("own-ed25519");
        QCOMPARE(prettyName(own), QStringLiteral("Alice Own"));
        QCOMPARE(prettyEMail(own), QStringLiteral("alice@example.org"));
        QCOMPARE(prettyUserID(own.userID(1)), QStringLiteral("Alice Work <Alice.Work@Example.COM>"));
        QCOMPARE(Formatting::email(own.userID(1)), QStringLiteral("Alice.Work@Example.COM"));
        // The combo-box text is the user ID followed by the grouped key ID in parentheses.
        QCOMPARE(formatForComboBox(own),
            QStringLiteral("Alice Own <alice@example.org> (") + prettyID(own.keyID()) + QLatin1Char(')'));
        // A 40-digit fingerprint in ten groups of four takes 40 digits, nine blanks and one extra
        // blank in the middle: 50 characters.
        QCOMPARE(prettyID(own.primaryFingerprint()).size(), 50);

        const GpgME::Key leaf = key("x509-leaf");
        QCOMPARE(prettyName(leaf), QStringLiteral("Leaf User"));
        // Compared in lower case, so only the address is pinned down, not its case.
        QCOMPARE(prettyEMail(leaf).toLower(), QStringLiteral("leaf.user@example.org"));
        // For X.509 the first user ID is the subject DN and is shown as the DN; the address sits
        // in the second user ID.
        QCOMPARE(prettyUserID(leaf.userID(0)), QStringLiteral("CN=Leaf User,O=Vemo Test,C=DE"));
        QCOMPARE(Formatting::email(leaf.userID(1)).toLower(), QStringLiteral("leaf.user@example.org"));
        QCOMPARE(displayName(leaf.protocol()), QStringLiteral("S/MIME"));
    }

    void shortStates_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("compliance");
        QTest::addColumn<QString>("firstUserID");
        QTest::newRow("own") << QStringLiteral("own-ed25519") << QStringLiteral("certified")
                             << QStringLiteral("ultimate");
        QTest::newRow("full") << QStringLiteral("full") << QStringLiteral("certified") << QStringLiteral("full");
        QTest::newRow("marginal") << QStringLiteral("marginal") << QStringLiteral("not certified")
                                  << QStringLiteral("marginal");
        QTest::newRow("other") << QStringLiteral("other-1") << QStringLiteral("not certified")
                               << QStringLiteral("unknown");
        // An empty first-user-ID column skips the validity check in shortStates, as for the
        // expired and disabled keys.
        QTest::newRow("expired") << QStringLiteral("expired") << QStringLiteral("expired") << QString();
        QTest::newRow("revoked") << QStringLiteral("revoked") << QStringLiteral("revoked") << QStringLiteral("revoked");
        QTest::newRow("disabled") << QStringLiteral("disabled") << QStringLiteral("disabled") << QString();
        QTest::newRow("X.509 root") << QStringLiteral("x509-root") << QStringLiteral("certified")
                                    << QStringLiteral("ultimate");
    }

    void shortStates()
    {
        QFETCH(QString, role);
        QFETCH(QString, compliance);
        QFETCH(QString, firstUserID);
        const GpgME::Key k = Test::fixtureKey(role);
        QVERIFY(!k.isNull());
        QCOMPARE(complianceStringShort(k), compliance);
        if (!firstUserID.isEmpty()) {
            QCOMPARE(validityShort(k.userID(0)), firstUserID);
        }
    }

    void summaryLines()
    {
        const GpgME::Key own = key("own-ed25519");
        // The creation date is formatted the same way here, so the test does not depend on when
        // the fixture key was made.
        QCOMPARE(summaryLine(own),
            QStringLiteral("Alice Own <alice@example.org> (certified, OpenPGP, created: %1)")
                .arg(QLocale().toString(creationDate(own), QLocale::ShortFormat)));
        const KeyGroup friends(QStringLiteral("friends"), QStringLiteral("friends"), {key("other-1"), key("other-2")},
            KeyGroup::GnuPGConfig);
        // Both members are keys expected as not certified in shortStates, hence not all certified.
        QCOMPARE(summaryLine(friends), QStringLiteral("friends (2 keys, not all certified)"));
        QCOMPARE(toolTip(friends, Validity), QStringLiteral("Some keys are not certified."));
        // With no flags the tool tip still lists the members, each user ID HTML-escaped.
        QVERIFY(toolTip(friends, 0).contains(QStringLiteral("<br>Bob Other &lt;bob@example.net&gt; (not certified")));
    }

    void expirations()
    {
        QCOMPARE(expirationDateString(key("own-rsa"), QStringLiteral("never")), QStringLiteral("never"));
        QCOMPARE(accessibleExpirationDate(key("own-rsa"), QString()), QStringLiteral("unlimited"));
        const GpgME::Key own = key("own-ed25519");
        QVERIFY(expirationDate(own).isValid());
        // The fixture key's expiration is not fixed here, so the expected text is built from its
        // own date.
        QCOMPARE(expirationDateString(own, QStringLiteral("never")),
            QLocale().toString(expirationDate(own), QLocale::ShortFormat));
        QCOMPARE(expirationDate(key("expired")), QDate(2020, 12, 31));
    }

    void toolTips()
    {
        // Tool-tip header cells join their words with a no-break space, so the expected cells are
        // built with U+00A0.
        const QString nbsp = QString(QChar(0x00A0));
        const QString root = toolTip(key("x509-root"), 0xFFF);
        // QVERIFY2 prints the whole tool tip when this first check fails, which shows what the
        // table actually holds.
        QVERIFY2(
            root.contains(QStringLiteral("<tr><th>Trusted") + nbsp + QStringLiteral("issuer?:</th><td>Yes</td></tr>")),
            qPrintable(root));
        QVERIFY(
            root.contains(QStringLiteral("<tr><th>Serial") + nbsp + QStringLiteral("number:</th><td>01</td></tr>")));
        // The validity sentence comes first, directly followed by the table.
        QVERIFY(root.startsWith(QStringLiteral("All User IDs are certified.<table")));
        const QString leaf = toolTip(key("x509-leaf"), 0xFFF);
        // The Trusted issuer row is expected only for the root certificate, not for the leaf.
        QVERIFY(!leaf.contains(QStringLiteral("Trusted")));
        QVERIFY(leaf.contains(QStringLiteral("<tr><th>Subject:</th><td>CN=Leaf User,O=Vemo Test,C=DE</td></tr>")));

        const QString own = toolTip(key("own-ed25519"), 0xFFF);
        QVERIFY(own.contains(
            QStringLiteral("<tr><th>Certification") + nbsp + QStringLiteral("trust:</th><td>ultimate</td></tr>")));
        QVERIFY(own.contains(
            QStringLiteral("<tr><th>a.k.a.:</th><td>Alice Work &lt;Alice.Work@Example.COM&gt;</td></tr>")));
        QVERIFY(own.contains(QStringLiteral("(secret key available)")));
        QVERIFY(own.contains(QStringLiteral("<td>Signing, Encryption, Certifying User IDs</td>")));
        QVERIFY(own.contains(QStringLiteral("<td>on this computer</td>")));
        QVERIFY(toolTip(key("auth"), Usage).contains(QStringLiteral("SSH Authentication")));
        // With only the Validity flag, an expired key's tool tip is the red Expired text alone.
        QCOMPARE(toolTip(key("expired"), Validity), QStringLiteral("<font color=\"red\">Expired</font>"));
        QCOMPARE(toolTip(key("disabled"), Validity), QStringLiteral("Disabled"));
    }

    // An application that holds no cache: every look-up lists the engine into a cache of its own,
    // which is gone once the look-up's statement ends. What the look-up found must outlive it.
    void withoutCacheHolder_data()
    {
        QTest::addColumn<QString>("signerRole");
        QTest::addColumn<QString>("expected");
        QTest::newRow("signer usable") << QStringLiteral("own-ed25519") << QStringLiteral("unknown");
        QTest::newRow("signer revoked") << QStringLiteral("revoked") << QStringLiteral("key revoked");
        QTest::newRow("signer disabled") << QStringLiteral("disabled") << QStringLiteral("key disabled");
        QTest::newRow("signer expired") << QStringLiteral("expired") << QStringLiteral("key expired");
        QTest::newRow("signer unknown") << QString() << QStringLiteral("no public key");
    }

    void withoutCacheHolder()
    {
        QFETCH(QString, signerRole);
        QFETCH(QString, expected);
        // An empty role stands for a signer found in no listing: a key ID that matches no fixture
        // key, expected to read no public key.
        const QByteArray signer
            = signerRole.isEmpty() ? QByteArray("0123456789ABCDEF") : QByteArray(key(qPrintable(signerRole)).keyID());
        Test::KeyArena arena;
        {
            auto b = arena.key();
            b.fingerprint("7777777777777777777777777777777777777777").keyListMode(GpgME::Local);
            b.subkey().capabilities("sc");
            // The certification always carries GPG_ERR_NO_PUBKEY. The rows still expect the text
            // to follow what the look-up finds of the signer: an existing usable signer reads
            // unknown, and a revoked, disabled or expired one reads as that state.
            b.userID("Someone <someone@example.net>").signature(signer.constData()).status(GPG_ERR_NO_PUBKEY);
            const GpgME::Key certified = b.key();

            // Built from the cache and the fixture keys; the check that follows confirms that no
            // cache is alive, so the look-ups below take the path the comment above describes.
            Test::WithoutCache without(cache, Test::fixtureKeys());
            QVERIFY(without.noCacheAlive());
            QCOMPARE(validityShort(certified.userID(0).signature(0)), expected);
            // The same text as with the cache is expected for own-rsa, though no cache holds it
            // here.
            QCOMPARE(expirationDateString(key("own-rsa"), QStringLiteral("never")), QStringLiteral("never"));
        }
    }
};

QTEST_GUILESS_MAIN(FormattingFixtureTest)
#include "tst_formatting_fixture.moc"
