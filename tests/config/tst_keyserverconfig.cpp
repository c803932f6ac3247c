// KeyserverConfig: reading and writing the "ldap:" URL form, round trips of every field, the
// exchange with the configuration layer's server strings, flags, equality and value semantics.

#include <Vemo/config/keyserverconfig.h>
#include <Vemo/qgpgme/ldapserver.h>

#include "support/keyserverconfigs.h"

#include <QTest>

using namespace Vemo;

Q_DECLARE_METATYPE(Vemo::KeyserverAuthentication)
Q_DECLARE_METATYPE(Vemo::KeyserverConnection)
Q_DECLARE_METATYPE(Vemo::KeyserverConfig)

namespace {

using Auth = KeyserverAuthentication;
using Conn = KeyserverConnection;

using Test::makeKeyserver;

// Every field, for failure messages (the password is test data here, not a secret).
QByteArray describe(const KeyserverConfig &c)
{
    return QStringLiteral("host=%1 port=%2 auth=%3 user=%4 password=%5 connection=%6 baseDn=%7 flags=%8")
        .arg(c.host())
        .arg(c.port())
        .arg(int(c.authentication()))
        .arg(c.user(), c.password())
        .arg(int(c.connection()))
        .arg(c.ldapBaseDn(), c.additionalFlags().join(u'|'))
        .toUtf8();
}

bool isDefault(const KeyserverConfig &c)
{
    return c == KeyserverConfig();
}

} // namespace

class KeyserverConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultValue()
    {
        const KeyserverConfig c;
        QCOMPARE(c.port(), -1);
        QCOMPARE(c.authentication(), Auth::Anonymous);
        QCOMPARE(c.connection(), Conn::Default);
        QVERIFY(c.host().isEmpty() && c.user().isEmpty() && c.password().isEmpty() && c.ldapBaseDn().isEmpty());
        QVERIFY(c.additionalFlags().isEmpty());

        const QUrl url = c.toUrl();
        QCOMPARE(url.scheme(), QStringLiteral("ldap"));
        QCOMPARE(url.host(), QString());
        QCOMPARE(url.port(), -1);
        QVERIFY(url.userInfo().isEmpty());
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
        QCOMPARE(url.toString(), QStringLiteral("ldap:"));
        QVERIFY(isDefault(KeyserverConfig::fromUrl(url)));
    }

    void fromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<Auth>("auth");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Conn>("connection");
        QTest::addColumn<QString>("baseDn");
        QTest::addColumn<QStringList>("flags");
        // The fragment that toUrl writes for the value read.
        QTest::addColumn<QString>("fragment");

        QTest::newRow("everything, words in mixed case and blanks")
            << "ldap://us%40er:p%3Ass@host.example:390?ou=certs,o=test#StartTLS, ntds, foo"
            << "host.example" << 390 << Auth::ActiveDirectory << "us@er"
            << "p:ss" << Conn::StartTls << "ou=certs,o=test" << QStringList {"foo"} << "starttls,ntds,foo";
        QTest::newRow("a user name means user and password") << "ldap://cn=admin:secret@h.example"
                                                             << "h.example" << -1 << Auth::UserPassword << "cn=admin"
                                                             << "secret" << Conn::Default << "" << QStringList() << "";
        QTest::newRow("a password without user stays anonymous") << "ldap://:pw@h.example"
                                                                 << "h.example" << -1 << Auth::Anonymous << ""
                                                                 << "pw" << Conn::Default << "" << QStringList() << "";
        QTest::newRow("a later connection word wins") << "ldap://h.example#starttls,plain"
                                                      << "h.example" << -1 << Auth::Anonymous << ""
                                                      << "" << Conn::Plain << "" << QStringList() << "plain";
        QTest::newRow("tunnel in capitals, empty and blank parts dropped")
            << "ldap://h.example#,LDAPTLS,, ,"
            << "h.example" << -1 << Auth::Anonymous << ""
            << "" << Conn::TlsTunnel << "" << QStringList() << "ldaptls";
        QTest::newRow("other flags lower-cased, sorted, once each")
            << "ldap://h.example#Zed,areconly,ZED,ntds"
            << "h.example" << -1 << Auth::ActiveDirectory << ""
            << "" << Conn::Default << "" << QStringList {"areconly", "zed"} << "ntds,areconly,zed";
        QTest::newRow("IPv6 literal") << "ldap://[2001:db8::1]:3268"
                                      << "2001:db8::1" << 3268 << Auth::Anonymous << ""
                                      << "" << Conn::Default << "" << QStringList() << "";
        QTest::newRow("an empty query is an empty base DN") << "ldap://h.example?"
                                                            << "h.example" << -1 << Auth::Anonymous << ""
                                                            << "" << Conn::Default << "" << QStringList() << "";
        QTest::newRow("escaped percent in base DN and flags")
            << "ldap://h.example?cn=50%25,o=x#a%25b"
            << "h.example" << -1 << Auth::Anonymous << ""
            << "" << Conn::Default << "cn=50%,o=x" << QStringList {"a%b"} << "a%25b";
    }

    void fromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(Auth, auth);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(Conn, connection);
        QFETCH(QString, baseDn);
        QFETCH(QStringList, flags);
        QFETCH(QString, fragment);

        const QUrl in(url, QUrl::TolerantMode);
        QVERIFY2(in.isValid(), qPrintable(in.errorString()));
        const KeyserverConfig c = KeyserverConfig::fromUrl(in);
        QCOMPARE(c.host(), host);
        QCOMPARE(c.port(), port);
        QCOMPARE(c.authentication(), auth);
        QCOMPARE(c.user(), user);
        QCOMPARE(c.password(), password);
        QCOMPARE(c.connection(), connection);
        QCOMPARE(c.ldapBaseDn(), baseDn);
        QCOMPARE(c.additionalFlags(), flags);
        QCOMPARE(c.toUrl().fragment(QUrl::FullyEncoded), fragment);
    }

    // Every field survives toUrl and fromUrl, also through the URL's text form.
    void roundTrip_data()
    {
        QTest::addColumn<KeyserverConfig>("value");
        QTest::addColumn<QString>("urlText");

        QTest::newRow("host only") << makeKeyserver("ldap.example.org", -1, Auth::Anonymous, {}, {}, Conn::Default)
                                   << "ldap://ldap.example.org";
        QTest::newRow("port") << makeKeyserver("ldap.example.org", 3269, Auth::Anonymous, {}, {}, Conn::Default)
                              << "ldap://ldap.example.org:3269";
        QTest::newRow("IPv6 literal bracketed")
            << makeKeyserver("2001:db8::1", 389, Auth::Anonymous, {}, {}, Conn::Default) << "ldap://[2001:db8::1]:389";
        QTest::newRow("user and password") << makeKeyserver("h.example", -1, Auth::UserPassword, "cn=u,dc=x", "secret",
            Conn::Default) << "ldap://cn=u,dc=x:secret@h.example";
        QTest::newRow("password with @, %, / and :") << makeKeyserver("h.example", -1, Auth::UserPassword, "u@corp",
            "p@ss%2F/w:d#", Conn::Default) << "ldap://u%40corp:p%40ss%252F%2Fw:d%23@h.example";
        QTest::newRow("Active Directory")
            << makeKeyserver({}, -1, Auth::ActiveDirectory, {}, {}, Conn::Default) << "ldap:#ntds";
        QTest::newRow("Active Directory keeps user and password") << makeKeyserver("dc.corp.example", -1,
            Auth::ActiveDirectory, "u", "pw", Conn::TlsTunnel) << "ldap://u:pw@dc.corp.example#ldaptls,ntds";
        QTest::newRow("plain") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Plain)
                               << "ldap://h.example#plain";
        QTest::newRow("STARTTLS") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::StartTls)
                                  << "ldap://h.example#starttls";
        QTest::newRow("TLS tunnel") << makeKeyserver("h.example", 636, Auth::Anonymous, {}, {}, Conn::TlsTunnel)
                                    << "ldap://h.example:636#ldaptls";
        QTest::newRow("base DN") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default,
            "ou=certs,o=test") << "ldap://h.example?ou=certs,o=test";
        QTest::newRow("base DN with DN escapes, '#' and '%'")
            << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default, "cn=a\\2cb+sn=#x,o=50%41 &?/ü")
            << "ldap://h.example?cn=a%5C2cb+sn=%23x,o=50%2541%20&?/%C3%BC";
        QTest::newRow("flags keep their case") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default,
            {}, {"areconly"}) << "ldap://h.example#areconly";
        QTest::newRow("flags after the connection and ntds") << makeKeyserver("h.example", -1, Auth::ActiveDirectory,
            {}, {}, Conn::StartTls, "o=x", {"b", "a%c"}) << "ldap://h.example?o=x#starttls,ntds,a%25c,b";
    }

    void roundTrip()
    {
        QFETCH(KeyserverConfig, value);
        QFETCH(QString, urlText);
        const QUrl url = value.toUrl();
        QCOMPARE(url.toString(QUrl::FullyEncoded), urlText);
        const KeyserverConfig direct = KeyserverConfig::fromUrl(url);
        QVERIFY2(direct == value, describe(direct));
        const KeyserverConfig reparsed = KeyserverConfig::fromUrl(QUrl(urlText, QUrl::StrictMode));
        QVERIFY2(reparsed == value, describe(reparsed));
    }

    // The configuration layer turns the engine's server strings into these URLs and back: a value
    // written by toUrl and read by fromUrl through that detour comes back unchanged.
    void throughTheEngineForm_data()
    {
        QTest::addColumn<KeyserverConfig>("value");
        QTest::addColumn<QString>("server");

        QTest::newRow("all fields") << makeKeyserver("ldap.example.org", 389, Auth::UserPassword, "cn=u,dc=x",
            "p@ss/%w", Conn::StartTls, "dc=example,dc=org", {"areconly"})
                                    << "ldap.example.org:389:cn=u,dc=x:p@ss/%w:dc=example,dc=org:starttls,areconly";
        QTest::newRow("percent in base DN and flag") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {},
            Conn::Default, "cn=50%25", {"x%41"}) << "h.example::::cn=50%25:x%41";
        QTest::newRow("Active Directory host") << makeKeyserver("dc.example", -1, Auth::ActiveDirectory, {}, {},
            Conn::Plain) << "dc.example:::::plain,ntds";
    }

    void throughTheEngineForm()
    {
        QFETCH(KeyserverConfig, value);
        QFETCH(QString, server);
        QString written;
        QString why;
        QVERIFY2(QGpgME::ldapUrlToServerString(value.toUrl(), &written, &why), qPrintable(why));
        QCOMPARE(written, server);
        const KeyserverConfig back = KeyserverConfig::fromUrl(QGpgME::ldapServerStringToUrl(written));
        QVERIFY2(back == value, describe(back));
    }

    // The engine's colon form cannot carry an IPv6 literal: the layer refuses it instead of
    // writing a server string whose fields would shift.
    void ipv6LiteralIsRefusedByTheEngineForm()
    {
        const KeyserverConfig value = makeKeyserver("2001:db8::1", 389, Auth::Anonymous, {}, {}, Conn::Default);
        QString written;
        QVERIFY(!QGpgME::ldapUrlToServerString(value.toUrl(), &written));
        QVERIFY(written.isEmpty());
    }

    // A stored string the layer cannot read travels through the value unchanged, until the value
    // is given fields of its own; the value shows it with its password masked and holds no more.
    void unreadableServer()
    {
        const QUrl url = QGpgME::storedLdapServerUrl("h.example:38x:u:s3cret:: #%/?");
        const KeyserverConfig value = KeyserverConfig::fromUrl(url);
        QVERIFY(value.isUnreadable());
        QCOMPARE(value.unreadableServer(), QStringLiteral("h.example:38x:u:****"));
        QCOMPARE(value.host(), QString());
        QCOMPARE(value.password(), QString());
        QCOMPARE(value.toUrl(), url);
        QVERIFY(value == KeyserverConfig::fromUrl(url));
        QVERIFY(!(value == KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl("other"))));
        QVERIFY(!(value == KeyserverConfig()));

        KeyserverConfig edited = value;
        edited.setHost(QStringLiteral("h.example"));
        QVERIFY(!edited.isUnreadable());
        QCOMPARE(edited.toUrl(), QUrl(QStringLiteral("ldap://h.example")));
    }

    // A readable stored string gives its fields and converts back to the URL that stands for it,
    // until any setter runs, also one that stores what the field held already.
    void storedServer_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("host");
        QTest::newRow("URL form") << QByteArray("ldap://a.example:389/o=x") << "a.example";
        QTest::newRow("colon form") << QByteArray("a.example:389:::o=x:") << "a.example";
        QTest::newRow("upper-case host") << QByteArray("A.EXAMPLE:389:::o=x:") << "A.EXAMPLE";
        QTest::newRow("punycode host") << QByteArray("xn--bcher-kva.de:389:::o=x:") << "xn--bcher-kva.de";
    }

    void storedServer()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, host);
        const QUrl url = QGpgME::storedLdapServerUrl(stored);
        const KeyserverConfig value = KeyserverConfig::fromUrl(url);
        QVERIFY(!value.isUnreadable());
        // As stored, not as QUrl spells it.
        QCOMPARE(value.host(), host);
        QCOMPARE(value.port(), 389);
        QCOMPARE(value.ldapBaseDn(), QStringLiteral("o=x"));
        QCOMPARE(value.toUrl(), url);
        // Equal to the same server read from another spelling: the fields are compared.
        QVERIFY(value == KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(host.toUtf8() + ":389:::o=x")));

        KeyserverConfig copy = value;
        QCOMPARE(copy.toUrl(), url);
        copy.setPort(389);
        QVERIFY(copy == value);
        // Its own fields make the same string for a stored one that is spelt as they are.
        QVERIFY(copy.toUrl() != url || stored == host.toUtf8() + ":389:::o=x:");
        QList<QByteArray> written;
        QVERIFY(QGpgME::ldapUrlsToServerStrings({value.toUrl(), copy.toUrl()}, &written));
        QCOMPARE(written, (QList<QByteArray> {stored, host.toUtf8() + ":389:::o=x:"}));
    }

    void userPasswordWithoutUserReadsAsAnonymous()
    {
        const KeyserverConfig value = makeKeyserver("h.example", -1, Auth::UserPassword, {}, "pw", Conn::Default);
        const QUrl url = value.toUrl();
        QVERIFY(url.userName().isEmpty());
        const KeyserverConfig back = KeyserverConfig::fromUrl(url);
        QCOMPARE(back.authentication(), Auth::Anonymous);
        QCOMPARE(back.password(), QStringLiteral("pw"));
    }

    void additionalFlags()
    {
        KeyserverConfig c;
        c.setAdditionalFlags({"b", "a", "b"});
        QCOMPARE(c.additionalFlags(), QStringList({"a", "b"}));
        QCOMPARE(c.toUrl().fragment(), QStringLiteral("a,b"));
        c.setAuthentication(Auth::ActiveDirectory);
        c.setConnection(Conn::TlsTunnel);
        QCOMPARE(c.toUrl().fragment(), QStringLiteral("ldaptls,ntds,a,b"));
        // Upper case sorts first; the whole set is replaced.
        c.setAdditionalFlags({"a", "B", "a"});
        QCOMPARE(c.additionalFlags(), QStringList({"B", "a"}));
        c.setAdditionalFlags({});
        QCOMPARE(c.toUrl().fragment(), QStringLiteral("ldaptls,ntds"));
    }

    // A flag spelled like one of the recognised words is written as given and read back as the
    // setting it names.
    void flagNamingASetting_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<Auth>("auth");
        QTest::addColumn<Conn>("connection");
        QTest::newRow("NTDS") << "NTDS" << Auth::ActiveDirectory << Conn::Default;
        QTest::newRow("Plain") << "Plain" << Auth::Anonymous << Conn::Plain;
        QTest::newRow("starttls") << "starttls" << Auth::Anonymous << Conn::StartTls;
        QTest::newRow("LdapTls") << "LdapTls" << Auth::Anonymous << Conn::TlsTunnel;
    }

    void flagNamingASetting()
    {
        QFETCH(QString, flag);
        QFETCH(Auth, auth);
        QFETCH(Conn, connection);
        KeyserverConfig c;
        c.setHost(QStringLiteral("h.example"));
        c.setAdditionalFlags({flag});
        QCOMPARE(c.toUrl().fragment(), flag);
        const KeyserverConfig back = KeyserverConfig::fromUrl(c.toUrl());
        QCOMPARE(back.authentication(), auth);
        QCOMPARE(back.connection(), connection);
        QVERIFY(back.additionalFlags().isEmpty());
    }

    void equality_data()
    {
        QTest::addColumn<KeyserverConfig>("other");
        const auto base = [] {
            return makeKeyserver("h.example", 389, Auth::UserPassword, "u", "pw", Conn::StartTls, "o=x", {"f"});
        };
        const auto changed = [&base](auto change) {
            KeyserverConfig c = base();
            change(c);
            return c;
        };
        QTest::newRow("host letter case") << changed([](KeyserverConfig &c) { c.setHost("H.example"); });
        QTest::newRow("port") << changed([](KeyserverConfig &c) { c.setPort(-1); });
        QTest::newRow("authentication") << changed(
            [](KeyserverConfig &c) { c.setAuthentication(Auth::ActiveDirectory); });
        QTest::newRow("user") << changed([](KeyserverConfig &c) { c.setUser("U"); });
        QTest::newRow("password") << changed([](KeyserverConfig &c) { c.setPassword("pw "); });
        QTest::newRow("connection") << changed([](KeyserverConfig &c) { c.setConnection(Conn::Default); });
        QTest::newRow("base DN") << changed([](KeyserverConfig &c) { c.setLdapBaseDn("o=X"); });
        QTest::newRow("flag letter case") << changed([](KeyserverConfig &c) { c.setAdditionalFlags({"F"}); });
        QTest::newRow("one more flag") << changed([](KeyserverConfig &c) { c.setAdditionalFlags({"f", "g"}); });
    }

    void equality()
    {
        QFETCH(KeyserverConfig, other);
        const KeyserverConfig base
            = makeKeyserver("h.example", 389, Auth::UserPassword, "u", "pw", Conn::StartTls, "o=x", {"f"});
        QVERIFY(
            base == makeKeyserver("h.example", 389, Auth::UserPassword, "u", "pw", Conn::StartTls, "o=x", {"f", "f"}));
        QVERIFY(!(base == other));
        QVERIFY(!(other == base));
    }

    void valueSemantics()
    {
        KeyserverConfig a = makeKeyserver("h.example", 389, Auth::UserPassword, "u", "pw", Conn::Plain, "o=x", {"f"});
        KeyserverConfig copy(a);
        copy.setHost(QStringLiteral("other.example"));
        QCOMPARE(a.host(), QStringLiteral("h.example"));

        KeyserverConfig moved(std::move(a));
        QCOMPARE(moved.host(), QStringLiteral("h.example"));
        // A moved-from value reads as the default and can be used again.
        QVERIFY(isDefault(a)); // NOLINT(bugprone-use-after-move)
        QCOMPARE(a.toUrl().toString(), QStringLiteral("ldap:"));
        const KeyserverConfig fromEmpty(a);
        QVERIFY(isDefault(fromEmpty));
        a.setPort(1);
        QCOMPARE(a.port(), 1);

        KeyserverConfig assigned;
        assigned = moved;
        QVERIFY(assigned == moved);
        KeyserverConfig target;
        target = std::move(moved);
        QCOMPARE(target.password(), QStringLiteral("pw"));
        moved = target; // assigning to a moved-from value
        QVERIFY(moved == target);
    }
};

QTEST_GUILESS_MAIN(KeyserverConfigTest)
#include "tst_keyserverconfig.moc"
