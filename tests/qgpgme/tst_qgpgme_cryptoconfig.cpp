// The crypto configuration over gpgconf, read from and written to a copy of the fixture home.

#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include "support/gpgconflisting.h"
#include "support/logcapture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace QGpgME;
using Entry = QGpgME::CryptoConfigEntry;

Q_DECLARE_METATYPE(QGpgME::CryptoConfigEntry::ArgType)

using Vemo::Test::gpgconfLine;
using Vemo::Test::valueField;

class CryptoConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("GNUPGHOME"));
        QVERIFY(cryptoConfig());
        QCOMPARE(cryptoConfig(), cryptoConfig()); // one per process
    }

    void componentsAndGroups()
    {
        CryptoConfig *config = cryptoConfig();
        const QStringList components = config->componentList();
        QCOMPARE(components.mid(0, 3),
            (QStringList {QStringLiteral("gpg"), QStringLiteral("gpgsm"), QStringLiteral("gpg-agent")}));
        QVERIFY(components.contains(QStringLiteral("dirmngr")));
        CryptoConfigComponent *gpg = config->component(QStringLiteral("gpg"));
        QVERIFY(gpg);
        QCOMPARE(gpg->description(), QStringLiteral("OpenPGP"));
        QCOMPARE(gpg->groupList().first(), QStringLiteral("Monitor"));
        QVERIFY(!config->component(QStringLiteral("nope")));

        CryptoConfigGroup *ldap = config->component(QStringLiteral("dirmngr"))->group(QStringLiteral("LDAP"));
        QVERIFY(ldap);
        QVERIFY(!ldap->description().isEmpty());
        QCOMPARE(ldap->iconName(), QString()); // 2.2 group lines carry no icon name
        QVERIFY(ldap->entryList().contains(QStringLiteral("ldapserver")));
        QCOMPARE(ldap->entry(QStringLiteral("ldapserver")),
            config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")));
        // Group lines are no entries.
        QVERIFY(!config->entry(QStringLiteral("gpg"), QStringLiteral("Monitor")));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Entry::ArgType>("type");
        QTest::addColumn<bool>("isList");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("stringValue");

        QTest::newRow("default value of an unset string")
            << "dirmngr"
            << "keyserver"
            << "dirmngr/Keyserver/keyserver" << Entry::ArgType_String << false << false << "hkps://keys.openpgp.org";
        QTest::newRow("read-only string without gpgconf's quoting")
            << "gpg"
            << "default_pubkey_algo"
            << "gpg/Security/default_pubkey_algo" << Entry::ArgType_String << false << true
            << "rsa3072/cert,sign+rsa3072/encr";
        QTest::newRow("compliance default")
            << "gpg"
            << "compliance"
            << "gpg/Configuration/compliance" << Entry::ArgType_String << false << false << "gnupg";
        QTest::newRow("LDAP server list") << "dirmngr"
                                          << "ldapserver"
                                          << "dirmngr/LDAP/ldapserver" << Entry::ArgType_LDAPURL << true << false << "";
        QTest::newRow("file name is a path")
            << "gpg-agent"
            << "log-file"
            << "gpg-agent/Monitor/log-file" << Entry::ArgType_Path << false << false << "";
        QTest::newRow("unsigned number") << "dirmngr"
                                         << "ldaptimeout"
                                         << "dirmngr/LDAP/ldaptimeout" << Entry::ArgType_Int << false << false << "15";
        QTest::newRow("flag") << "gpg-agent"
                              << "enforce-passphrase-constraints"
                              << "gpg-agent/Passphrase policy/enforce-passphrase-constraints" << Entry::ArgType_None
                              << false << false << "";
        QTest::newRow("alias list as strings")
            << "gpg"
            << "group"
            << "gpg/Configuration/group" << Entry::ArgType_String << true << false << "";
    }

    void entries()
    {
        QFETCH(QString, component);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(Entry::ArgType, type);
        QFETCH(bool, isList);
        QFETCH(bool, readOnly);
        QFETCH(QString, stringValue);

        CryptoConfigEntry *entry = cryptoConfig()->entry(component, name);
        QVERIFY(entry);
        QCOMPARE(entry->name(), name);
        QCOMPARE(entry->path(), path);
        QCOMPARE(entry->argType(), type);
        QCOMPARE(entry->isList(), isList);
        QCOMPARE(entry->isReadOnly(), readOnly);
        if (name != QLatin1String("group")) {
            QCOMPARE(entry->stringValue(), stringValue);
        }
    }

    void groupValuesAreRawText()
    {
        const QStringList groups
            = cryptoConfig()->entry(QStringLiteral("gpg"), QStringLiteral("group"))->stringValueList();
        QCOMPARE(groups.size(), 3);
        for (const QString &g : groups) {
            QVERIFY2(!g.startsWith(u'"'), qPrintable(g));
        }
        QVERIFY(groups.at(0).startsWith(QLatin1String("friends=")));
        QVERIFY(groups.at(2).startsWith(QLatin1String("own=")));
    }

    void changeSyncReread()
    {
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *ttl = config->entry(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"));
        CryptoConfigEntry *flag
            = config->entry(QStringLiteral("gpg-agent"), QStringLiteral("enforce-passphrase-constraints"));
        CryptoConfigEntry *ldap = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        CryptoConfigEntry *keyserver = config->entry(QStringLiteral("dirmngr"), QStringLiteral("keyserver"));
        QVERIFY(ttl && flag && ldap && keyserver);
        QCOMPARE(ttl->argType(), Entry::ArgType_UInt);

        ttl->setUIntValue(1234);
        flag->setBoolValue(true);
        QUrl server(QStringLiteral("ldap://ldap.example.org:3890?o=Test,c=DE#starttls"));
        server.setUserName(QStringLiteral("cn=reader"), QUrl::DecodedMode);
        server.setPassword(QStringLiteral("s3cret,1"), QUrl::DecodedMode);
        ldap->setURLValueList({server, QUrl(QStringLiteral("ldap://second.example"))});
        keyserver->setStringValue(QStringLiteral("hkps://keys.example.org"));
        QVERIFY(ttl->isDirty() && flag->isDirty() && ldap->isDirty());

        QVERIFY(!config->sync(true));

        // The same wrappers, now with what gpgconf read back.
        QCOMPARE(config->entry(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl")), ttl);
        QVERIFY(!ttl->isDirty());
        QVERIFY(ttl->isSet());
        QCOMPARE(ttl->uintValue(), 1234u);
        QVERIFY(flag->boolValue());
        QCOMPARE(keyserver->stringValue(), QStringLiteral("hkps://keys.example.org"));
        const QList<QUrl> urls = ldap->urlValueList();
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls.at(0).password(QUrl::FullyDecoded), QStringLiteral("s3cret,1"));
        QCOMPARE(urls.at(0).userName(QUrl::FullyDecoded), QStringLiteral("cn=reader"));
        QCOMPARE(urls.at(0).query(QUrl::FullyDecoded), QStringLiteral("o=Test,c=DE"));
        QCOMPARE(urls.at(0).port(), 3890);
        QCOMPARE(urls.at(0).fragment(), QStringLiteral("starttls"));
        QCOMPARE(urls.at(1).host(), QStringLiteral("second.example"));

        // The engine's own listing sees the new values.
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"))),
            QStringLiteral("1234"));
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("enforce-passphrase-constraints"))),
            QStringLiteral("1"));
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("keyserver"))),
            QStringLiteral("\"hkps%3a//keys.example.org"));
        const QString ldapLine = valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")));
        QVERIFY2(ldapLine.contains(
                     QLatin1String("ldap.example.org%3a3890%3acn=reader%3as3cret%2c1%3ao=Test%2cc=DE%3astarttls")),
            qPrintable(ldapLine));

        // Writing "off" removes the options again.
        flag->setBoolValue(false);
        ttl->resetToDefault();
        QVERIFY(!config->sync(true));
        QVERIFY(!flag->boolValue());
        QVERIFY(!ttl->isSet());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("enforce-passphrase-constraints"))),
            QString());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"))), QString());
    }

    void clearKeepsEntries()
    {
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *timeout = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"));
        QVERIFY(timeout);
        const int before = timeout->intValue();
        timeout->setIntValue(before + 5);
        QCOMPARE(timeout->intValue(), before + 5);
        config->clear();
        QCOMPARE(config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout")), timeout);
        QCOMPARE(timeout->intValue(), before);
        QVERIFY(!timeout->isDirty());
        QVERIFY(!config->sync(true)); // nothing to write
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), QString());
    }

    // gpgconf refuses a value its component rejects; gpgme++ reports that save as a success.
    void changeThatGpgconfRefuses()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *compliance = config->entry(QStringLiteral("gpg"), QStringLiteral("compliance"));
        CryptoConfigEntry *ttl = config->entry(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"));
        QVERIFY(compliance && ttl);
        const QString before = gpgconfLine(QStringLiteral("gpg"), QStringLiteral("compliance"));
        compliance->setStringValue(QStringLiteral("bogus"));
        ttl->setUIntValue(4321);

        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        QCOMPARE(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("compliance")), before);
        QVERIFY(capture.contains(QStringLiteral("did not take the new value of \"%1\"").arg(compliance->path())));
        // The edit is not lost: it stays as an unsaved change.
        QVERIFY(compliance->isDirty());
        QCOMPARE(compliance->stringValue(), QStringLiteral("bogus"));
        // The other component's change went through and is not reported.
        QVERIFY(!ttl->isDirty());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"))),
            QStringLiteral("4321"));
        QVERIFY(!capture.contains(ttl->path()));

        // Trying again fails again; dropping the edit leaves gpgconf's value.
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        config->clear();
        QVERIFY(!compliance->isDirty());
        QCOMPARE(compliance->stringValue(), QStringLiteral("gnupg"));
        ttl->resetToDefault();
        QVERIFY(!config->sync(true));
        QCOMPARE(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("compliance")), before);
    }

    // A list value of which gpgconf would keep less than was given (an element of blanks only)
    // is not written: dirmngr.conf keeps its bytes, gpgconf its listing, and the change stays
    // pending. The same list without that element is written.
    void listElementGpgconfWouldDrop()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *ldap = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        QVERIFY(ldap);
        const QString listed = gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        QFile file(QDir(qEnvironmentVariable("GNUPGHOME")).filePath(QStringLiteral("dirmngr.conf")));
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        const QStringList servers {QStringLiteral("a.example:389::::"), QStringLiteral("   ")};
        ldap->setStringValueList(servers);
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        QVERIFY(capture.contains(QStringLiteral("did not take the new value of \"%1\"").arg(ldap->path())));
        QCOMPARE(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")), listed);
        QVERIFY(!file.open(QIODevice::ReadOnly) || file.readAll() == before);
        file.close();
        QVERIFY(ldap->isDirty());
        QCOMPARE(ldap->stringValueList(), servers);

        ldap->setStringValueList(servers.mid(0, 1));
        QVERIFY(!config->sync(true));
        QCOMPARE(Vemo::Test::stringValues(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"))),
            servers.mid(0, 1));
        ldap->setStringValueList({});
        QVERIFY(!config->sync(true));
    }

    void refusedValues()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *ldap = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        const QStringList before = ldap->stringValueList();

        QUrl bad(QStringLiteral("ldap://ldap.example.org"));
        bad.setUserName(QStringLiteral("u"));
        bad.setPassword(QStringLiteral("pa:ss"), QUrl::DecodedMode);
        QVERIFY(!ldap->setURLValueList({QUrl(QStringLiteral("ldap://fine.example")), bad}));
        QCOMPARE(ldap->stringValueList(), before);
        QVERIFY(!ldap->isDirty());
        QVERIFY(capture.contains(QStringLiteral("password contains ':'")));
        QVERIFY(!capture.contains(QStringLiteral("pa:ss")));

        CryptoConfigEntry *readOnly = config->entry(QStringLiteral("gpg"), QStringLiteral("default_pubkey_algo"));
        readOnly->setStringValue(QStringLiteral("ed25519"));
        QVERIFY(!readOnly->isDirty());
        QVERIFY(capture.contains(QStringLiteral("read-only")));

        CryptoConfigEntry *timeout = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"));
        timeout->setStringValue(QStringLiteral("12x"));
        QVERIFY(!timeout->isDirty());
        timeout->setStringValue(QStringLiteral("30"));
        QCOMPARE(timeout->intValue(), 30);
        config->clear();
    }
};

QTEST_GUILESS_MAIN(CryptoConfigTest)
#include "tst_qgpgme_cryptoconfig.moc"
