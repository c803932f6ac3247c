// Vemo::CryptoConfigModule end to end over gpgconf in a copy of the fixture home: the pages the
// engine offers, edits saved and read back with the engine's own gpgconf, cancel leaving the
// files as they were, restored defaults that the engine accepts, and the LDAP server list, whose
// servers all survive a save, or the save fails.

#include <Vemo/config/cryptoconfigentrygui.h>
#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include "support/configinput.h"
#include "support/gpgconflisting.h"
#include "support/logcapture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gpg-error.h>

#include <sys/stat.h>

#include <algorithm>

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

// The contents of a file of the home and the file itself (gpgconf writes a new file for each
// change), so that a save that writes nothing can be told from one that writes the same.
struct FileState
{
    QByteArray contents;
    ino_t inode = 0;
    bool operator==(const FileState &) const = default;
};

FileState fileState(const QString &name)
{
    struct stat st = {};
    const QByteArray path = QFile::encodeName(QDir(qEnvironmentVariable("GNUPGHOME")).filePath(name));
    return {contentsOf(name), ::stat(path.constData(), &st) == 0 ? st.st_ino : 0};
}

const QString defaultKeyLabel = QStringLiteral("Use NAME as default secret key");
const QString defaultKeyPath = QStringLiteral("gpg/Configuration/default-key");
const QString ldapTimeoutLabel = QStringLiteral("Set LDAP timeout to N seconds");
const QString ldapServersLabel = QStringLiteral("Use this keyserver to lookup keys");

// dirmngr's LDAP servers as gpgconf lists them.
QStringList storedServers()
{
    return Vemo::Test::stringValues(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")));
}

// Stores servers as they are, through gpgconf.
bool storeServers(const QStringList &servers)
{
    QGpgME::CryptoConfig *config = QGpgME::cryptoConfig();
    config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"))->setStringValueList(servers);
    return !config->sync(true) && storedServers() == servers;
}

QStringList hostsOf(const Vemo::DirectoryServicesWidget *widget)
{
    QStringList hosts;
    for (const Vemo::KeyserverConfig &server : widget->keyservers()) {
        hosts.append(server.host());
    }
    return hosts;
}

Vemo::CryptoConfigEntryGUI *editorOf(const CryptoConfigModule &module, const QString &path)
{
    for (Vemo::CryptoConfigEntryGUI *editor : module.findChildren<Vemo::CryptoConfigEntryGUI *>()) {
        if (editor->entry()->path() == path) {
            return editor;
        }
    }
    return nullptr;
}

const QString ldapServerPath = QStringLiteral("dirmngr/LDAP/ldapserver");

// Replaces the text of input as a user would: typed, or pasted when it holds characters the
// test's key clicks do not type (a line break, a vertical tab, letters beyond ASCII).
void enterText(QLineEdit *input, const QString &text)
{
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80 && c.isPrint(); })) {
        typeInto(input, text);
        return;
    }
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
}

// Stores gpg's default-key through the library unless gpgconf lists it already, and answers
// whether gpgconf lists it so.
bool storeDefaultKey(const QString &value, const QString &listed)
{
    const auto isListed = [&listed] {
        return valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"))) == u'"' + listed;
    };
    if (isListed()) {
        return true;
    }
    QGpgME::CryptoConfig *config = QGpgME::cryptoConfig();
    config->entry(QStringLiteral("gpg"), QStringLiteral("default-key"))->setStringValue(value);
    return !config->sync(true) && isListed();
}

// Stored by hand or by another program: a server, a URL with an IPv6 address (which dirmngr does
// not read, but which is not this program's to drop) and a string that is no server.
const QStringList storedByHand {QStringLiteral("ldap.example.org:389::::"), QStringLiteral("ldap://[::1]:389/o=x"),
    QStringLiteral("ldap.example.net:38x::::")};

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

        // gpg's key groups have no editor; that is worth a warning once, not each time the
        // settings open.
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.vemo_ui")});
        CryptoConfigModule again(QGpgME::cryptoConfig());
        QVERIFY(capture.contains(QStringLiteral("No widget implemented for list of type 1")));
        for (const Vemo::Test::LogRecord &record : capture.records()) {
            QVERIFY2(record.type != QtWarningMsg, qPrintable(record.message));
        }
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

    // The Active Directory entry that the list offers is added in dirmngr's form, and every
    // server stored before is written back as it was, also those this program cannot read.
    void directoryServicesKeepEveryServer()
    {
        QVERIFY(storeServers(storedByHand));
        CryptoConfigModule module(QGpgME::cryptoConfig());
        QWidget *button = inputLabelled(&module, ldapServersLabel);
        QVERIFY(button);
        QStringList shown;
        QVERIFY(Vemo::Test::editDirectoryServices(button, [&](Vemo::DirectoryServicesWidget *widget) {
            shown = hostsOf(widget);
            QVERIFY(Vemo::Test::chooseFromAddMenu(widget, QStringLiteral("Active Directory")));
        }));
        QCOMPARE(shown, (QStringList {QStringLiteral("ldap.example.org"), QStringLiteral("::1"), QString()}));
        QVERIFY(editorOf(module, ldapServerPath)->isChanged());

        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(storedServers(), storedByHand + QStringList {QStringLiteral(":::::ntds")});
        QVERIFY(!editorOf(module, ldapServerPath)->isChanged());
    }

    // A server that dirmngr cannot be given (an IPv6 address; the edit dialog refuses to make
    // one, but an application may put it into the list) fails the save with a warning naming the
    // option; the list stays as it was stored and its editor stays marked, while the other edits
    // are written.
    void directoryServiceTheEngineCannotTake()
    {
        QVERIFY(storeServers(storedByHand));
        CryptoConfigModule module(QGpgME::cryptoConfig());
        QVERIFY(Vemo::Test::editDirectoryServices(
            inputLabelled(&module, ldapServersLabel), [](Vemo::DirectoryServicesWidget *widget) {
                std::vector<Vemo::KeyserverConfig> servers = widget->keyservers();
                servers.emplace_back().setHost(QStringLiteral("fe80::1"));
                widget->setKeyservers(servers);
            }));
        typeInto(inputLabelled(&module, ldapTimeoutLabel), QStringLiteral("33"));

        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.vemo_ui")});
        QCOMPARE(module.save().code(), GPG_ERR_INV_VALUE);
        QVERIFY(capture.contains(QStringLiteral("CryptoConfigModule::save: the configuration did not take the "
                                                "value of \"%1\"")
                .arg(ldapServerPath)));
        QVERIFY(capture.contains(QStringLiteral("server 4 (ldap://[fe80::1])")));
        QCOMPARE(storedServers(), storedByHand);
        QCOMPARE(
            valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), QStringLiteral("33"));
        QVERIFY(editorOf(module, ldapServerPath)->isChanged());
        QVERIFY(inputLabelled(&module, ldapServersLabel)->toolTip().contains(QStringLiteral("not stored")));
        QVERIFY(!editorOf(module, QStringLiteral("dirmngr/LDAP/ldaptimeout"))->isChanged());

        // Saving again tries again and fails again.
        QCOMPARE(module.save().code(), GPG_ERR_INV_VALUE);
        QCOMPARE(storedServers(), storedByHand);
    }

    // Strings the library cannot read show as stored, marked; deleting the row of one of them
    // removes exactly that string, and the others keep their order.
    void directoryServiceUnreadableDeleted()
    {
        const QStringList stored {QStringLiteral("a.example:389::::"), QStringLiteral("garbage one"),
            QStringLiteral("b.example:389::::"), QStringLiteral("h.example:38x::::")};
        QVERIFY(storeServers(stored));
        CryptoConfigModule module(QGpgME::cryptoConfig());
        QStringList shown;
        bool editable = true;
        QVERIFY(Vemo::Test::editDirectoryServices(
            inputLabelled(&module, ldapServersLabel), [&](Vemo::DirectoryServicesWidget *widget) {
                auto list = widget->findChild<QListView *>();
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    shown.append(list->model()->index(row, 0).data().toString());
                }
                const QModelIndex garbage = list->model()->index(1, 0);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(garbage).center());
                auto remove = widget->findChild<QPushButton *>(QStringLiteral("deleteButton"));
                editable = widget->findChild<QPushButton *>(QStringLiteral("editButton"))->isEnabled();
                QTest::mouseClick(remove, Qt::LeftButton);
            }));
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(storedServers(),
            (QStringList {QStringLiteral("a.example:389::::"), QStringLiteral("b.example:389::::"),
                QStringLiteral("h.example:38x::::")}));
        QVERIFY(!editable);
        QCOMPARE(shown,
            (QStringList {QStringLiteral("a.example"), QStringLiteral("garbage one (unreadable, cannot be edited)"),
                QStringLiteral("b.example"), QStringLiteral("h.example:38x:::: (unreadable, cannot be edited)")}));
    }

    // gpgconf lists a string without the blanks around it and without surrounding double quotes:
    // the value is taken, the editor shows it so, and saves without an edit write nothing.
    void stringAsTheEngineTookIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a blank after it")
            << QStringLiteral("alice@example.org ") << QStringLiteral("alice@example.org");
        QTest::newRow("in double quotes") << QStringLiteral("\"quoted\"") << QStringLiteral("quoted");
        QTest::newRow("blanks around quotes that hold blanks")
            << QStringLiteral("  \" bob@example.net \"  ") << QStringLiteral(" bob@example.net ");
        QTest::newRow("a vertical tab after it")
            << QStringLiteral("carol@example.org\v") << QStringLiteral("carol@example.org");
        QTest::newRow("a form feed before it")
            << QStringLiteral("\fcarol@example.org") << QStringLiteral("carol@example.org");
        QTest::newRow("a carriage return after it")
            << QStringLiteral("dave@example.org\r") << QStringLiteral("dave@example.org");
        QTest::newRow("a tab inside") << QStringLiteral("erin\t@example.org") << QStringLiteral("erin\t@example.org");
        QTest::newRow("gpgconf's separators and escape character")
            << QStringLiteral("a:b,c%d 100%") << QStringLiteral("a:b,c%d 100%");
        QTest::newRow("letters beyond ASCII")
            << QStringLiteral("jürgen@exämple.org") << QStringLiteral("jürgen@exämple.org");
    }

    void stringAsTheEngineTookIt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        CryptoConfigModule module(QGpgME::cryptoConfig());
        auto input = qobject_cast<QLineEdit *>(inputLabelled(&module, defaultKeyLabel));
        QVERIFY(input);
        enterText(input, typed);
        QCOMPARE(input->text(), typed);

        QCOMPARE(module.save(), GpgME::Error());
        const QString line = gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"));
        QVERIFY2(valueField(line).startsWith(u'"'), qPrintable(line));
        QCOMPARE(Vemo::Test::stringValues(line), QStringList {stored});
        QCOMPARE(input->text(), stored);
        QVERIFY(!editorOf(module, defaultKeyPath)->isChanged());

        const FileState written = fileState(QStringLiteral("gpg.conf"));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(module.save(), GpgME::Error());
            QCOMPARE(fileState(QStringLiteral("gpg.conf")), written);
        }
        QCOMPARE(input->text(), stored);
    }

    // Texts that gpgconf would store as no value, since it trims every blank at both ends and
    // unquotes, are refused before anything is written: gpg.conf keeps its bytes and gpgconf its
    // listing (an option without its argument would make gpg complain on every run). The editor
    // keeps the text, stays marked and says why, however often the user saves.
    void valueTheEngineWouldStoreAsNone_data()
    {
        QTest::addColumn<QString>("entered");
        // Another edit saved with it, on another component; empty for none.
        QTest::addColumn<QString>("ldapTimeout");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("21");
        QTest::newRow("a tab between blanks") << QStringLiteral(" \t ") << QString();
        QTest::newRow("an empty quoted value") << QStringLiteral("\"\"") << QString();
        QTest::newRow("a lone double quote") << QStringLiteral("\"") << QString();
        QTest::newRow("blanks around empty quotes") << QStringLiteral("  \"\" ") << QString();
        QTest::newRow("a vertical tab and a form feed") << QStringLiteral("\v\f") << QString();
        QTest::newRow("a carriage return") << QStringLiteral("\r") << QString();
    }

    void valueTheEngineWouldStoreAsNone()
    {
        QFETCH(QString, entered);
        QFETCH(QString, ldapTimeout);
        QVERIFY(storeDefaultKey(QStringLiteral("before@example.org"), QStringLiteral("before@example.org")));
        const QString listed = gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"));
        const FileState before = fileState(QStringLiteral("gpg.conf"));

        CryptoConfigModule module(QGpgME::cryptoConfig());
        auto input = qobject_cast<QLineEdit *>(inputLabelled(&module, defaultKeyLabel));
        QVERIFY(input);
        QCOMPARE(input->text(), QStringLiteral("before@example.org"));
        if (!ldapTimeout.isEmpty()) {
            typeInto(inputLabelled(&module, ldapTimeoutLabel), ldapTimeout);
        }
        enterText(input, entered);
        QCOMPARE(input->text(), entered);
        QVERIFY(input->toolTip().isEmpty());

        for (int i = 0; i < 2; ++i) {
            QCOMPARE(module.save().code(), GPG_ERR_INV_VALUE);
            QCOMPARE(fileState(QStringLiteral("gpg.conf")), before);
            QCOMPARE(input->text(), entered);
            QVERIFY(editorOf(module, defaultKeyPath)->isChanged());
            QVERIFY2(input->toolTip().contains(QStringLiteral("not stored")), qPrintable(input->toolTip()));
            QCOMPARE(input->actions().size(), 1);
        }
        QCOMPARE(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key")), listed);
        if (!ldapTimeout.isEmpty()) {
            // The other edit of the same save went through.
            QCOMPARE(valueField(gpgconfLine(QStringLiteral("dirmngr"), QStringLiteral("ldaptimeout"))), ldapTimeout);
            QVERIFY(!editorOf(module, QStringLiteral("dirmngr/LDAP/ldaptimeout"))->isChanged());
        }

        // An edit takes the mark away.
        typeInto(input, QStringLiteral("next@example.org"));
        QVERIFY(input->toolTip().isEmpty());
        QVERIFY(input->actions().isEmpty());
        module.cancel();
    }

    // An emptied field removes the option from the file.
    void emptiedValueRemovesTheOption()
    {
        QVERIFY(storeDefaultKey(QStringLiteral("before@example.org"), QStringLiteral("before@example.org")));
        CryptoConfigModule module(QGpgME::cryptoConfig());
        typeInto(inputLabelled(&module, defaultKeyLabel), QString());
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"))), QString());
        QVERIFY(!contentsOf(QStringLiteral("gpg.conf")).contains("default-key"));
    }

    // An editor whose text is the stored value again (a character typed and erased) holds no
    // change: saving writes nothing, so a value stored with blanks inside quotes keeps them.
    void touchedValueIsNoChange_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("listed");
        QTest::newRow("blanks inside quotes") << QStringLiteral("\" spaced \"") << QStringLiteral(" spaced ");
        QTest::newRow("a plain value") << QStringLiteral("frank@example.org") << QStringLiteral("frank@example.org");
    }

    void touchedValueIsNoChange()
    {
        QFETCH(QString, stored);
        QFETCH(QString, listed);
        QVERIFY(storeDefaultKey(stored, listed));
        const QByteArray line = "default-key " + stored.toUtf8() + '\n';
        QVERIFY2(contentsOf(QStringLiteral("gpg.conf")).contains(line), contentsOf(QStringLiteral("gpg.conf")));
        const FileState before = fileState(QStringLiteral("gpg.conf"));

        CryptoConfigModule module(QGpgME::cryptoConfig());
        auto input = qobject_cast<QLineEdit *>(inputLabelled(&module, defaultKeyLabel));
        QVERIFY(input);
        QCOMPARE(input->text(), listed);
        input->setFocus();
        QTest::keyClick(input, Qt::Key_End);
        QTest::keyClick(input, Qt::Key_X);
        QTest::keyClick(input, Qt::Key_Backspace);
        QCOMPARE(input->text(), listed);
        QVERIFY(editorOf(module, defaultKeyPath)->isChanged());

        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(fileState(QStringLiteral("gpg.conf")), before);
        QCOMPARE(valueField(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"))), u'"' + listed);
        QCOMPARE(input->text(), listed);
        QVERIFY(!editorOf(module, defaultKeyPath)->isChanged());
    }

    // A line break pasted into the value is refused by the engine: the save fails, the file and
    // the listed value stay, and the editor keeps the pasted text as an unsaved change.
    void stringTheEngineRefuses()
    {
        const QString listed = gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key"));
        const FileState before = fileState(QStringLiteral("gpg.conf"));
        CryptoConfigModule module(QGpgME::cryptoConfig());
        auto input = qobject_cast<QLineEdit *>(inputLabelled(&module, defaultKeyLabel));
        QVERIFY(input);
        const QString pasted = QStringLiteral("carol@example.org\nencrypt-to carol@example.org");
        enterText(input, pasted);
        QCOMPARE(input->text(), pasted);

        QCOMPARE(module.save().code(), GPG_ERR_INV_VALUE);
        QCOMPARE(gpgconfLine(QStringLiteral("gpg"), QStringLiteral("default-key")), listed);
        QCOMPARE(fileState(QStringLiteral("gpg.conf")), before);
        QCOMPARE(input->text(), pasted);
        QVERIFY(editorOf(module, defaultKeyPath)->isChanged());
    }
};

QTEST_MAIN(CryptoConfigModuleEngineTest)
#include "tst_cryptoconfigmodule_engine.moc"
