// The in-memory configuration that table-driven tests of the configuration code use, and the
// seams that put it behind cryptoConfig().

#include "support/fakecryptoconfig.h"
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include <QTest>

using namespace QGpgME;
using QGpgME::Testing::FakeCryptoConfig;
using Entry = QGpgME::CryptoConfigEntry;

// Needed so ArgType can be stored in a QVariant and used as a test column.
Q_DECLARE_METATYPE(QGpgME::CryptoConfigEntry::ArgType)

class FakeCryptoConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function so that seams set by one test, such as the override in
    // seams(), do not reach the next.
    void cleanup() { Testing::resetAll(); }

    void values_data()
    {
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stringValue");
        QTest::addColumn<bool>("boolValue");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<unsigned int>("timesSet");
        QTest::addColumn<QStringList>("urls");

        // A single flag read as an int gives 1 and counts as set once.
        QTest::newRow("flag set") << Entry::ArgType_None << false << QVariant(true) << QString() << true << 1 << 1u
                                  << QStringList();
        // A list flag holds its count: 3 reads back as "3", as int 3 and as set 3 times.
        QTest::newRow("flag counted") << Entry::ArgType_None << true << QVariant(3u) << QStringLiteral("3") << true << 3
                                      << 3u << QStringList();
        QTest::newRow("string") << Entry::ArgType_String << false << QVariant(QStringLiteral("gnupg"))
                                << QStringLiteral("gnupg") << true << 0 << 0u << QStringList();
        QTest::newRow("group value without '='")
            << Entry::ArgType_String << true << QVariant(QStringList {QStringLiteral("bad")}) << QStringLiteral("bad")
            << true << 0 << 0u << QStringList();
        QTest::newRow("int") << Entry::ArgType_Int << false << QVariant(-7) << QStringLiteral("-7") << true << -7 << 0u
                             << QStringList();
        // The string form joins list items with ',', and intValue gives the first item, 1.
        QTest::newRow("uint list") << Entry::ArgType_UInt << true << QVariant(QVariantList {1u, 2u, 3u})
                                   << QStringLiteral("1,2,3") << true << 1 << 0u << QStringList();
        // A path is turned into a file URL.
        QTest::newRow("path") << Entry::ArgType_Path << false << QVariant(QStringLiteral("/var/log/x.log"))
                              << QStringLiteral("/var/log/x.log") << true << 0 << 0u
                              << QStringList {QStringLiteral("file:///var/log/x.log")};
        QTest::newRow("LDAP servers") << Entry::ArgType_LDAPURL << true
                                      << QVariant(QStringList {QStringLiteral("h1.example:389::::"),
                                             QStringLiteral("h2.example::u:p:o=x:")})
                                      << QStringLiteral("h1.example:389::::,h2.example::u:p:o=x:") << true << 0 << 0u
                                      << QStringList {QStringLiteral("ldap://h1.example:389"),
                                             QStringLiteral("ldap://u:p@h2.example?o=x")};
    }

    void values()
    {
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(QVariant, value);
        QFETCH(QString, stringValue);
        QFETCH(bool, boolValue);
        QFETCH(int, intValue);
        QFETCH(unsigned int, timesSet);
        QFETCH(QStringList, urls);

        FakeCryptoConfig config;
        CryptoConfigEntry *entry = config.addEntry(
            QStringLiteral("comp"), QStringLiteral("Group"), QStringLiteral("opt"), type, isList, value);
        // Look-up by component and option name finds the entry without naming its group.
        QCOMPARE(config.entry(QStringLiteral("comp"), QStringLiteral("opt")), entry);
        QCOMPARE(entry->path(), QStringLiteral("comp/Group/opt"));
        QCOMPARE(entry->argType(), type);
        QCOMPARE(entry->isList(), isList);
        QCOMPARE(entry->stringValue(), stringValue);
        QCOMPARE(entry->boolValue(), boolValue);
        QCOMPARE(entry->intValue(), intValue);
        QCOMPARE(entry->numberOfTimesSet(), timesSet);
        QStringList gotUrls;
        // Only path and LDAP server entries are turned into URLs; for other types the list stays
        // empty and must match the empty column.
        if (type == Entry::ArgType_Path || type == Entry::ArgType_LDAPURL) {
            for (const QUrl &url : entry->urlValueList()) {
                // Without the mark of the stored string that an LDAP server carries in its path.
                gotUrls.append(url.toString(type == Entry::ArgType_LDAPURL ? QUrl::RemovePath : QUrl::None));
            }
        }
        QCOMPARE(gotUrls, urls);
    }

    void treeSyncAndClear()
    {
        FakeCryptoConfig config;
        CryptoConfigEntry *a = config.addEntry(QStringLiteral("gpg"), QStringLiteral("Keyserver"),
            QStringLiteral("keyserver"), Entry::ArgType_String, false, QStringLiteral("hkp://a"));
        // The extra argument is the default, returned while no value is set.
        CryptoConfigEntry *b = config.addEntry(QStringLiteral("gpg"), QStringLiteral("Debug"),
            QStringLiteral("debug-level"), Entry::ArgType_String, false, {}, QStringLiteral("none"));
        config.addEntry(QStringLiteral("dirmngr"), QStringLiteral("LDAP"), QStringLiteral("ldapserver"),
            Entry::ArgType_LDAPURL, true, QStringList());
        config.setGroupDescription(QStringLiteral("gpg"), QStringLiteral("Debug"), QStringLiteral("Debugging"));

        // Components and groups are listed in the order they were first added.
        QCOMPARE(config.componentList(), (QStringList {QStringLiteral("gpg"), QStringLiteral("dirmngr")}));
        CryptoConfigComponent *gpg = config.component(QStringLiteral("gpg"));
        QVERIFY(gpg);
        QCOMPARE(gpg->groupList(), (QStringList {QStringLiteral("Keyserver"), QStringLiteral("Debug")}));
        QCOMPARE(gpg->group(QStringLiteral("Debug"))->description(), QStringLiteral("Debugging"));
        QCOMPARE(gpg->group(QStringLiteral("Debug"))->entry(QStringLiteral("debug-level")), b);
        // The option belongs to dirmngr, so looking it up under gpg finds nothing.
        QVERIFY(!config.entry(QStringLiteral("gpg"), QStringLiteral("ldapserver")));
        QCOMPARE(b->stringValue(), QStringLiteral("none")); // the default when unset

        a->setStringValue(QStringLiteral("hkp://b"));
        QVERIFY(a->isDirty());
        // clear throws away the unsynced change and its dirty flag, so the added value returns.
        config.clear();
        QCOMPARE(a->stringValue(), QStringLiteral("hkp://a"));
        QVERIFY(!a->isDirty());

        a->setStringValue(QStringLiteral("hkp://c"));
        // A successful sync returns a zero error and is counted once.
        QVERIFY(!config.sync(true));
        QCOMPARE(config.syncCount(), 1);
        QVERIFY(config.lastSyncRuntime());
        config.clear();
        // After a sync, clear returns to the synced value, not the one added first.
        QCOMPARE(a->stringValue(), QStringLiteral("hkp://c")); // synced values stay

        b->setStringValue(QStringLiteral("guru"));
        b->resetToDefault();
        QCOMPARE(b->stringValue(), QStringLiteral("none"));

        // The injected error is used by the next sync only; the following one succeeds.
        config.setNextSyncError(GpgME::Error::fromCode(GPG_ERR_GENERAL));
        QCOMPARE(config.sync(false).code(), GPG_ERR_GENERAL);
        QCOMPARE(config.sync(false).code(), 0);
    }

    void readOnlyAndLdapRefusal()
    {
        FakeCryptoConfig config;
        auto *ro = config.addEntry(QStringLiteral("gpg"), QStringLiteral("G"), QStringLiteral("default_pubkey_algo"),
            Entry::ArgType_String, false, QStringLiteral("rsa3072/cert,sign+rsa3072/encr"));
        ro->setReadOnly(true);
        // A read-only entry ignores the new value and does not become dirty.
        ro->setStringValue(QStringLiteral("x"));
        QCOMPARE(ro->stringValue(), QStringLiteral("rsa3072/cert,sign+rsa3072/encr"));
        QVERIFY(!ro->isDirty());

        CryptoConfigEntry *ldap = config.addEntry(QStringLiteral("dirmngr"), QStringLiteral("LDAP"),
            QStringLiteral("ldapserver"), Entry::ArgType_LDAPURL, true, QStringList {QStringLiteral("h::::")});
        QUrl bad(QStringLiteral("ldap://h2"));
        // A password holding ':' cannot fit the colon-separated form, so the whole list is refused
        // and the old value stays, including the valid first URL.
        bad.setPassword(QStringLiteral("a:b"));
        ldap->setURLValueList({QUrl(QStringLiteral("ldap://ok")), bad});
        QCOMPARE(ldap->stringValueList(), QStringList {QStringLiteral("h::::")});
        // Port, query and fragment fill their fields: ok, 1, empty user and password, o=x,
        // starttls.
        ldap->setURLValueList({QUrl(QStringLiteral("ldap://ok:1?o=x#starttls"))});
        QCOMPARE(ldap->stringValueList(), QStringList {QStringLiteral("ok:1:::o=x:starttls")});
    }

    void seams()
    {
        FakeCryptoConfig config;
        // The override makes cryptoConfig() return the fake; disabling then makes it return null,
        // and resetAll undoes both.
        Testing::setCryptoConfigOverride(&config);
        QCOMPARE(cryptoConfig(), &config);
        Testing::setCryptoConfigDisabled(true);
        QVERIFY(!cryptoConfig());
        Testing::resetAll();
        QVERIFY(cryptoConfig() != &config);
    }
};

QTEST_GUILESS_MAIN(FakeCryptoConfigTest)
#include "tst_qgpgme_fakecryptoconfig.moc"
