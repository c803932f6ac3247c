// The crypto configuration over gpgconf, read from and written to a copy of the fixture home.

#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include "support/gpgconflisting.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gpg-error.h>

#include <limits>

using namespace QGpgME;
using Entry = QGpgME::CryptoConfigEntry;

// Registering ArgType lets entries_data carry it in a column.
Q_DECLARE_METATYPE(QGpgME::CryptoConfigEntry::ArgType)

using Vemo::Test::gpgconfLine;
using Vemo::Test::valueField;

// All test functions share the one process-wide CryptoConfig, and they run in declaration order.
// State carries over from one to the next, so several of them end by resetting or clearing what
// they wrote.
class CryptoConfigTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // GNUPGHOME must name the copy of the fixture home before the run starts, because gpgconf
        // reads and writes there.
        QVERIFY(qEnvironmentVariableIsSet("GNUPGHOME"));
        QVERIFY(cryptoConfig());
        // cryptoConfig() returns the same object on every call, so wrappers fetched in one test
        // are the ones later tests see.
        QCOMPARE(cryptoConfig(), cryptoConfig()); // one per process
    }

    void componentsAndGroups()
    {
        CryptoConfig *config = cryptoConfig();
        const QStringList components = config->componentList();
        // The first three components are expected in this order; the others are only checked for
        // presence.
        QCOMPARE(components.mid(0, 3),
            (QStringList {QStringLiteral("gpg"), QStringLiteral("gpgsm"), QStringLiteral("gpg-agent")}));
        QVERIFY(components.contains(QStringLiteral("dirmngr")));
        CryptoConfigComponent *gpg = config->component(QStringLiteral("gpg"));
        QVERIFY(gpg);
        QCOMPARE(gpg->description(), QStringLiteral("OpenPGP"));
        // A component's groups come in listing order, and Monitor is gpg's first group.
        QCOMPARE(gpg->groupList().first(), QStringLiteral("Monitor"));
        QVERIFY(!config->component(QStringLiteral("nope")));

        CryptoConfigGroup *ldap = config->component(QStringLiteral("dirmngr"))->group(QStringLiteral("LDAP"));
        QVERIFY(ldap);
        QVERIFY(!ldap->description().isEmpty());
        QCOMPARE(ldap->iconName(), QString()); // 2.2 group lines carry no icon name
        QVERIFY(ldap->entryList().contains(QStringLiteral("ldapserver")));
        // Looking an entry up through its group or through the config yields the same pointer.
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

        // An option with no value set reports its default as its string value.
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
        // The LDAP server list is expected to have an empty string value.
        QTest::newRow("LDAP server list") << "dirmngr"
                                          << "ldapserver"
                                          << "dirmngr/LDAP/ldapserver" << Entry::ArgType_LDAPURL << true << false << "";
        // Options that take a file name are typed ArgType_Path.
        QTest::newRow("file name is a path")
            << "gpg-agent"
            << "log-file"
            << "gpg-agent/Monitor/log-file" << Entry::ArgType_Path << false << false << "";
        QTest::newRow("unsigned number") << "dirmngr"
                                         << "ldaptimeout"
                                         << "dirmngr/LDAP/ldaptimeout" << Entry::ArgType_Int << false << false << "15";
        // A flag has ArgType_None and an empty string value.
        QTest::newRow("flag") << "gpg-agent"
                              << "enforce-passphrase-constraints"
                              << "gpg-agent/Passphrase policy/enforce-passphrase-constraints" << Entry::ArgType_None
                              << false << false << "";
        // The string value of this row is not compared in entries(); groupValuesAreRawText checks
        // its elements.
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
        // The group entry holds a list, so its value is checked element by element in the next
        // test instead.
        if (name != QLatin1String("group")) {
            QCOMPARE(entry->stringValue(), stringValue);
        }
    }

    void groupValuesAreRawText()
    {
        // The fixture defines three groups. Each element must be the raw text, without the leading
        // quote that the listing puts on string values.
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
        // default-cache-ttl is typed ArgType_UInt, so setUIntValue applies to it.
        QCOMPARE(ttl->argType(), Entry::ArgType_UInt);

        ttl->setUIntValue(1234);
        flag->setBoolValue(true);
        // The URL carries a user, a password with a comma in it, a port, a query and a fragment,
        // so the round trip checks that each part survives gpgconf's escaping.
        QUrl server(QStringLiteral("ldap://ldap.example.org:3890?o=Test,c=DE#starttls"));
        server.setUserName(QStringLiteral("cn=reader"), QUrl::DecodedMode);
        server.setPassword(QStringLiteral("s3cret,1"), QUrl::DecodedMode);
        ldap->setURLValueList({server, QUrl(QStringLiteral("ldap://second.example"))});
        keyserver->setStringValue(QStringLiteral("hkps://keys.example.org"));
        QVERIFY(ttl->isDirty() && flag->isDirty() && ldap->isDirty());

        // sync returns an error that converts to false when it holds no code, hence the negation.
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
        // A set flag is listed as 1.
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("enforce-passphrase-constraints"))),
            QStringLiteral("1"));
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("keyserver"))),
            QStringLiteral("\"hkps%3a//keys.example.org"));
        const QString ldapLine = valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")));
        // In the listing, the URL becomes fields separated by %3a (host, port, user, password,
        // query and fragment), with each comma written as %2c.
        QVERIFY2(ldapLine.contains(
                     QLatin1String("ldap.example.org%3a3890%3acn=reader%3as3cret%2c1%3ao=Test%2cc=DE%3astarttls")),
            qPrintable(ldapLine));

        // Writing "off" removes the options again.
        flag->setBoolValue(false);
        // resetToDefault unsets the option, so its value field in the listing becomes empty.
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
        // The edit is relative to the current value, whatever that is.
        const int before = timeout->intValue();
        timeout->setIntValue(before + 5);
        QCOMPARE(timeout->intValue(), before + 5);
        // clear() drops unsaved edits but keeps the entry objects, so the same pointer now reads
        // the stored value again.
        config->clear();
        QCOMPARE(config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout")), timeout);
        QCOMPARE(timeout->intValue(), before);
        QVERIFY(!timeout->isDirty());
        // With no dirty entry, sync has nothing to write and succeeds.
        QVERIFY(!config->sync(true)); // nothing to write
        // ldaptimeout was never written, so the listing shows no value for it.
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

        // sync still returns GPG_ERR_INV_VALUE, and the log names the refused entry by its path.
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        // The listing line for compliance is compared whole, to show that the refused save changed
        // nothing there.
        QCOMPARE(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("compliance")), before);
        QVERIFY(capture.contains(QStringLiteral("did not take the new value of \"%1\"").arg(compliance->path())));
        // The edit is not lost: it stays as an unsaved change.
        QVERIFY(compliance->isDirty());
        QCOMPARE(compliance->stringValue(), QStringLiteral("bogus"));
        // The other component's change went through and is not reported.
        QVERIFY(!ttl->isDirty());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg-agent"), QStringLiteral("default-cache-ttl"))),
            QStringLiteral("4321"));
        // The log must not mention the accepted entry at all.
        QVERIFY(!capture.contains(ttl->path()));

        // Trying again fails again; dropping the edit leaves gpgconf's value.
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        // clear() discards the pending bad edit, so the next save has only the ttl reset to write.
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
        // The file's bytes are kept to show that the refused save leaves dirmngr.conf as it was; a
        // missing file reads as empty.
        QFile file(QDir(qEnvironmentVariable("GNUPGHOME")).filePath(QStringLiteral("dirmngr.conf")));
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();

        const QStringList servers {QStringLiteral("a.example:389::::"), QStringLiteral("   ")};
        ldap->setStringValueList(servers);
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        QVERIFY(capture.contains(QStringLiteral("did not take the new value of \"%1\"").arg(ldap->path())));
        QCOMPARE(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")), listed);
        // The check passes if the file still does not exist or if its bytes are unchanged.
        QVERIFY(!file.open(QIODevice::ReadOnly) || file.readAll() == before);
        file.close();
        QVERIFY(ldap->isDirty());
        // The pending list keeps both elements exactly as they were given.
        QCOMPARE(ldap->stringValueList(), servers);

        ldap->setStringValueList(servers.mid(0, 1));
        QVERIFY(!config->sync(true));
        QCOMPARE(Vemo::Test::stringValues(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"))),
            servers.mid(0, 1));
        // An empty list clears the option again, so later tests start with no LDAP servers.
        ldap->setStringValueList({});
        QVERIFY(!config->sync(true));
    }

    // gpgconf refuses a component's whole batch for one bad value. Each save asks it again, and a
    // refusal names the option gpgconf refused: the valid value of the same save is written, and
    // once the bad one is mended, the next save writes it.
    void eachSaveAsksGpgconf_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<QString>("validValue");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("badValue");
        // The mended value; empty to reset the option.
        QTest::addColumn<QString>("mended");

        QTest::newRow("gpg default-key beside compliance") << "gpg"
                                                           << "default-key"
                                                           << "alice@example.org"
                                                           << "compliance"
                                                           << "bogus"
                                                           << "gnupg";
        QTest::newRow("gpg default-key beside trust-model") << "gpg"
                                                            << "default-key"
                                                            << "bob@example.org"
                                                            << "trust-model"
                                                            << "bogus"
                                                            << "pgp";
        QTest::newRow("gpg keyserver beside trust-model") << "gpg"
                                                          << "keyserver"
                                                          << "hkps://keys.example.org"
                                                          << "trust-model"
                                                          << "nonsense"
                                                          << "";
        QTest::newRow("gpgsm keyserver beside compliance") << "gpgsm"
                                                           << "keyserver"
                                                           << "ldap.example.org:389::::"
                                                           << "compliance"
                                                           << "bogus"
                                                           << "gnupg";
        QTest::newRow("an LDAP server beside ocsp-signer") << "dirmngr"
                                                           << "ldapserver"
                                                           << "ldap.example.org:389::::"
                                                           << "ocsp-signer"
                                                           << "junk"
                                                           << "";
    }

    void eachSaveAsksGpgconf()
    {
        QFETCH(QString, component);
        QFETCH(QString, valid);
        QFETCH(QString, validValue);
        QFETCH(QString, bad);
        QFETCH(QString, badValue);
        QFETCH(QString, mended);
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *validEntry = config->entry(component, valid);
        CryptoConfigEntry *badEntry = config->entry(component, bad);
        QVERIFY(validEntry && badEntry);
        // The refused option's listing line is kept to show that each refused save leaves it
        // unchanged.
        const QString badListed = gpgconfLine(component, bad);

        // Two rounds show that the same bad value is refused again on a later save.
        for (int round = 0; round < 2; ++round) {
            // A fresh capture each round means a message logged in the first round cannot satisfy
            // the second.
            Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
            validEntry->setStringValue(validValue);
            badEntry->setStringValue(badValue);
            QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
            QVERIFY(capture.contains(QStringLiteral("did not take the new value of \"%1\"").arg(badEntry->path())));
            // The valid option must not appear anywhere in the log.
            QVERIFY(!capture.contains(validEntry->path()));
            QCOMPARE(Vemo::Test::stringValues(gpgconfLine(component, valid)), QStringList {validValue});
            QCOMPARE(gpgconfLine(component, bad), badListed);
            QVERIFY(badEntry->isDirty());
            QCOMPARE(badEntry->stringValue(), badValue);

            // With an empty mended value, the listing must show no value for the option
            // afterwards.
            badEntry->setStringValue(mended);
            QCOMPARE(config->sync(true), GpgME::Error());
            QCOMPARE(Vemo::Test::stringValues(gpgconfLine(component, bad)),
                mended.isEmpty() ? QStringList() : QStringList {mended});
            QVERIFY(!badEntry->isDirty());

            // The same bad value again is asked about again, and mended again.
            validEntry->resetToDefault();
            badEntry->resetToDefault();
            QCOMPARE(config->sync(true), GpgME::Error());
        }
    }

    // A count of repetitions is written as that many lines, which gpgconf reads back on every save:
    // the count is bounded so that a save stays short; a larger one changes nothing.
    void repetitionsAreBounded()
    {
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *verbose = config->entry(QStringLiteral("gpg"), QStringLiteral("verbose"));
        QVERIFY(verbose && verbose->isList());
        QCOMPARE(verbose->argType(), Entry::ArgType_None);

        // A count one above the limit is refused outright: the entry does not become dirty, and a
        // message is logged.
        verbose->setNumberOfTimesSet(Entry::maxNumberOfTimesSet + 1);
        QVERIFY(!verbose->isDirty());
        QVERIFY(capture.contains(QStringLiteral("takes at most")));
        // The same bound applies when the count arrives through setStringValue.
        verbose->setStringValue(QString::number(std::numeric_limits<unsigned int>::max()));
        QVERIFY(!verbose->isDirty());

        // Exactly the limit is accepted and written, and the time the save takes is printed.
        verbose->setNumberOfTimesSet(Entry::maxNumberOfTimesSet);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(config->sync(true), GpgME::Error());
        qInfo("saving %u repetitions took %lld ms", Entry::maxNumberOfTimesSet, timer.elapsed());
        QCOMPARE(verbose->numberOfTimesSet(), Entry::maxNumberOfTimesSet);
        // For a repeated flag, the listing's value field holds the count.
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("verbose"))),
            QString::number(Entry::maxNumberOfTimesSet));
        // Zero repetitions unsets the flag again.
        verbose->setNumberOfTimesSet(0);
        QCOMPARE(config->sync(true), GpgME::Error());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("verbose"))), QString());
    }

    // Saving an option of the card daemon leaves card access through gpg-agent working: the
    // agent still answers card commands afterwards (with no reader attached, an empty list).
    void cardAccessAfterSave()
    {
        // run merges standard output and standard error and returns the trimmed output. If the
        // program does not end within the scaled timeout, run kills it and returns a marker text
        // instead.
        const auto run = [](const QString &program, const QStringList &arguments) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, arguments);
            if (!p.waitForFinished(Vemo::Test::scaledMs(30000))) {
                p.kill();
                p.waitForFinished(Vemo::Test::scaledMs(5000));
                return QByteArray("<did not finish>");
            }
            return p.readAll().trimmed();
        };
        // The agent's reply is compared as raw bytes, not parsed, so any change in the reply shows
        // up as a failure.
        const auto readerList = [&run]() {
            return run(QStringLiteral("gpg-connect-agent"),
                {QStringLiteral("SCD GETINFO reader_list"), QStringLiteral("/bye")});
        };
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *timeout = config->entry(QStringLiteral("scdaemon"), QStringLiteral("card-timeout"));
        // The test is skipped when the engine lists no card-timeout for scdaemon.
        if (!timeout) {
            QSKIP("this engine has no card daemon");
        }
        // The agent is started first, so the baseline reply comes from a running agent.
        run(QStringLiteral("gpgconf"), {QStringLiteral("--launch"), QStringLiteral("gpg-agent")});
        // The scope guard stops all daemons on every exit, including a failed check, so no agent
        // outlives the test.
        const auto stopAgent = qScopeGuard(
            [&run] { run(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")}); });
        const QByteArray working = readerList();
        // An ERR reply here would mean card access was broken before any save, which would make
        // the later comparisons meaningless.
        QVERIFY2(!working.startsWith("ERR"), working.constData());

        // Two different values make the second save a real change as well.
        for (unsigned int seconds : {5u, 6u}) {
            timeout->setUIntValue(seconds);
            QCOMPARE(config->sync(true), GpgME::Error());
            QCOMPARE(valueField(gpgconfLine(QStringLiteral("scdaemon"), QStringLiteral("card-timeout"))),
                QString::number(seconds));
            // Asking twice after each save catches a reply that fails only on a later query.
            for (int i = 0; i < 2; ++i) {
                QCOMPARE(readerList(), working);
            }
        }
        timeout->resetToDefault();
        QCOMPARE(config->sync(true), GpgME::Error());
        QCOMPARE(readerList(), working);
    }

    // A save of a card daemon option while gpg-agent runs no card daemon returns within about a
    // second; one while it runs restarts the daemon and returns once card access works again (the
    // agent notices the ended daemon at its next check, up to about four seconds later: the time is
    // printed); a save of gpg-agent's own disable-scdaemon, set and then reset, leaves card access
    // working.
    void cardDaemonSavesStayShortAndKeepCardAccess()
    {
        const auto run = [](const QString &program, const QStringList &arguments) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(program, arguments);
            if (!p.waitForFinished(Vemo::Test::scaledMs(30000))) {
                p.kill();
                p.waitForFinished(Vemo::Test::scaledMs(5000));
                return QByteArray("<did not finish>");
            }
            return p.readAll().trimmed();
        };
        const auto readerList = [&run]() {
            return run(QStringLiteral("gpg-connect-agent"),
                {QStringLiteral("SCD GETINFO reader_list"), QStringLiteral("/bye")});
        };
        CryptoConfig *config = cryptoConfig();
        CryptoConfigEntry *timeout = config->entry(QStringLiteral("scdaemon"), QStringLiteral("card-timeout"));
        CryptoConfigEntry *disable = config->entry(QStringLiteral("gpg-agent"), QStringLiteral("disable-scdaemon"));
        if (!timeout || !disable) {
            QSKIP("this engine has no card daemon");
        }
        // Killing all daemons first means the first save runs before any card command has been
        // sent to the agent.
        run(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")});
        run(QStringLiteral("gpgconf"), {QStringLiteral("--launch"), QStringLiteral("gpg-agent")});
        const auto stopAgent = qScopeGuard(
            [&run] { run(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")}); });

        QElapsedTimer timer;
        timer.start();
        timeout->setUIntValue(7);
        QCOMPARE(config->sync(true), GpgME::Error());
        // This time is taken before the first card query.
        const qint64 idleSave = timer.elapsed();
        // This first card query sets up the state the next save is timed in.
        const QByteArray working = readerList();
        QVERIFY2(!working.startsWith("ERR"), working.constData());

        timer.restart();
        timeout->resetToDefault();
        QCOMPARE(config->sync(true), GpgME::Error());
        const qint64 runningSave = timer.elapsed();
        QCOMPARE(readerList(), working);

        timer.restart();
        disable->setBoolValue(true);
        QCOMPARE(config->sync(true), GpgME::Error());
        disable->setBoolValue(false);
        QCOMPARE(config->sync(true), GpgME::Error());
        const qint64 agentSaves = timer.elapsed();
        const QByteArray afterAgentSave = readerList();

        qInfo("card daemon saves: %lld ms with no card daemon running, %lld ms with one; two gpg-agent saves: "
              "%lld ms",
            idleSave, runningSave, agentSaves);
        // Card access must answer as before after the agent option is set and then reset.
        QCOMPARE(afterAgentSave, working);
        // Only the first save has a time limit; the other times are printed only.
        QVERIFY2(idleSave < Vemo::Test::scaledMs(1500), qPrintable(QString::number(idleSave)));
    }

    // Many changes of one component beside one that gpgconf refuses: the valid ones are written,
    // within about a second (each change is tried alone once the batch is refused).
    void manyChangesBesideOneRefused()
    {
        CryptoConfig *config = cryptoConfig();
        const QStringList flags {QStringLiteral("no-greeting"), QStringLiteral("auto-key-import"),
            QStringLiteral("auto-key-retrieve"), QStringLiteral("include-key-block"),
            QStringLiteral("disable-dirmngr")};
        const QList<QPair<QString, QString>> strings {
            {QStringLiteral("default-key"), QStringLiteral("alice@example.org")},
            {QStringLiteral("encrypt-to"), QStringLiteral("bob@example.org")},
            {QStringLiteral("keyserver"), QStringLiteral("hkps://keys.example.org")},
            {QStringLiteral("auto-key-locate"), QStringLiteral("local,wkd")},
            {QStringLiteral("completes-needed"), QStringLiteral("2")},
            {QStringLiteral("marginals-needed"), QStringLiteral("4")},
            {QStringLiteral("max-cert-depth"), QStringLiteral("6")}, {QStringLiteral("verbose"), QStringLiteral("2")},
            {QStringLiteral("log-file"), QStringLiteral("/tmp/never-written.log")},
            {QStringLiteral("trust-model"), QStringLiteral("junk")}};
        // changes counts only the entries that exist and became dirty, for the printed summary.
        int changes = 0;
        for (const QString &flag : flags) {
            if (CryptoConfigEntry *e = config->entry(QStringLiteral("gpg"), flag)) {
                e->setBoolValue(true);
                changes += e->isDirty();
            }
        }
        for (const auto &[name, value] : strings) {
            if (CryptoConfigEntry *e = config->entry(QStringLiteral("gpg"), name)) {
                e->setStringValue(value);
                changes += e->isDirty();
            }
        }
        QElapsedTimer timer;
        timer.start();
        // The invalid trust-model value makes the batch fail, and that surfaces as
        // GPG_ERR_INV_VALUE.
        QCOMPARE(config->sync(true).code(), unsigned(GPG_ERR_INV_VALUE));
        const qint64 took = timer.elapsed();
        qInfo("%d changes, one refused, saved in %lld ms", changes, took);
        // One valid value is sampled to show that the rest of the refused batch was still written.
        QCOMPARE(Vemo::Test::stringValues(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"))),
            QStringList {QStringLiteral("alice@example.org")});
        // clear() drops the refused edit; then every touched entry is reset and saved, so later
        // tests see defaults.
        config->clear();
        for (const QString &flag : flags) {
            if (CryptoConfigEntry *e = config->entry(QStringLiteral("gpg"), flag)) {
                e->resetToDefault();
            }
        }
        for (const auto &[name, value] : strings) {
            if (CryptoConfigEntry *e = config->entry(QStringLiteral("gpg"), name)) {
                e->resetToDefault();
            }
        }
        QCOMPARE(config->sync(true), GpgME::Error());
        // The time check comes after the cleanup, so a slow save still leaves the configuration
        // reset.
        QVERIFY2(took < Vemo::Test::scaledMs(1500), qPrintable(QString::number(took)));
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
        // A URL with a colon in its password is refused, and the whole list with it:
        // setURLValueList returns false, and the entry keeps its old value.
        QVERIFY(!ldap->setURLValueList({QUrl(QStringLiteral("ldap://fine.example")), bad}));
        QCOMPARE(ldap->stringValueList(), before);
        QVERIFY(!ldap->isDirty());
        QVERIFY(capture.contains(QStringLiteral("password contains ':'")));
        // The log gives the reason but never the password itself.
        QVERIFY(!capture.contains(QStringLiteral("pa:ss")));

        CryptoConfigEntry *readOnly = config->entry(QStringLiteral("gpg"), QStringLiteral("default_pubkey_algo"));
        // A read-only entry ignores a set call and logs the refusal.
        readOnly->setStringValue(QStringLiteral("ed25519"));
        QVERIFY(!readOnly->isDirty());
        QVERIFY(capture.contains(QStringLiteral("read-only")));

        CryptoConfigEntry *timeout = config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"));
        // A string that is not a number is refused for an integer entry, while a numeric string is
        // parsed.
        timeout->setStringValue(QStringLiteral("12x"));
        QVERIFY(!timeout->isDirty());
        timeout->setStringValue(QStringLiteral("30"));
        QCOMPARE(timeout->intValue(), 30);
        // clear() drops the pending timeout edit, so nothing is left to save.
        config->clear();
    }
};

QTEST_GUILESS_MAIN(CryptoConfigTest)
#include "tst_qgpgme_cryptoconfig.moc"
