// Paths, versions and algorithm lists of the installed GnuPG (the fixture home is $GNUPGHOME),
// and the version rules through the test hook that presets the engine version.

#include <Vemo/engine/gnupg.h>
#include <Vemo/engine/gnupg_p.h>

#include "support/logcapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gpgme++/engineinfo.h>
#include <gpgme++/global.h>

#include <gpg-error.h>

using namespace Vemo;

namespace {
// Category whose debug lines LogCapture collects in these tests.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");

// Keeps the order of the list, so QCOMPARE against a QStringList shows each name on a mismatch.
QStringList toQt(const std::vector<std::string> &list)
{
    QStringList result;
    for (const auto &s : list) {
        result << QString::fromStdString(s);
    }
    return result;
}
} // namespace

class GnuPGTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test queries an engine.
    void initTestCase() { GpgME::initializeLibrary(); }

    void installation()
    {
        // The fixture home must be set in the environment; an empty value fails the test at once.
        const QString home = QString::fromLocal8Bit(qgetenv("GNUPGHOME"));
        QVERIFY(!home.isEmpty());
        // Both sides are made canonical, so differently spelled paths to the same directory
        // compare equal.
        QCOMPARE(QFileInfo(gnupgHomeDirectory()).canonicalFilePath(), QFileInfo(home).canonicalFilePath());
        QCOMPARE(gnupgPrivateKeysDirectory(), QDir(gnupgHomeDirectory()).filePath(QStringLiteral("private-keys-v1.d")));

        Test::LogCapture log({logCategory});
        // The capture surrounds the lookup so the absence of a "GnuPG not found" line can be
        // checked.
        QVERIFY(QFileInfo(gnupgInstallPath()).isDir());
        QVERIFY(!log.contains(QStringLiteral("GnuPG not found")));
        for (const QString &tool : {gpgConfPath(), gpgSmPath(), gpgPath()}) {
            QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable(tool));
        }
        QCOMPARE(QFileInfo(gpgConfPath()).fileName(), QStringLiteral("gpgconf"));
        QCOMPARE(QFileInfo(gpgSmPath()).fileName(), QStringLiteral("gpgsm"));
        // brelundInstallPath is expected to be the directory of the running test executable.
        QCOMPARE(brelundInstallPath(), QCoreApplication::applicationDirPath());
        // Asked once: the same object every time.
        QCOMPARE(&paperKeyInstallPath(), &paperKeyInstallPath());
    }

    void whitelists()
    {
        // Compared as an ordered list, so a change of order fails as much as a missing name.
        QCOMPARE(gnupgFileWhitelist(),
            QStringList({"pubring.gpg", "pubring.kbx", "trustlist.txt", "trustdb.gpg", "reader*.status", "secring.gpg",
                "*.key", "pubring.db", "gpg.conf", "gpg.conf-?", "gpg.conf-?.?"}));
        const QDir home(gnupgHomeDirectory());
        // The home directory first, then its private keys directory, then public-keys.d inside it.
        QCOMPARE(gnupgFolderWhitelist(),
            QStringList({home.path(), gnupgPrivateKeysDirectory(), home.filePath(QStringLiteral("public-keys.d"))}));
    }

    void versionIsAtLeast_data()
    {
        // Each row gives a minimum, an actual version string and whether actual counts as at least
        // minimum.
        QTest::addColumn<QByteArray>("minimum");
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<bool>("expected");

        QTest::newRow("equal") << QByteArray("2.2.24") << QByteArray("2.2.24") << true;
        // 24 and 3 are compared as numbers: 3 < 24, although "3" sorts after "24" as text.
        QTest::newRow("patch compared as number") << QByteArray("2.2.24") << QByteArray("2.2.3") << false;
        QTest::newRow("greater minor") << QByteArray("2.2.24") << QByteArray("2.3.0") << true;
        QTest::newRow("smaller major") << QByteArray("2.2.24") << QByteArray("1.9.99") << false;
        // A two-part minimum counts as 2.4.0, and the suffix of the actual version is ignored.
        QTest::newRow("two parts read as .0") << QByteArray("2.4") << QByteArray("2.4.0-beta") << true;
        QTest::newRow("svn suffix") << QByteArray("2.1.0") << QByteArray("2.1.0-svn123") << true;
        QTest::newRow("beta suffix parses as 2.4.5") << QByteArray("2.4.5") << QByteArray("2.4.5-beta12") << true;
        QTest::newRow("beta suffix is not 2.4.6") << QByteArray("2.4.6") << QByteArray("2.4.5-beta12") << false;
        QTest::newRow("bare major") << QByteArray("2.0.0") << QByteArray("2") << true;
        QTest::newRow("bare major is not 2.0.1") << QByteArray("2.0.1") << QByteArray("2") << false;
        QTest::newRow("letters only") << QByteArray("abc") << QByteArray("2.2.40") << false;
        QTest::newRow("letter before the digits") << QByteArray("2.0.0") << QByteArray("v2.2.40") << false;
        // A part too large to hold makes the comparison false instead of wrapping to some smaller
        // number.
        QTest::newRow("number too large") << QByteArray("2.0.0") << QByteArray("99999999999.0.0") << false;
        QTest::newRow("number beyond int, within unsigned")
            << QByteArray("2.0.0") << QByteArray("3333333333.0.0") << false;
        QTest::newRow("number beyond int as the minimum") << QByteArray("3333333333") << QByteArray("2.2.40") << false;
        // Any text after a line break, even a bare line end, makes the version string unparsable.
        QTest::newRow("second line after the version") << QByteArray("2.0.0") << QByteArray("2.2.40\nX") << false;
        QTest::newRow("line end after the version") << QByteArray("2.0.0") << QByteArray("2.2.40\n") << false;
        QTest::newRow("second line in the minimum") << QByteArray("2.2.40\nX") << QByteArray("2.2.40") << false;
        // Null pointers on either side give false.
        QTest::newRow("null minimum") << QByteArray() << QByteArray("2.2.40") << false;
        QTest::newRow("null actual") << QByteArray("2.2.40") << QByteArray() << false;
    }

    void versionIsAtLeast()
    {
        QFETCH(QByteArray, minimum);
        QFETCH(QByteArray, actual);
        QFETCH(bool, expected);
        // A null QByteArray is passed as nullptr, not as an empty string, so the null rows really
        // test null input.
        QCOMPARE(Vemo::versionIsAtLeast(
                     minimum.isNull() ? nullptr : minimum.constData(), actual.isNull() ? nullptr : actual.constData()),
            expected);
    }

    void unparsableVersionIsLogged()
    {
        Test::LogCapture log({logCategory});
        // An unparsable minimum gives false and is logged.
        QVERIFY(!Vemo::versionIsAtLeast("x.y", "2.2.40"));
        QVERIFY(log.contains(QStringLiteral("Can't parse version")));
    }

    void engineVersionOfTheInstallation()
    {
        // The platform has GnuPG 2.2.
        Testing::clearEngineVersion(GpgME::GpgConfEngine);
        // The capture starts after the cached version was cleared, so the parse line of the fresh
        // lookup is logged.
        Test::LogCapture log({logCategory});
        QVERIFY(engineIsVersion(2, 2, 0, GpgME::GpgConfEngine));
        // Expects the logged form of the parse result, which names the engine as "gpgconf".
        const QRegularExpression parsed(
            QStringLiteral("^Parsed \\d+\\.\\d+\\.\\d+\\S* as:  \\d+ \\. \\d+ \\. \\d+ \\. engine: \"gpgconf\"$"));
        QVERIFY2(log.contains(parsed), qPrintable(log.messages(logCategory).join(QLatin1Char('\n'))));
        QVERIFY(!engineIsVersion(2, 3, 0, GpgME::GpgConfEngine));
        // The gpgsm engine is asked separately and must be at least 2.1.99.
        QVERIFY(engineIsVersion(2, 1, 99, GpgME::GpgSMEngine));
        QVERIFY(!engineIsVersion(99, 0, 0, GpgME::GpgEngine));
        // Cached: a second check parses nothing.
        log.clear();
        // Same query again, now answered from the cached version.
        QVERIFY(engineIsVersion(2, 2, 0, GpgME::GpgConfEngine));
        QVERIFY(!log.contains(QStringLiteral("Parsed")));
    }

    void invalidEngine()
    {
        Test::LogCapture log({logCategory});
        // An unknown engine gives false for any version, even 0.0.0.
        QVERIFY(!engineIsVersion(0, 0, 0, GpgME::UnknownEngine));
        // The line names the engine that was asked for.
        QVERIFY2(log.contains(QStringLiteral("isVersion: invalid engine. ' \"unknown\"")),
            qPrintable(log.messages(logCategory).join(QLatin1Char('\n'))));
    }

    void presetEngineVersion_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<bool>("atLeast2_2_42");

        // The rows show that major, minor and patch are compared in that order: 2.3.0 passes with
        // a lower patch, 1.9.99 fails with a higher minor.
        QTest::newRow("older patch") << 2 << 2 << 41 << false;
        QTest::newRow("same") << 2 << 2 << 42 << true;
        QTest::newRow("newer minor, lower patch") << 2 << 3 << 0 << true;
        QTest::newRow("older major, higher minor") << 1 << 9 << 99 << false;
        QTest::newRow("newer major") << 3 << 0 << 0 << true;
    }

    void presetEngineVersion()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(bool, atLeast2_2_42);
        {
            // The fake version holds only until the end of this block; its destruction restores
            // the real one, as the checks after the block confirm.
            Testing::FakeEngineVersion fake(GpgME::GpgConfEngine, major, minor, patch);
            QCOMPARE(engineIsVersion(2, 2, 42, GpgME::GpgConfEngine), atLeast2_2_42);
        }
        // The installation's version is back.
        QVERIFY(engineIsVersion(2, 2, 0, GpgME::GpgConfEngine));
        // Both bounds are checked, so the restored value is the 2.2 installation's and not some
        // other version.
        QVERIFY(!engineIsVersion(2, 3, 0, GpgME::GpgConfEngine));
    }

    void algorithms()
    {
        // Built on first use with the installed 2.2 (below 2.5.2): eleven names, kept afterwards.
        const auto &openpgp = availableAlgorithms(GpgME::OpenPGP);
        QCOMPARE(toQt(openpgp),
            QStringList({"brainpoolP256r1", "brainpoolP384r1", "brainpoolP512r1", "curve25519", "curve448", "nistp256",
                "nistp384", "nistp521", "rsa2048", "rsa3072", "rsa4096"}));
        {
            Testing::FakeEngineVersion fake(GpgME::GpgConfEngine, 2, 5, 2);
            // The same object as before, so the list built with the real version is not rebuilt
            // after the fake 2.5.2 is set.
            QCOMPARE(&availableAlgorithms(GpgME::OpenPGP), &openpgp);
            QCOMPARE(openpgp.size(), 11u);
        }
        // CMS gets the three RSA sizes only.
        QCOMPARE(toQt(availableAlgorithms(GpgME::CMS)), QStringList({"rsa2048", "rsa3072", "rsa4096"}));
        // An unknown protocol gets an empty list.
        QVERIFY(availableAlgorithms(GpgME::UnknownProtocol).empty());
        QCOMPARE(toQt(preferredAlgorithms()), QStringList({"curve25519", "brainpoolP256r1", "rsa3072", "rsa2048"}));
        QCOMPARE(toQt(ignoredAlgorithms()), QStringList({"secp256k1"}));
    }

    void makeGnuPGError_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("expected");
        QTest::newRow("no error") << 0 << 0u;
        QTest::newRow("unsupported operation")
            << int(GPG_ERR_UNSUPPORTED_OPERATION) << uint(GPG_ERR_UNSUPPORTED_OPERATION);
        // 0x12345 gives 0x2345: only the low 16 bits survive.
        QTest::newRow("only the low 16 bits") << 0x12345 << 0x2345u;
        // The high bits in the upper byte are dropped, leaving the bare error code.
        QTest::newRow("no error source") << int(0x7f000000 | GPG_ERR_INV_ENGINE) << uint(GPG_ERR_INV_ENGINE);
    }

    void makeGnuPGError()
    {
        QFETCH(int, code);
        QFETCH(uint, expected);
        QCOMPARE(Vemo::makeGnuPGError(code), expected);
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(GnuPGTest)
#include "tst_gnupg.moc"
