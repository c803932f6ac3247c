// dirmngr's LDAP server strings and the "ldap:" URL form of the configuration entries.

#include <Vemo/qgpgme/ldapserver.h>

#include "support/ldapserverstrings.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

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

    // Stored strings of every class, each row written back as it is stored until it is changed,
    // whatever the other rows hold: the table of strings times what a caller does with the list.
    void storedServers_data()
    {
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<QByteArray>>("written");

        const QList<QByteArray> stored {
            "a.example:389::::", // readable
            "bad one:389::::", // a host QUrl refuses, more fields
            "bad host:389:frank:pw::", // the same with a password
            "ldap://a.example:389/o=x", // two spellings of one server
            "a.example:389:::o=x:",
            "A.EXAMPLE:389::::", // the first in other letter case
            "a.example:389::::", // the first once more
            "r.example:389:alice:p\xe4ss::", // Latin-1 bytes
            "garbage \xe9t\xe9",
            "h.example::::o=M\xfcller:",
            "ldap:u.example:38x:user:S3cret::", // unreadable, passwords in each form
            "ldap://dave:S3cret@u.example:38x",
            "ldap://carol:Pw0rd@c.example:389/o=x", // readable, with a password
            ":::::ntds", // the Active Directory's
            "garbage one",
        };
        QTest::newRow("nothing") << stored << "nothing" << -1 << stored;
        QList<QByteArray> reversed(stored.crbegin(), stored.crend());
        QTest::newRow("reversed") << stored << "reverse" << -1 << reversed;
        QList<QByteArray> added = stored;
        added.append("new.example:3890::::");
        QTest::newRow("added") << stored << "add" << -1 << added;
        for (int row = 0; row < stored.size(); ++row) {
            QList<QByteArray> deleted = stored;
            deleted.removeAt(row);
            QTest::addRow("row %d deleted", row) << stored << "delete" << row << deleted;
            // Only readable rows can be changed; the change is written in the colon form.
            if (ldapServerStringToUrl(QString::fromUtf8(stored.at(row))).isValid()
                && QString::fromUtf8(stored.at(row)).toUtf8() == stored.at(row)) {
                // What it is written as is worked out from the changed URL.
                QTest::addRow("row %d changed", row) << stored << "change" << row << QList<QByteArray>();
            }
        }
    }

    void storedServers()
    {
        QFETCH(QList<QByteArray>, stored);
        QFETCH(QString, action);
        QFETCH(int, row);

        QList<QUrl> urls;
        for (const QByteArray &s : stored) {
            urls.append(storedLdapServerUrl(s));
            QVERIFY(isStoredLdapServerUrl(urls.back()));
        }
        QList<QByteArray> expected;
        if (action == QLatin1String("reverse")) {
            std::reverse(urls.begin(), urls.end());
        } else if (action == QLatin1String("add")) {
            urls.append(QUrl(QStringLiteral("ldap://new.example:3890")));
        } else if (action == QLatin1String("delete")) {
            urls.removeAt(row);
        } else if (action == QLatin1String("change")) {
            // The host changed as an editor changes it: the other fields kept.
            QUrl changed = urls.at(row);
            changed.setHost(QStringLiteral("changed.example"));
            QVERIFY(!isStoredLdapServerUrl(changed));
            QString server;
            QVERIFY(ldapUrlToServerString(changed, &server));
            QVERIFY(server.startsWith(QLatin1String("changed.example:")));
            urls[row] = changed;
            expected = stored;
            expected[row] = server.toUtf8();
        }
        if (action != QLatin1String("change")) {
            QFETCH(QList<QByteArray>, written);
            expected = written;
        }
        QList<QByteArray> servers {"untouched"};
        QString why;
        QVERIFY2(ldapUrlsToServerStrings(urls, &servers, &why), qPrintable(why));
        QCOMPARE(servers, expected);
        QCOMPARE(why, QString());

        // No text made of these URLs shows a password: not their display form, not the whole text
        // of the unreadable ones.
        for (const QUrl &url : std::as_const(urls)) {
            for (const char *password : {"S3cret", "pw:", "Pw0rd", "p\xc3\xa4ss", "p\xef\xbf\xbdss"}) {
                const QString shown = url.toDisplayString(QUrl::RemovePassword);
                QVERIFY2(!shown.contains(QString::fromUtf8(password)), qPrintable(shown));
                if (isUnreadableLdapServerUrl(url)) {
                    QVERIFY2(!url.toString().contains(QString::fromUtf8(password)), qPrintable(url.toString()));
                    QVERIFY(!unreadableLdapServerText(url).contains(QString::fromUtf8(password)));
                }
            }
        }
    }

    // A random walk of a caller over a stored list: rows deleted, moved, copied, changed and
    // added, and the list saved and read again now and then. Each row is written as the string it
    // was read from until it is changed, then in the colon form of its fields.
    void randomWalk()
    {
        struct Row
        {
            QUrl url;
            QByteArray expected;
        };
        const QList<QByteArray> classes {"a.example:389::::", "bad one:389::::", "ldap://a.example:389/o=x",
            "a.example:389:::o=x:", "A.EXAMPLE:389::::", "r.example:389:alice:p\xe4ss::", "garbage \xe9t\xe9",
            "ldap://dave:S3cret@u.example:38x", "u.example:389:cn=reader:S3cret::", ":::::ntds"};
        QRandomGenerator random(20261217);
        std::vector<Row> rows;
        const auto reread = [&rows](const QList<QByteArray> &stored) {
            rows.clear();
            for (const QByteArray &s : stored) {
                rows.push_back({storedLdapServerUrl(s), s});
            }
        };
        reread(classes);
        for (int step = 0; step < 1000; ++step) {
            const int n = int(rows.size());
            const auto any = [&random, n]() { return int(random.bounded(n)); };
            switch (random.bounded(6)) {
            case 0:
                if (n > 0) {
                    rows.erase(rows.begin() + any());
                }
                break;
            case 1:
                if (n > 1) {
                    const Row row = rows[std::size_t(any())];
                    rows.insert(rows.begin() + any(), row);
                }
                break;
            case 2:
                if (n > 1) {
                    const int from = any();
                    const Row row = rows[std::size_t(from)];
                    rows.erase(rows.begin() + from);
                    rows.insert(rows.begin() + int(random.bounded(n)), row);
                }
                break;
            case 3:
                if (n > 0) {
                    Row &row = rows[std::size_t(any())];
                    if (!isUnreadableLdapServerUrl(row.url)) {
                        row.url.setPort(int(random.bounded(1, 65536)));
                        QString server;
                        QVERIFY(ldapUrlToServerString(row.url, &server));
                        row.expected = server.toUtf8();
                    }
                }
                break;
            case 4: {
                const QString host = QStringLiteral("n%1.example").arg(step);
                rows.push_back({QUrl(QStringLiteral("ldap://") + host), (host + QStringLiteral(":::::")).toUtf8()});
                break;
            }
            case 5: {
                QList<QByteArray> stored;
                for (const Row &row : rows) {
                    stored.append(row.expected);
                }
                reread(stored);
                break;
            }
            }
            QList<QUrl> urls;
            QList<QByteArray> expected;
            for (const Row &row : rows) {
                urls.append(row.url);
                expected.append(row.expected);
            }
            QList<QByteArray> written;
            QString why;
            QVERIFY2(ldapUrlsToServerStrings(urls, &written, &why), qPrintable(why));
            QCOMPARE(written, expected);
            // Back to the stored classes when the walk has run off them.
            if (rows.size() < 3 || rows.size() > 30) {
                reread(classes);
            }
        }
    }

    // What can be read and what not, and how an unreadable string shows.
    void storedServerUrl_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Empty for a readable string.
        QTest::addColumn<QString>("shown");
        QTest::newRow("readable") << QByteArray("a.example:389:u:pw::") << QString();
        QTest::newRow("the Active Directory's") << QByteArray(":::::ntds") << QString();
        QTest::newRow("host with a blank") << QByteArray("bad one:389::::") << "bad one:389::::";
        QTest::newRow("host with a blank, a password")
            << QByteArray("bad host:389:frank:pw::") << "bad host:389:frank:****::";
        QTest::newRow("Latin-1 password")
            << QByteArray("r.example:389:alice:p\xe4ss::") << "r.example:389:alice:****::";
        // A ':' in the user would move the password into the base DN: masked as well.
        QTest::newRow("Latin-1 base DN") << QByteArray("h.example::::o=M\xfcller:") << "h.example:::****:";
        QTest::newRow("ldap: prefix") << QByteArray("ldap:u.example:38x:user:S3cret::") << "ldap:u.example:38x:****::";
        QTest::newRow("URL form") << QByteArray("ldap://dave:S3cret@u.example:38x") << "ldap://dave:****@u.example:38x";
        QTest::newRow("URL form, '@' and '/' in the password")
            << QByteArray("ldaps://dave:S3/c@ret@u.example:38x/o=x") << "ldaps://dave:****@u.example:38x/o=x";
        QTest::newRow("URL form with colon fields")
            << QByteArray("ldap://h.example:389:u:S3cret::") << "ldap://h.example:****::";
        QTest::newRow("URL form with colon fields and an '@' in the user")
            << QByteArray("ldap://ldap.example.org:389:admin@example.org:S3cret:dc=example:")
            << "ldap://ldap.example.org:****@example.org:****:";
        QTest::newRow("colon form with \"://\" and \"@\" in the base DN")
            << QByteArray("a.example:389:user:S3cret:cn=x://y:z@w:") << "a.example:389:user:****:";
        QTest::newRow("colon form, ':' in the user")
            << QByteArray("bad host:389:u:v:S3cret:o=x:") << "bad host:389:u:****:";
        QTest::newRow("URL form without user information")
            << QByteArray("ldap://h.example:38x/o=x") << "ldap://h.example:38x/o=x";
        QTest::newRow("shifted fields") << QByteArray("h:389:u:pa:ss:dc=x:starttls") << "h:389:u:****";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("no host") << QByteArray(":389::::") << ":389::::";
        QTest::newRow("port not a number") << QByteArray("h:38x::::") << "h:38x::::";
        QTest::newRow("port out of range") << QByteArray("h:70000::::") << "h:70000::::";
        QTest::newRow("line break") << QByteArray("h:389\n:::") << "h:389\n:::";
        QTest::newRow("URL without host") << QByteArray("ldap:///o=x") << "ldap:///o=x";
        QTest::newRow("what a URL would read as its parts")
            << QByteArray("//x/y?q=1#frag %41 \xc3\xa4") << QString::fromUtf8("//x/y?q=1#frag %41 \xc3\xa4");
    }

    void storedServerUrl()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        const QUrl url = storedLdapServerUrl(stored);
        QVERIFY(url.isValid());
        QVERIFY(isStoredLdapServerUrl(url));
        QCOMPARE(storedLdapServerUrl(stored), url);
        QList<QByteArray> written;
        QVERIFY(ldapUrlsToServerStrings({url}, &written));
        QCOMPARE(written, QList<QByteArray> {stored});
        QCOMPARE(isUnreadableLdapServerUrl(url), !shown.isNull());
        if (shown.isNull()) {
            // The server as the plain reading gives it; only the path differs.
            QUrl plain = url;
            plain.setPath(QString());
            QCOMPARE(plain, ldapServerStringToUrl(QString::fromUtf8(stored)));
            return;
        }
        QCOMPARE(unreadableLdapServerText(url), shown);
        QCOMPARE(maskedLdapServer(QString::fromUtf8(stored)), shown);
        QString server;
        QString why;
        QVERIFY(!ldapUrlToServerString(url, &server, &why));
        QVERIFY(!why.contains(QLatin1String("S3")));
        // Changed, it stands for nothing stored and cannot be written.
        QUrl changed = url;
        changed.setPath(QStringLiteral("changed"));
        QVERIFY(!isStoredLdapServerUrl(changed));
        QVERIFY(!ldapUrlsToServerStrings({changed}, &written, &why));
        QVERIFY2(why.contains(QLatin1String("server 1 (an unreadable server)")), qPrintable(why));
    }

    // Whatever a stored string holds, no text made of it for showing holds its password: the
    // masked string, the text and the URL of an unreadable string, the host of a readable one.
    void passwordNeverShown()
    {
        QRandomGenerator random(Vemo::Test::propertySeed(55));
        int unreadable = 0;
        for (int i = 0; i < 20000; ++i) {
            const Vemo::Test::GeneratedServer server = Vemo::Test::generatedServer(random);
            const QString text = QString::fromUtf8(server.stored);
            const QUrl url = storedLdapServerUrl(server.stored);
            QStringList shown {maskedLdapServer(text), url.host()};
            if (isUnreadableLdapServerUrl(url)) {
                ++unreadable;
                shown << unreadableLdapServerText(url) << url.toString();
            }
            for (const QString &one : std::as_const(shown)) {
                QVERIFY2(!one.contains(server.secret),
                    qPrintable(QStringLiteral("string %1 (%2) shows \"%3\"").arg(i).arg(text, one)));
            }
        }
        // Both kinds were met.
        QVERIFY(unreadable > 1000 && unreadable < 19000);
    }

    // Strings of neither form that hold a URL's user information (a quote gpgconf kept before
    // it, another scheme, a blank in the scheme): its password shows neither.
    void urlPasswordsInOtherSpellingsMasked_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("quoted URL form") << QByteArray("\"ldap://admin:S3cret@h.example/dc=x");
        QTest::newRow("two quotes") << QByteArray("\"\"ldap://admin:S3cret@h.example");
        QTest::newRow("blank and quote") << QByteArray(" \"ldap://admin:S3cret@h.example");
        QTest::newRow("single quotes") << QByteArray("'ldap://admin:S3cret@h.example'");
        QTest::newRow("ldapi") << QByteArray("ldapi://admin:S3cret@h.example");
        QTest::newRow("blank before the colon") << QByteArray("ldap ://admin:S3cret@h.example");
        QTest::newRow("zero-width space in the scheme") << QByteArray("ldap\xe2\x80\x8b://admin:S3cret@h.example");
        QTest::newRow("word before the URL") << QByteArray("x ldap://admin:S3cret@h.example");
    }

    void urlPasswordsInOtherSpellingsMasked()
    {
        QFETCH(QByteArray, stored);
        const QString text = QString::fromUtf8(stored);
        const QUrl url = storedLdapServerUrl(stored);
        QVERIFY(isUnreadableLdapServerUrl(url));
        for (const QString &shown : {maskedLdapServer(text), unreadableLdapServerText(url), url.toString()}) {
            QVERIFY2(!shown.contains(QLatin1String("S3cret")), qPrintable(shown));
        }
    }

    // A URL-form string with colon fields behind its base DN, edited: what the mask hides of it
    // the refusal of the edit does not show either.
    void refusedEditShowsWhatTheMaskHides()
    {
        const QByteArray stored = "ldap://h.example/o=x:u:S3cret";
        QVERIFY(!maskedLdapServer(QString::fromUtf8(stored)).contains(QLatin1String("S3cret")));
        const QUrl url = storedLdapServerUrl(stored);
        QVERIFY(!isUnreadableLdapServerUrl(url));
        QUrl edited = url;
        edited.setPort(3890);
        QList<QByteArray> written;
        QString why;
        QVERIFY(!ldapUrlsToServerStrings({editedLdapServerUrl(url, edited)}, &written, &why));
        QVERIFY2(!why.contains(QLatin1String("S3cret")), qPrintable(why));
    }

    // A host the user typed is written as typed: the ASCII form of an international name that
    // dirmngr needs, the letter case.
    void typedHostWrittenAsTyped_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("ASCII form of an international name") << "xn--bcher-kva.de";
        QTest::newRow("upper case") << "C.EXAMPLE";
        QTest::newRow("Unicode form QUrl keeps in ASCII") << QString::fromUtf8("b\xc3\xbc"
                                                                               "cher.example");
        QTest::newRow("Unicode form QUrl keeps") << QString::fromUtf8("b\xc3\xbc"
                                                                      "cher.de");
        QTest::newRow("lower case") << "c.example";
    }

    // QUrl keeps no spelling of a host (its case, its form), so the typed text goes along with
    // the URL: written as a new server, in place of a stored one's host, and read back as spelt.
    void typedHostWrittenAsTyped()
    {
        QFETCH(QString, host);
        const QString expected = host + QStringLiteral(":389::::");
        QUrl typed(QStringLiteral("ldap://x.example:389"));
        typed.setHost(host, QUrl::DecodedMode);
        typed = ldapServerUrlWithHost(typed, host);
        QList<QByteArray> written;
        QVERIFY(ldapUrlsToServerStrings({typed}, &written));
        QCOMPARE(written, QList<QByteArray> {expected.toUtf8()});
        QCOMPARE(ldapServerHost(typed), host);
        for (const QByteArray &before : {QByteArray("q.example:389::::"), expected.toUtf8().toUpper()}) {
            const QUrl stored = storedLdapServerUrl(before);
            QUrl edited = stored;
            edited.setHost(host, QUrl::DecodedMode);
            QVERIFY(
                ldapUrlsToServerStrings({editedLdapServerUrl(stored, ldapServerUrlWithHost(edited, host))}, &written));
            QCOMPARE(written, QList<QByteArray> {expected.toUtf8()});
        }
        // A stored host shows as stored.
        QCOMPARE(ldapServerHost(storedLdapServerUrl(expected.toUtf8())), host);
        QCOMPARE(ldapServerHost(storedLdapServerUrl("LDAP://u:pw@" + host.toUtf8() + ":389/o=x")), host);
    }

    // An edited server keeps the stored spelling of every field the edit left alone; a field the
    // edit changed is written in the colon form.
    void editedServers_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("port 0, nothing changed")
            << QByteArray("q.example:0::::") << "" << "" << QByteArray("q.example:0::::");
        QTest::newRow("port 0, host changed")
            << QByteArray("q.example:0::::") << "host" << "c.example" << QByteArray("c.example:0::::");
        QTest::newRow("no port, port set")
            << QByteArray("q.example") << "port" << "3890" << QByteArray("q.example:3890");
        QTest::newRow("no port, flags set")
            << QByteArray("q.example") << "flags" << "starttls" << QByteArray("q.example:::::starttls");
        QTest::newRow("punycode host, port changed")
            << QByteArray("xn--bcher-kva.de:389::::") << "port" << "3890" << QByteArray("xn--bcher-kva.de:3890::::");
        QTest::newRow("punycode host given as Unicode") << QByteArray("xn--bcher-kva.de:389::::") << "host"
                                                        << QString::fromUtf8("b\xc3\xbc"
                                                                             "cher.de")
                                                        << QByteArray("xn--bcher-kva.de:389::::");
        QTest::newRow("upper-case host, base DN changed")
            << QByteArray("A.EXAMPLE:389::::") << "baseDn" << "o=x" << QByteArray("A.EXAMPLE:389:::o=x:");
        QTest::newRow("upper-case host given in lower case") << QByteArray("A.EXAMPLE:389::::") << "host"
                                                             << "a.example" << QByteArray("A.EXAMPLE:389::::");
        QTest::newRow("blanks at the ends kept")
            << QByteArray(" b.example:389:::: ") << "port" << "1" << QByteArray(" b.example:1:::: ");
        QTest::newRow("prefix and flag order kept, user changed")
            << QByteArray("ldap:LDAP.EXAMPLE:389:u:pw:o=x:b,a") << "user"
            << "v" << QByteArray("ldap:LDAP.EXAMPLE:389:v:pw:o=x:b,a");
        QTest::newRow("password changed") << QByteArray("h.example:389:u: pw :o=x:") << "password"
                                          << "pw2" << QByteArray("h.example:389:u:pw2:o=x:");
        QTest::newRow("flags changed") << QByteArray("h.example:389::::b,a") << "flags" << "a,b,c"
                                       << QByteArray("h.example:389::::a,b,c");
        QTest::newRow("host changed to one named ldap")
            << QByteArray("h.example:389::::") << "host" << "ldap" << QByteArray("ldap:ldap:389::::");
        QTest::newRow("URL form, port changed")
            << QByteArray("ldap://A.EXAMPLE:389/o=x") << "port" << "3890" << QByteArray("A.EXAMPLE:3890:::o=x:");
        QTest::newRow("URL form, base DN changed") << QByteArray("ldaps://xn--bcher-kva.de/o=x") << "baseDn"
                                                   << "o=y" << QByteArray("xn--bcher-kva.de::::o=y:starttls");
        QTest::newRow("unreadable: stays as it is")
            << QByteArray("bad one:389::::") << "" << "" << QByteArray("bad one:389::::");
    }

    void editedServers()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        const QUrl url = storedLdapServerUrl(stored);
        QUrl edited = url;
        if (field == QLatin1String("host")) {
            edited.setHost(value, QUrl::DecodedMode);
        } else if (field == QLatin1String("port")) {
            edited.setPort(value.toInt());
        } else if (field == QLatin1String("user")) {
            edited.setUserName(value, QUrl::DecodedMode);
        } else if (field == QLatin1String("password")) {
            edited.setPassword(value, QUrl::DecodedMode);
        } else if (field == QLatin1String("baseDn")) {
            edited.setQuery(value);
        } else if (field == QLatin1String("flags")) {
            edited.setFragment(value);
        }
        QVERIFY(field.isEmpty() || field == QLatin1String("host") || edited != url);
        const QUrl kept = editedLdapServerUrl(url, edited);
        QVERIFY(isStoredLdapServerUrl(kept));
        QList<QByteArray> servers;
        QString why;
        QVERIFY2(ldapUrlsToServerStrings({kept}, &servers, &why), qPrintable(why));
        QCOMPARE(servers, QList<QByteArray> {written});
        // It reads as the edited server.
        if (!isUnreadableLdapServerUrl(url)) {
            const QUrl read = ldapServerStringToUrl(QString::fromUtf8(written));
            QCOMPARE(read.host(), edited.host());
            QCOMPARE(read.port(), edited.port());
            QCOMPARE(read.userName(), edited.userName());
            QCOMPARE(read.password(), edited.password());
            QCOMPARE(read.query(QUrl::FullyDecoded), edited.query(QUrl::FullyDecoded));
        }
    }

    // The mark alone names no stored string: a URL that holds it beside other fields, one of
    // another process, and a made-up one are servers of their own fields or refused.
    void marksAreNoStrings()
    {
        const QUrl stored = storedLdapServerUrl("ldap://a.example:389/o=x");
        QUrl moved(QStringLiteral("ldap://b.example:389?o=x"));
        moved.setPath(stored.path());
        QList<QByteArray> written;
        QVERIFY(ldapUrlsToServerStrings({moved}, &written));
        QCOMPARE(written, QList<QByteArray> {"b.example:389:::o=x:"});
        QUrl foreign = stored;
        foreign.setPath(QStringLiteral("/stored-other-0"));
        QVERIFY(!isStoredLdapServerUrl(foreign));
        QVERIFY(ldapUrlsToServerStrings({foreign}, &written));
        QCOMPARE(written, QList<QByteArray> {"a.example:389:::o=x:"});
        QString why;
        QVERIFY(!ldapUrlsToServerStrings(
            {QUrl(QStringLiteral("x-unreadable-ldapserver:junk#stored-x-1"))}, &written, &why));
        QVERIFY2(why.contains(QLatin1String("an unreadable server")), qPrintable(why));
    }

    void refusedLists_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("secret");
        QTest::newRow("an IPv6 address") << QList<QUrl> {QUrl(QStringLiteral("ldap://a.example")),
            QUrl(QStringLiteral("ldap://[fe80::1]"))}
                                         << "server 2 (ldap://[fe80::1]): the host name contains ':' (an IPv6 address)"
                                         << QString();
        QUrl colonPassword(QStringLiteral("ldap://h.example"));
        colonPassword.setUserName(QStringLiteral("u"));
        colonPassword.setPassword(QStringLiteral("pa:ss"), QUrl::DecodedMode);
        QTest::newRow("a password with ':'")
            << QList<QUrl> {colonPassword} << "server 1 (ldap://u@h.example): the password contains ':'" << "pa:ss";
        QTest::newRow("no valid URL") << QList<QUrl> {QUrl()} << "server 1 (an invalid URL): no valid URL" << QString();
        // A server string taken for a URL by mistake: its "path" holds the password.
        QTest::newRow("a server string as a URL")
            << QList<QUrl> {QUrl(QStringLiteral("u.example:389:user:S3cret::"))}
            << "server 1 (a URL of the scheme \"u.example\"): not an ldap: URL" << "S3cret";
    }

    void refusedLists()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, error);
        QFETCH(QString, secret);
        QList<QByteArray> servers {"untouched"};
        QString why;
        QVERIFY(!ldapUrlsToServerStrings(urls, &servers, &why));
        QCOMPARE(servers, QList<QByteArray> {"untouched"});
        QVERIFY2(why.contains(error), qPrintable(why));
        if (!secret.isEmpty()) {
            QVERIFY2(!why.contains(secret), qPrintable(why));
            QString one;
            QVERIFY(!ldapUrlToServerString(urls.front(), &one, &why));
            QVERIFY2(!why.contains(secret), qPrintable(why));
        }
    }
};

QTEST_GUILESS_MAIN(LdapServerTest)
#include "tst_qgpgme_ldapserver.moc"
