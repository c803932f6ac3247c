// Key capabilities come from the subkeys, so expired keys keep them; the compliance mode is off
// with fixed answers; gpgComplianceP compares the gpg option exactly.

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gpgmecompat.h>

#include "support/fakecryptoconfig.h"
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/keybuilder.h"

#include <QPushButton>
#include <QTest>

#include <gpg-error.h>

using namespace Vemo;
using Vemo::Test::KeyArena;

class ComplianceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every slot, so the keys and errors built below come from an initialized
    // GpgME library.
    void initTestCase() { GpgME::initializeLibrary(); }

    // Each row lists the capability letters of every subkey in order, with the primary first, and
    // the letters that the key-level helpers must report; the expected letters are the union of
    // the subkey letters.
    void capabilities_data()
    {
        QTest::addColumn<QByteArrayList>("subkeys"); // capability letters per subkey
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QByteArray>("expected"); // c, s, e, a that hold

        // For example, "cs" on the primary and "e" on the subkey give c, s and e together, so
        // certify, sign and encrypt hold and authenticate does not.
        QTest::newRow("primary cs, subkey e") << QByteArrayList {"cs", "e"} << false << QByteArray("cse");
        // The key-level "usable now" flags are off for an expired key; the capabilities stay.
        QTest::newRow("expired key") << QByteArrayList {"cs", "e"} << true << QByteArray("cse");
        QTest::newRow("authentication subkey") << QByteArrayList {"c", "a"} << false << QByteArray("ca");
        // With no subkeys at all, the empty expected value makes all four helpers report false.
        QTest::newRow("no subkeys") << QByteArrayList {} << false << QByteArray();
        QTest::newRow("sign only") << QByteArrayList {"s"} << false << QByteArray("s");
    }

    void capabilities()
    {
        QFETCH(QByteArrayList, subkeys);
        QFETCH(bool, expired);
        QFETCH(QByteArray, expected);
        // The inner block ends the builder and the key before the arena they were built in goes
        // away.
        KeyArena arena;
        {
            auto b = arena.key();
            // The expired flag is set on the key and on each subkey alike, so the expired row
            // differs from the first row only in that flag.
            b.fingerprint("0123456789ABCDEF0123456789ABCDEF01234567").expired(expired);
            for (const QByteArray &letters : subkeys) {
                b.subkey().capabilities(letters.constData()).expired(expired);
            }
            const GpgME::Key key = b.key();
            // Each helper is compared with whether its letter occurs in expected, so a missing
            // letter asserts false, not just "not checked".
            QCOMPARE(keyHasCertify(key), expected.contains('c'));
            QCOMPARE(keyHasSign(key), expected.contains('s'));
            QCOMPARE(keyHasEncrypt(key), expected.contains('e'));
            QCOMPARE(keyHasAuthenticate(key), expected.contains('a'));
            // The key-level encrypt flag stays false in every row, even with an "e" subkey, so the
            // helpers above must get their answer from the subkeys and not from this flag.
            QVERIFY(!key.canEncrypt());
            for (const auto &subkey : key.subkeys()) {
                // No built subkey is re-encryption capable or group owned, whatever capability
                // letters it was given.
                QVERIFY(!Compat::canRenc(subkey));
                QVERIFY(!Compat::isGroupOwned(subkey));
            }
        }
    }

    void errorCompat()
    {
        // A default Error counts as no error, and an invalid value counts as one; a cancel code is
        // not reported as an error.
        QVERIFY(!Compat::isError(GpgME::Error()));
        QVERIFY(Compat::isError(GpgME::Error::fromCode(GPG_ERR_INV_VALUE)));
        QVERIFY(!Compat::isError(GpgME::Error::fromCode(GPG_ERR_CANCELED)));
    }

    void modeIsNeverActive()
    {
        // The checks run twice, so a second call must give the same "off" answer as the first.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!DeVSCompliance::isActive());
            QVERIFY(!DeVSCompliance::isCompliant());
            QVERIFY(!DeVSCompliance::isBetaCompliance());
        }
        QVERIFY(!gnupgUsesDeVsCompliance());
        QVERIFY(!gnupgIsDeVsCompliant());
        // With the mode off, everything counts as compliant, even a null key, a null user ID and
        // an empty algorithm name.
        QVERIFY(DeVSCompliance::keyIsCompliant(GpgME::Key()));
        QVERIFY(DeVSCompliance::allSubkeysAreCompliant(GpgME::Key()));
        QVERIFY(DeVSCompliance::userIDIsCompliant(GpgME::UserID()));
        QVERIFY(DeVSCompliance::algorithmIsCompliant(""));
        QVERIFY(DeVSCompliance::algorithmIsCompliant("elg1024"));
        // The name is null whether it is asked for without a flag, with true or with false.
        QVERIFY(DeVSCompliance::name().isNull());
        QVERIFY(DeVSCompliance::name(true).isNull());
        QVERIFY(DeVSCompliance::name(false).isNull());
    }

    void algorithms()
    {
        // Compares addresses: the CMS list is the very object that availableAlgorithms returns,
        // not an equal copy.
        QCOMPARE(&DeVSCompliance::compliantAlgorithms(GpgME::CMS), &availableAlgorithms(GpgME::CMS));
        QCOMPARE(DeVSCompliance::compliantAlgorithms(GpgME::CMS),
            (std::vector<std::string> {"rsa2048", "rsa3072", "rsa4096"}));
        // A protocol other than CMS or OpenPGP gets an empty list.
        QVERIFY(DeVSCompliance::compliantAlgorithms(GpgME::UnknownProtocol).empty());
        // Both calls return references to one shared object, which the address comparison below
        // proves.
        const auto &first = DeVSCompliance::preferredCompliantAlgorithms();
        const auto &second = DeVSCompliance::preferredCompliantAlgorithms();
        QCOMPARE(&first, &second);
        QCOMPARE(second, (std::vector<std::string> {"curve25519", "brainpoolP256r1", "rsa3072", "rsa2048"}));
    }

    void decorate()
    {
        // A null widget must be accepted by both overloads.
        DeVSCompliance::decorate(nullptr);
        DeVSCompliance::decorate(nullptr, true);

        QIcon::setThemeName(QString());
        QPushButton plain;
        // The colour is read before decorate, to show below that even the not-compliant look
        // changes the palette.
        const QColor before = plain.palette().color(plain.backgroundRole());
        DeVSCompliance::decorate(&plain);
        QPushButton good;
        DeVSCompliance::decorate(&good, true);
        QPushButton bad;
        DeVSCompliance::decorate(&bad, false);
        // The not-compliant look is the default one, and it differs from the compliant look.
        QCOMPARE(plain.palette().color(plain.backgroundRole()), bad.palette().color(bad.backgroundRole()));
        QVERIFY(good.palette().color(good.backgroundRole()) != bad.palette().color(bad.backgroundRole()));
        QVERIFY(bad.palette().color(bad.backgroundRole()) != before);
    }

    void gpgComplianceP_data()
    {
        // A null option means no compliance entry is added at all, while an empty string adds an
        // entry with an empty value.
        QTest::addColumn<QString>("option"); // null: no such option
        QTest::addColumn<QByteArray>("mode"); // null: a null mode
        QTest::addColumn<bool>("expected");

        QTest::newRow("same") << QStringLiteral("de-vs") << QByteArray("de-vs") << true;
        QTest::newRow("other case") << QStringLiteral("de-vs") << QByteArray("DE-VS") << false;
        QTest::newRow("prefix only") << QStringLiteral("de-vs") << QByteArray("de") << false;
        QTest::newRow("no option") << QString() << QByteArray("gnupg") << false;
        // A null mode matches only an empty option: the entry "" is added, nullptr is passed, and
        // the result is true.
        QTest::newRow("null mode, empty option") << QStringLiteral("") << QByteArray() << true;
        QTest::newRow("null mode, set option") << QStringLiteral("gnupg") << QByteArray() << false;
    }

    void gpgComplianceP()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, mode);
        QFETCH(bool, expected);
        QGpgME::Testing::FakeCryptoConfig config;
        // Only the gpg component's compliance entry is read, so the group name and the type given
        // here must match what gpgComplianceP looks up.
        if (!option.isNull()) {
            config.addEntry(QStringLiteral("gpg"), QStringLiteral("Configuration"), QStringLiteral("compliance"),
                QGpgME::CryptoConfigEntry::ArgType_String, false, option);
        }
        QGpgME::Testing::setCryptoConfigOverride(&config);
        QCOMPARE(Vemo::gpgComplianceP(mode.isNull() ? nullptr : mode.constData()), expected);
        // Once the configuration is disabled, even a mode that equals the option's value gives
        // false.
        QGpgME::Testing::setCryptoConfigDisabled(true);
        QVERIFY(!Vemo::gpgComplianceP("de-vs"));
        // Clears the override and the disabled flag before the local config goes out of scope, so
        // the next row starts clean.
        QGpgME::Testing::resetAll();
    }
};

QTEST_MAIN(ComplianceTest)
#include "tst_compliance.moc"
