// dirmngr's LDAP server strings and the "ldap:" URL form of the configuration entries.

#include <Vemo/qgpgme/ldapserver.h>

#include <QTest>

using namespace QGpgME;

class LdapServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toUrl_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("baseDn");
        QTest::addColumn<QString>("fragment");
        // The colon form as it is written back.
        QTest::addColumn<QString>("written");

        QTest::newRow("host only") << "ldap.example.org"
                                   << "ldap.example.org" << -1 << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "ldap.example.org:::::";
        QTest::newRow("all fields, dirmngr's trailing colon")
            << "ldap.example.org:389:cn=u,dc=x:secret:dc=example,dc=org:starttls:"
            << "ldap.example.org" << 389 << "cn=u,dc=x"
            << "secret"
            << "dc=example,dc=org"
            << "starttls"
            << "ldap.example.org:389:cn=u,dc=x:secret:dc=example,dc=org:starttls";
        QTest::newRow("ldap: prefix, flags reordered and lower-cased")
            << "ldap:h.example:636:::o=test:NTDS,ldaptls,areconly"
            << "h.example" << 636 << ""
            << ""
            << "o=test"
            << "ldaptls,ntds,areconly"
            << "h.example:636:::o=test:ldaptls,ntds,areconly";
        QTest::newRow("later connection word wins") << "h:::::starttls,plain"
                                                    << "h" << -1 << ""
                                                    << ""
                                                    << ""
                                                    << "plain"
                                                    << "h:::::plain";
        QTest::newRow("password only") << "h::: pw ::"
                                       << "h" << -1 << ""
                                       << " pw "
                                       << ""
                                       << ""
                                       << "h::: pw ::";
        QTest::newRow("base DN with '#', '%' and '&'") << "h::::o=a#b%c&d:"
                                                       << "h" << -1 << ""
                                                       << ""
                                                       << "o=a#b%c&d"
                                                       << ""
                                                       << "h::::o=a#b%c&d:";
        QTest::newRow("real LDAP URL, base DN in the path") << "ldap://us%40er:p%40ss@h.example:390/ou=certs,o=test"
                                                            << "h.example" << 390 << "us@er"
                                                            << "p@ss"
                                                            << "ou=certs,o=test"
                                                            << ""
                                                            << "h.example:390:us@er:p@ss:ou=certs,o=test:";
        QTest::newRow("host named ldap keeps its prefix") << "ldap:ldap:389::::"
                                                          << "ldap" << 389 << ""
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << "ldap:ldap:389::::";
        QTest::newRow("percent sign in the flags") << "l:::::%2550"
                                                   << "l" << -1 << ""
                                                   << ""
                                                   << ""
                                                   << "%252550"
                                                   << "l:::::%2550";
        QTest::newRow("Active Directory: no host") << ":::::NTDS:"
                                                   << "" << -1 << ""
                                                   << ""
                                                   << ""
                                                   << "ntds"
                                                   << ":::::ntds";
        QTest::newRow("ldaps URL means STARTTLS") << "ldaps://h.example/o=x"
                                                  << "h.example" << -1 << ""
                                                  << ""
                                                  << "o=x"
                                                  << "starttls"
                                                  << "h.example::::o=x:starttls";
    }

    void toUrl()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, baseDn);
        QFETCH(QString, fragment);
        QFETCH(QString, written);

        const QUrl url = ldapServerStringToUrl(server);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QStringLiteral("ldap"));
        QCOMPARE(url.host(), host);
        QCOMPARE(url.port(), port);
        QCOMPARE(url.userName(QUrl::FullyDecoded), user);
        QCOMPARE(url.password(QUrl::FullyDecoded), password);
        QCOMPARE(url.query(QUrl::FullyDecoded), baseDn);
        QCOMPARE(url.fragment(), fragment);

        QString back;
        QString why;
        QVERIFY2(ldapUrlToServerString(url, &back, &why), qPrintable(why));
        QCOMPARE(back, written);
        // Lossless: the written form reads back to the same URL.
        QCOMPARE(ldapServerStringToUrl(back), url);
    }

    void urlRoundTrip_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("written");

        QUrl special;
        special.setScheme(QStringLiteral("ldap"));
        special.setHost(QStringLiteral("h.example"));
        special.setUserName(QStringLiteral("u@x y"), QUrl::DecodedMode);
        special.setPassword(QStringLiteral("p%w#d,="), QUrl::DecodedMode);
        special.setQuery(QStringLiteral("o=a%2523b%2525c&d"), QUrl::TolerantMode);
        special.setFragment(QStringLiteral("StartTLS, ntds, foo"));
        QTest::newRow("special characters") << special << "h.example::u@x y:p%w#d,=:o=a%23b%25c&d:starttls,ntds,foo";

        QTest::newRow("checked editor form")
            << QUrl(QStringLiteral("ldap://us%40er:p%2Css@host.example:390?ou=certs,o=test#StartTLS, ntds, foo"))
            << "host.example:390:us@er:p,ss:ou=certs,o=test:starttls,ntds,foo";
    }

    void urlRoundTrip()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, written);
        QString server;
        QString why;
        QVERIFY2(ldapUrlToServerString(url, &server, &why), qPrintable(why));
        QCOMPARE(server, written);
        const QUrl back = ldapServerStringToUrl(server);
        QCOMPARE(back.userName(QUrl::FullyDecoded), url.userName(QUrl::FullyDecoded));
        QCOMPARE(back.password(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
        QCOMPARE(back.query(QUrl::FullyDecoded), url.query(QUrl::FullyDecoded));
        QCOMPARE(back.host(), url.host());
        QCOMPARE(back.port(), url.port());
    }

    void refused_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("reason");

        QUrl colonPassword(QStringLiteral("ldap://h.example"));
        colonPassword.setUserName(QStringLiteral("cn=u,dc=x"));
        colonPassword.setPassword(QStringLiteral("pa:ss,word"), QUrl::DecodedMode);
        QTest::newRow("colon in password") << colonPassword << "password";

        QUrl colonUser(QStringLiteral("ldap://h.example"));
        colonUser.setUserName(QStringLiteral("a:b"), QUrl::DecodedMode);
        QTest::newRow("colon in user") << colonUser << "user name";

        QUrl newline(QStringLiteral("ldap://h.example"));
        newline.setUserName(QStringLiteral("u"));
        newline.setPassword(QStringLiteral("line\nbreak"), QUrl::DecodedMode);
        QTest::newRow("line break in password") << newline << "password";

        QUrl colonBase(QStringLiteral("ldap://h.example"));
        colonBase.setQuery(QStringLiteral("o=a:b"));
        QTest::newRow("colon in base DN") << colonBase << "base DN";

        QTest::newRow("IPv6 literal") << QUrl(QStringLiteral("ldap://[::1]:389")) << "host name";
        QTest::newRow("no host") << QUrl(QStringLiteral("ldap:")) << "host name";
        QTest::newRow("other scheme") << QUrl(QStringLiteral("http://h.example")) << "ldap";
    }

    void refused()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, reason);
        QString server = QStringLiteral("untouched");
        QString why;
        QVERIFY(!ldapUrlToServerString(url, &server, &why));
        QCOMPARE(server, QStringLiteral("untouched"));
        QVERIFY2(why.contains(reason), qPrintable(why));
        if (!url.password().isEmpty()) {
            QVERIFY(!why.contains(url.password(QUrl::FullyDecoded)));
        }
    }

    void serverList_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QStringList>("written");
        // When not empty, the list is refused with an error containing this.
        QTest::addColumn<QString>("error");

        const auto read = [](const char *server) { return ldapServerStringToUrl(QLatin1String(server)); };
        QTest::newRow("unchanged servers as they were stored, in any spelling, unreadable ones too")
            << QStringList {"ldap:h1.example:389::::", "ldap://[::1]:389/o=x", "h:38x::::", "h2.example:::::foo,bar"}
            << QList<QUrl> {read("ldap:h1.example:389::::"), read("ldap://[::1]:389/o=x"),
                   QUrl(QStringLiteral("ldap:")), QUrl(QStringLiteral("ldap://H2.example#bar,foo,bar"))}
            << QStringList {"ldap:h1.example:389::::", "ldap://[::1]:389/o=x", "h:38x::::", "h2.example:::::foo,bar"}
            << QString();
        QTest::newRow("new servers in the colon form, the Active Directory's without host")
            << QStringList()
            << QList<QUrl> {QUrl(QStringLiteral("ldap://h.example:390?o=x#starttls")),
                   QUrl(QStringLiteral("ldap:#ntds"))}
            << QStringList {"h.example:390:::o=x:starttls", ":::::ntds"} << QString();
        QTest::newRow("deleted and moved servers")
            << QStringList {"a.example", "b.example", "c.example"} << QList<QUrl> {read("c.example"), read("a.example")}
            << QStringList {"c.example", "a.example"} << QString();
        QTest::newRow("one of two unreadable strings deleted")
            << QStringList {"x:1x", "y:2y"} << QList<QUrl> {QUrl()} << QStringList {"x:1x"} << QString();
        QTest::newRow("a stored string stands for one server only")
            << QStringList {"ldap:a.example"} << QList<QUrl> {read("ldap:a.example"), read("ldap:a.example")}
            << QStringList {"ldap:a.example", "a.example:::::"} << QString();
        QTest::newRow("an IPv6 address") << QStringList {"a.example"}
                                         << QList<QUrl> {read("a.example"), QUrl(QStringLiteral("ldap://[fe80::1]"))}
                                         << QStringList()
                                         << "server 2 (ldap://[fe80::1]): the host name contains ':' (an IPv6 address)";
        const auto unreadable = [](const char *server) { return unreadableLdapServerUrl(QLatin1String(server)); };
        QTest::newRow("unreadable strings by what they carry, one of them deleted")
            << QStringList {"a.example:389::::", "garbage one", "b.example:389::::", "h.example:38x::::"}
            << QList<QUrl> {read("a.example:389::::"), read("b.example:389::::"), unreadable("h.example:38x::::")}
            << QStringList {"a.example:389::::", "b.example:389::::", "h.example:38x::::"} << QString();
        QTest::newRow("unreadable strings by what they carry, moved, before an empty server")
            << QStringList {"x:1x", "y:2y"} << QList<QUrl> {QUrl(), unreadable("x:1x")} << QStringList {"y:2y", "x:1x"}
            << QString();
        QTest::newRow("an unreadable string that is not stored")
            << QStringList {"x:1x"} << QList<QUrl> {unreadable("x:1x"), unreadable("x:1x")} << QStringList()
            << "server 2 (an unreadable server): not a stored server string";
        QTest::newRow("an empty server beyond the unreadable ones") << QStringList {
            "x:1x"} << QList<QUrl> {QUrl(), QUrl()} << QStringList() << "server 2 (an unreadable server): no valid URL";
        QUrl colonPassword(QStringLiteral("ldap://h.example"));
        colonPassword.setUserName(QStringLiteral("u"));
        colonPassword.setPassword(QStringLiteral("pa:ss"), QUrl::DecodedMode);
        QTest::newRow("a password with ':'") << QStringList() << QList<QUrl> {colonPassword} << QStringList()
                                             << "server 1 (ldap://u@h.example): the password contains ':'";
    }

    void serverList()
    {
        QFETCH(QStringList, stored);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, error);
        QStringList servers {QStringLiteral("untouched")};
        QString why;
        const bool ok = ldapUrlsToServerStrings(urls, stored, &servers, &why);
        QCOMPARE(ok, error.isEmpty());
        if (ok) {
            QTEST(servers, "written");
            QCOMPARE(why, QString());
        } else {
            QCOMPARE(servers, QStringList {QStringLiteral("untouched")});
            QVERIFY2(why.contains(error), qPrintable(why));
            QVERIFY2(!why.contains(QLatin1String("pa:ss")), qPrintable(why));
        }
    }

    void unreadable_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("empty") << "";
        QTest::newRow("no host") << ":389::::";
        QTest::newRow("port not a number") << "h:38x::::";
        QTest::newRow("port out of range") << "h:70000::::";
        QTest::newRow("too many fields (shifted password)") << "h:389:u:pa:ss:dc=x:starttls";
        QTest::newRow("line break") << "h:389\n:::";
        QTest::newRow("URL without host") << "ldap:///o=x";
        QTest::newRow("what a URL would read as its parts") << "//x/y?q=1#frag %41 \xc3\xa4";
    }

    void unreadable()
    {
        QFETCH(QString, server);
        QVERIFY(!ldapServerStringToUrl(server).isValid());
        // The URL that stands for it instead carries it unchanged and is no server.
        const QUrl url = unreadableLdapServerUrl(server);
        QVERIFY(url.isValid());
        QVERIFY(isUnreadableLdapServerUrl(url));
        QCOMPARE(unreadableLdapServer(url), server);
        QString written;
        QVERIFY(!ldapUrlToServerString(url, &written));
    }
};

QTEST_GUILESS_MAIN(LdapServerTest)
#include "tst_qgpgme_ldapserver.moc"
