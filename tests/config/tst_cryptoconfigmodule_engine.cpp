// Vemo::CryptoConfigModule end to end over gpgconf in a copy of the fixture home: the pages the
// engine offers, edits saved and read back with the engine's own gpgconf, cancel leaving the
// files as they were, and restored defaults that the engine accepts.

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include "support/configinput.h"
#include "support/gpgconflisting.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

using Vemo::CryptoConfigModule;
using Vemo::Test::gpgconfLine;
using Vemo::Test::valueField;

namespace {

using Vemo::Test::inputLabelled;
using Vemo::Test::typeInto;

QByteArray contentsOf(const QString &name)
{
    QFile file(QDir(qEnvironmentVariable("GNUPGHOME")).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

const QString defaultKeyLabel = QStringLiteral("Use NAME as default secret key");
const QString ldapTimeoutLabel = QStringLiteral("Set LDAP timeout to N seconds");

} // namespace

class CryptoConfigModuleEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("GNUPGHOME"));
        QVERIFY(QGpgME::cryptoConfig());
    }

    // The components with options, in the fixed order; the options this engine takes from
    // elsewhere have no row.
    void pages()
    {
        CryptoConfigModule module(QGpgME::cryptoConfig());
        QVERIFY(!module.hasError());
        QStringList titles;
        for (int i = 0; i < module.count(); ++i) {
            titles.append(module.tabText(i));
        }
        QCOMPARE(titles.mid(0, 4),
            (QStringList {QStringLiteral("OpenPGP"), QStringLiteral("S/MIME"), QStringLiteral("Private Keys"),
                QStringLiteral("Network")}));
        QCOMPARE(qobject_cast<QScrollArea *>(module.widget(0))->widget()->objectName(), QStringLiteral("gpg"));
        QVERIFY(inputLabelled(&module, defaultKeyLabel));
        QVERIFY(inputLabelled(&module, ldapTimeoutLabel));
        QVERIFY(!inputLabelled(&module, QStringLiteral("\"keyserver\""))); // gpg's and gpgsm's
    }

    // An option of gpg and one of dirmngr, edited and saved, are what gpgconf reports afterwards.
    void saveReachesTheEngine()
    {
        CryptoConfigModule module(QGpgME::cryptoConfig());
        typeInto(inputLabelled(&module, defaultKeyLabel), QStringLiteral("alice@example.org"));
        typeInto(inputLabelled(&module, ldapTimeoutLabel), QStringLiteral("42"));
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"))),
            QStringLiteral("\"alice@example.org"));
        QCOMPARE(
            valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), QStringLiteral("42"));
        QVERIFY(contentsOf(QStringLiteral("dirmngr.conf")).contains("ldaptimeout 42"));
    }

    // Edits that are cancelled never reach the files.
    void cancelLeavesTheFilesUntouched()
    {
        const QByteArray gpgConf = contentsOf(QStringLiteral("gpg.conf"));
        const QByteArray dirmngrConf = contentsOf(QStringLiteral("dirmngr.conf"));
        {
            CryptoConfigModule module(QGpgME::cryptoConfig());
            typeInto(inputLabelled(&module, defaultKeyLabel), QStringLiteral("bob@example.net"));
            typeInto(inputLabelled(&module, ldapTimeoutLabel), QStringLiteral("7"));
            module.cancel();
        }
        QCOMPARE(contentsOf(QStringLiteral("gpg.conf")), gpgConf);
        QCOMPARE(contentsOf(QStringLiteral("dirmngr.conf")), dirmngrConf);
        QCOMPARE(
            valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), QStringLiteral("42"));
        QCOMPARE(
            QGpgME::cryptoConfig()->entry(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))->uintValue(), 42u);
    }

    // Restored defaults are written as unset options, which the engine accepts: gpg keeps
    // working and reports no value for what was set before.
    void defaultsAreWrittenAsResets()
    {
        {
            CryptoConfigModule module(QGpgME::cryptoConfig());
            typeInto(inputLabelled(&module, QStringLiteral("\"completes-needed\"")), QStringLiteral("2"));
            QCOMPARE(module.save(), GpgME::Error());
            QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("completes-needed"))),
                QStringLiteral("2"));
        }
        CryptoConfigModule module(QGpgME::cryptoConfig());
        module.defaults();
        QCOMPARE(module.save(), GpgME::Error());
        for (const char *option : {"completes-needed", "default-key"}) {
            const QString line = gpgconfLine(QStringLiteral("gpg"), QLatin1String(option));
            QVERIFY2(!line.isEmpty() && line != QStringLiteral("<gpgconf failed>"), option);
            QCOMPARE(valueField(line), QString());
        }
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), QString());
        QVERIFY(!contentsOf(QStringLiteral("gpg.conf")).contains("completes-needed"));
    }
};

QTEST_MAIN(CryptoConfigModuleEngineTest)
#include "tst_cryptoconfigmodule_engine.moc"
