// Typed option reads over an in-memory configuration and their test overrides, the keyserver
// rules per engine version, and a few reads of the real configuration of the fixture home.

#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/gnupg_p.h>

#include "support/fakecryptoconfig.h"
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include <QTest>

using namespace Vemo;
using QGpgME::CryptoConfigEntry;
using QGpgME::Testing::FakeCryptoConfig;

// Each slot works on a fresh fake configuration: init installs it as the override, and cleanup
// removes it.
class CryptoConfigTest : public QObject
{
    Q_OBJECT

private:
    // Reset in cleanup only after the override is cleared, so the override never points at a
    // destroyed object.
    std::unique_ptr<FakeCryptoConfig> config;

    // Every entry goes into the group "Group"; the readers under test look entries up by component
    // and entry name only.
    void add(
        const char *component, const char *entry, CryptoConfigEntry::ArgType type, bool isList, const QVariant &value)
    {
        config->addEntry(
            QString::fromLatin1(component), QStringLiteral("Group"), QString::fromLatin1(entry), type, isList, value);
    }

private Q_SLOTS:
    // QtTest calls this before each row of a data-driven slot, so the rows never see one another's
    // entries.
    void init()
    {
        config = std::make_unique<FakeCryptoConfig>();
        QGpgME::Testing::setCryptoConfigOverride(config.get());
    }

    // The override is dropped first and the object freed last; the disabled flag is reset too,
    // because several slots turn it on.
    void cleanup()
    {
        QGpgME::Testing::setCryptoConfigOverride(nullptr);
        QGpgME::Testing::setCryptoConfigDisabled(false);
        config.reset();
    }

    // Lookup gives null for a missing entry, a missing component or a null configuration pointer.
    void entryLookup()
    {
        add("gpg", "keyserver", CryptoConfigEntry::ArgType_String, false, QStringLiteral("hkps://a.example"));
        QVERIFY(getCryptoConfigEntry(config.get(), "gpg", "keyserver"));
        QVERIFY(!getCryptoConfigEntry(config.get(), "gpg", "nothing"));
        QVERIFY(!getCryptoConfigEntry(config.get(), "nothing", "keyserver"));
        QVERIFY(!getCryptoConfigEntry(nullptr, "gpg", "keyserver"));
    }

    void typedReads()
    {
        // An ArgType_None entry that is not a list is a plain flag; as a list, its value is a
        // count (2 here).
        add("c", "flag", CryptoConfigEntry::ArgType_None, false, true);
        add("c", "flags", CryptoConfigEntry::ArgType_None, true, 2u);
        add("c", "number", CryptoConfigEntry::ArgType_Int, false, 42);
        add("c", "unsigned", CryptoConfigEntry::ArgType_UInt, false, 7u);
        add("c", "text", CryptoConfigEntry::ArgType_String, false, QStringLiteral("hello"));
        add("c", "path", CryptoConfigEntry::ArgType_Path, false, QStringLiteral("/tmp/x"));
        add("c", "servers", CryptoConfigEntry::ArgType_LDAPURL, true,
            QStringList {QStringLiteral("ldap.example.org:389::::")});
        add("c", "paths", CryptoConfigEntry::ArgType_Path, true, QStringList {QStringLiteral("/tmp/a")});
        add("c", "oneserver", CryptoConfigEntry::ArgType_LDAPURL, false, QStringLiteral("ldap.example.org:389::::"));

        QVERIFY(getCryptoConfigBoolValue("c", "flag"));
        // A list of flags is not a boolean, even when set.
        QVERIFY(!getCryptoConfigBoolValue("c", "flags"));
        QVERIFY(!getCryptoConfigBoolValue("c", "number"));
        QVERIFY(!getCryptoConfigBoolValue("c", "missing"));

        // The int read answers only for ArgType_Int entries; UInt, String and missing entries all
        // give the caller's default.
        QCOMPARE(getCryptoConfigIntValue("c", "number", -1), 42);
        // Other types give the default, also when the entry exists.
        QCOMPARE(getCryptoConfigIntValue("c", "unsigned", -1), -1);
        QCOMPARE(getCryptoConfigIntValue("c", "text", -1), -1);
        QCOMPARE(getCryptoConfigIntValue("c", "missing", -5), -5);

        // The string read answers only for ArgType_String, so a Path entry or an Int entry gives a
        // null string.
        QCOMPARE(getCryptoConfigStringValue("c", "text"), QStringLiteral("hello"));
        QVERIFY(getCryptoConfigStringValue("c", "path").isNull());
        QVERIFY(getCryptoConfigStringValue("c", "number").isNull());
        QVERIFY(getCryptoConfigStringValue("c", "missing").isNull());

        // The URL list read accepts lists of LDAP URLs and lists of paths; a single LDAPURL entry
        // that is not a list gives an empty list.
        QCOMPARE(getCryptoConfigUrlList("c", "servers").size(), 1);
        QCOMPARE(getCryptoConfigUrlList("c", "paths").size(), 1);
        QVERIFY(getCryptoConfigUrlList("c", "oneserver").isEmpty());
        QVERIFY(getCryptoConfigUrlList("c", "text").isEmpty());
        QVERIFY(getCryptoConfigUrlList("c", "missing").isEmpty());

        // With the configuration disabled, every typed read falls back to its default, although
        // the entries are still in the fake.
        QGpgME::Testing::setCryptoConfigDisabled(true);
        QVERIFY(!getCryptoConfigBoolValue("c", "flag"));
        QCOMPARE(getCryptoConfigIntValue("c", "number", 3), 3);
        QVERIFY(getCryptoConfigStringValue("c", "text").isNull());
        QVERIFY(getCryptoConfigUrlList("c", "servers").isEmpty());
    }

    void overrides()
    {
        add("c", "a", CryptoConfigEntry::ArgType_Int, false, 1);
        add("c", "b", CryptoConfigEntry::ArgType_Int, false, 2);
        add("c", "s", CryptoConfigEntry::ArgType_String, false, QStringLiteral("real"));
        {
            // Each override replaces the reads of one component and entry pair for as long as the
            // object lives.
            Tests::FakeCryptoConfigIntValue fakeA("c", "a", 100);
            Tests::FakeCryptoConfigStringValue fakeS("c", "s", QStringLiteral("fake"));
            QCOMPARE(getCryptoConfigIntValue("c", "a", 0), 100);
            // Another entry of the same component still goes to the configuration.
            QCOMPARE(getCryptoConfigIntValue("c", "b", 0), 2);
            QCOMPARE(getCryptoConfigStringValue("c", "s"), QStringLiteral("fake"));
            // An override needs no configuration at all.
            QGpgME::Testing::setCryptoConfigDisabled(true);
            QCOMPARE(getCryptoConfigIntValue("c", "a", 0), 100);
            QGpgME::Testing::setCryptoConfigDisabled(false);
            {
                // Overrides do not nest: the first destructor removes it.
                Tests::FakeCryptoConfigIntValue again("c", "a", 200);
                QCOMPARE(getCryptoConfigIntValue("c", "a", 0), 200);
            }
            // Reads 1, not 100: the inner override's destructor removed the entry's override while
            // fakeA was still alive.
            QCOMPARE(getCryptoConfigIntValue("c", "a", 0), 1);
        }
        // Once both outer overrides are destroyed, int and string reads go to the configuration
        // again.
        QCOMPARE(getCryptoConfigIntValue("c", "a", 0), 1);
        QCOMPARE(getCryptoConfigStringValue("c", "s"), QStringLiteral("real"));
    }

    // gpg's keyserver wins over dirmngr's; a value whose host is exactly lowercase "none" gives
    // the bare word "none", and "NONE" is returned unchanged.
    void keyserver_data()
    {
        QTest::addColumn<QString>("gpg");
        QTest::addColumn<QString>("dirmngr");
        QTest::addColumn<QString>("expected");

        QTest::newRow("gpg first") << QStringLiteral("hkps://gpg.example") << QStringLiteral("hkps://d.example")
                                   << QStringLiteral("hkps://gpg.example");
        QTest::newRow("dirmngr when gpg has none")
            << QString() << QStringLiteral("hkps://d.example") << QStringLiteral("hkps://d.example");
        QTest::newRow("switched off") << QStringLiteral("hkp://none") << QString() << QStringLiteral("none");
        QTest::newRow("case matters for none")
            << QStringLiteral("hkp://NONE") << QString() << QStringLiteral("hkp://NONE");
        // With both values null, the result is a null string.
        QTest::newRow("nothing") << QString() << QString() << QString();
    }

    void keyserver()
    {
        QFETCH(QString, gpg);
        QFETCH(QString, dirmngr);
        QFETCH(QString, expected);
        // Null values are still added as entries, so "gpg has none" tests an empty gpg value, not
        // a missing entry.
        add("gpg", "keyserver", CryptoConfigEntry::ArgType_String, false, gpg);
        add("dirmngr", "keyserver", CryptoConfigEntry::ArgType_String, false, dirmngr);
        QCOMPARE(Vemo::keyserver(), expected);
    }

    void keyserverOverride()
    {
        add("gpg", "keyserver", CryptoConfigEntry::ArgType_String, false, QStringLiteral("hkps://real.example"));
        {
            Tests::FakeCryptoConfigStringValue fake("gpg", "keyserver", QStringLiteral("hkps://fake.example"));
            QCOMPARE(Vemo::keyserver(), QStringLiteral("hkps://fake.example"));
        }
        {
            Tests::FakeCryptoConfigStringValue fake("gpg", "keyserver", QStringLiteral("ldap://none"));
            QCOMPARE(Vemo::keyserver(), QStringLiteral("none"));
        }
        // After both overrides end, the real entry is read again.
        QCOMPARE(Vemo::keyserver(), QStringLiteral("hkps://real.example"));
    }

    // Rows are GnuPG 2.minor.patch: 2.1.18 needs an explicit server; newer versions count no
    // option as configured; an explicit "none" switches it off at 2.2.42 and 2.4.4 but not at
    // 2.3.0 or 2.3.5.
    void haveKeyserverConfigured_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("patch");
        QTest::addColumn<QString>("keyserver"); // null: no option at all
        QTest::addColumn<bool>("expected");

        QTest::newRow("2.4.4, no option") << 4 << 4 << QString() << true;
        QTest::newRow("2.4.4, switched off") << 4 << 4 << QStringLiteral("hkp://none") << false;
        QTest::newRow("2.2.42, switched off") << 2 << 42 << QStringLiteral("hkp://none") << false;
        QTest::newRow("2.2.42, no option") << 2 << 42 << QString() << true;
        QTest::newRow("2.3.5, switched off (2.1.19 rule)") << 3 << 5 << QStringLiteral("hkp://none") << true;
        QTest::newRow("2.3.0, switched off (2.1.19 rule)") << 3 << 0 << QStringLiteral("hkp://none") << true;
        QTest::newRow("2.2.40, no option") << 2 << 40 << QString() << true;
        QTest::newRow("2.1.18, no option") << 1 << 18 << QString() << false;
        QTest::newRow("2.1.18, a server") << 1 << 18 << QStringLiteral("hkps://a.example") << true;
    }

    void haveKeyserverConfigured()
    {
        QFETCH(int, minor);
        QFETCH(int, patch);
        QFETCH(QString, keyserver);
        QFETCH(bool, expected);
        // Unlike in keyserver_data, a null value here means no gpg keyserver entry exists at all.
        if (!keyserver.isNull()) {
            add("gpg", "keyserver", CryptoConfigEntry::ArgType_String, false, keyserver);
        }
        // The version object sets the gpgconf engine version that haveKeyserverConfigured sees, to
        // 2.minor.patch.
        Testing::FakeEngineVersion version(GpgME::GpgConfEngine, 2, minor, patch);
        QCOMPARE(Vemo::haveKeyserverConfigured(), expected);
    }

    void haveX509DirectoryServerConfigured_data()
    {
        // Each string names a component and an entry as "component/entry".
        QTest::addColumn<QStringList>("filled"); // lists that hold a server
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("dirmngr ldapserver") << QStringList {"dirmngr/ldapserver"} << true;
        QTest::newRow("dirmngr LDAP Server") << QStringList {"dirmngr/LDAP Server"} << true;
        QTest::newRow("gpgsm keyserver") << QStringList {"gpgsm/keyserver"} << true;
    }

    void haveX509DirectoryServerConfigured()
    {
        QFETCH(QStringList, filled);
        QFETCH(bool, expected);
        // All three entries are always added as LDAP URL lists, empty unless named in filled, so
        // the result depends on their values, not on whether they exist.
        for (const char *path : {"dirmngr/ldapserver", "dirmngr/LDAP Server", "gpgsm/keyserver"}) {
            const QStringList parts = QString::fromLatin1(path).split(QLatin1Char('/'));
            const QStringList value = filled.contains(QLatin1String(path))
                ? QStringList {QStringLiteral("ldap.example.org:389::::")}
                : QStringList();
            config->addEntry(
                parts[0], QStringLiteral("LDAP"), parts[1], CryptoConfigEntry::ArgType_LDAPURL, true, value);
        }
        QCOMPARE(Vemo::haveX509DirectoryServerConfigured(), expected);
    }

    // openpgp and cms follow gpg and gpgsm alone; any is true only when both have disable-dirmngr
    // set.
    void isDirmngrDisabled_data()
    {
        QTest::addColumn<bool>("gpg");
        QTest::addColumn<bool>("gpgsm");
        QTest::addColumn<bool>("openpgp");
        QTest::addColumn<bool>("cms");
        QTest::addColumn<bool>("any");
        QTest::newRow("neither") << false << false << false << false << false;
        QTest::newRow("gpg only") << true << false << true << false << false;
        QTest::newRow("gpgsm only") << false << true << false << true << false;
        QTest::newRow("both") << true << true << true << true << true;
    }

    void isDirmngrDisabled()
    {
        QFETCH(bool, gpg);
        QFETCH(bool, gpgsm);
        QFETCH(bool, openpgp);
        QFETCH(bool, cms);
        QFETCH(bool, any);
        add("gpg", "disable-dirmngr", CryptoConfigEntry::ArgType_None, false, gpg);
        add("gpgsm", "disable-dirmngr", CryptoConfigEntry::ArgType_None, false, gpgsm);
        QCOMPARE(Vemo::isDirmngrDisabled(GpgME::OpenPGP), openpgp);
        QCOMPARE(Vemo::isDirmngrDisabled(GpgME::CMS), cms);
        // With no protocol given, the answer is true only when both components disable dirmngr.
        QCOMPARE(Vemo::isDirmngrDisabled(GpgME::UnknownProtocol), any);
    }

    void realConfiguration()
    {
        // The fixture home's gpgsm.conf has disable-dirmngr; gpg.conf does not.
        QGpgME::Testing::setCryptoConfigOverride(nullptr);
        // Without the override, reads go to the real gpgconf; the slot is skipped when that is not
        // available.
        if (!QGpgME::cryptoConfig()) {
            QSKIP("gpgconf is not usable here");
        }
        QVERIFY(Vemo::isDirmngrDisabled(GpgME::CMS));
        QVERIFY(!Vemo::isDirmngrDisabled(GpgME::OpenPGP));
        QVERIFY(!Vemo::isDirmngrDisabled(GpgME::UnknownProtocol));
        QCOMPARE(getCryptoConfigStringValue("gpg", "compliance"), QStringLiteral("gnupg"));
        // dirmngr's keyserver entry exists, but no "LDAP Server" entry does, so that name is
        // absent from the real configuration.
        QVERIFY(getCryptoConfigEntry(QGpgME::cryptoConfig(), "dirmngr", "keyserver"));
        QVERIFY(!getCryptoConfigEntry(QGpgME::cryptoConfig(), "dirmngr", "LDAP Server"));
        // GnuPG 2.2.40 is inside no window of the keyserver rule but 2.1.19's.
        QVERIFY(Vemo::haveKeyserverConfigured());
        QVERIFY(!Vemo::haveX509DirectoryServerConfigured());
    }
};

QTEST_GUILESS_MAIN(CryptoConfigTest)
#include "tst_cryptoconfig.moc"
