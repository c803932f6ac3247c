// The directory services of the engine configuration as a user edits them, end to end over
// gpgconf in a copy of the fixture home: every server string stored in dirmngr.conf keeps its row
// and its bytes until the user changes that row, whatever its spelling, whatever the other rows
// hold and whether or not the library can read it; no password shows in the rows, their
// accessible names, the URLs the library hands out or its log lines.

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/gpgconfcryptoconfig_p.h>
#include <Vemo/qgpgme/ldapserver.h>
#include <Vemo/qgpgme/protocol.h>

#include "support/configinput.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString ldapServersLabel = QStringLiteral("Use this keyserver to lookup keys");
const QStringList logCategories {QStringLiteral("org.travo.nimbe.libvemo"), QStringLiteral("org.travo.nimbe.vemo_ui")};

// The passwords of the stored strings below, as any text of the library might hold them: the
// Latin-1 one read as UTF-8 (a replacement character) or as Latin-1.
const QStringList passwords {QStringLiteral("S3cret"), QStringLiteral("Pw0rd"), QStringLiteral("fr4nkpw"),
    QString::fromUtf8("p\xef\xbf\xbdss"), QString::fromUtf8("p\xc3\xa4ss")};

// One of every class of stored string.
const QList<QByteArray> everyClass {
    "a.example:389::::", // 0 readable
    "bad one:389::::", // 1 a host QUrl refuses, with more fields
    "b.example:389::::", // 2
    "bad two:389::::", // 3
    "bad host:389:frank:fr4nkpw::", // 4 the same with a password
    "ldap://a.example:389/o=x", // 5 two spellings of one server (dirmngr misreads the first)
    "a.example:389:::o=x:", // 6
    "A.EXAMPLE:389::::", // 7 row 0 in other letter case
    "a.example:389::::", // 8 row 0 once more
    "r.example:389:alice:p\xe4ss::", // 9 Latin-1 bytes: a password,
    "garbage \xe9t\xe9", // 10 a string that is no server,
    "h.example::::o=M\xfcller:", // 11 a base DN
    "ldap:u.example:38x:user:S3cret::", // 12 unreadable, with passwords in each form
    "ldap://dave:S3cret@u.example:38x", // 13
    "ldap://carol:Pw0rd@carol.example:389/o=x", // 14 readable, with passwords
    "u.example:389:cn=reader:S3cret::", // 15
    ":::::ntds", // 16 the Active Directory's
};

QString homePath(const QString &name)
{
    return QDir(qEnvironmentVariable("GNUPGHOME")).filePath(name);
}

// dirmngr.conf holding exactly these servers, written as a hand or an old program writes it.
bool writeServers(const QList<QByteArray> &servers)
{
    QFile file(homePath(QStringLiteral("dirmngr.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    for (const QByteArray &server : servers) {
        file.write("ldapserver " + server + '\n');
    }
    return file.error() == QFile::NoError;
}

// The servers dirmngr.conf holds, byte for byte (gpgconf comments out the lines it replaces).
QList<QByteArray> serversInFile()
{
    QFile file(homePath(QStringLiteral("dirmngr.conf")));
    QList<QByteArray> out;
    if (!file.open(QIODevice::ReadOnly)) {
        return {"<no file>"};
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("ldapserver ")) {
            out.append(line.mid(11));
        }
    }
    return out;
}

// The servers gpgconf lists, byte for byte.
QList<QByteArray> serversListed()
{
    QProcess p;
    p.start(QStringLiteral("gpgconf"), {QStringLiteral("--list-options"), QStringLiteral("dirmngr")});
    if (!p.waitForFinished(Vemo::Test::scaledMs(30000)) || p.exitCode() != 0) {
        return {"<gpgconf failed>"};
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("ldapserver:")) {
            continue;
        }
        const QByteArray field = line.split(':').value(9);
        QList<QByteArray> out;
        for (QByteArray value : field.split(',')) {
            if (value.isEmpty()) {
                continue;
            }
            if (value.startsWith('"')) {
                value.remove(0, 1);
            }
            out.append(QByteArray::fromPercentEncoding(value));
        }
        return out;
    }
    return {"<no ldapserver option>"};
}

// The first text of texts that holds a password; empty when none does.
QString withPassword(const QStringList &texts)
{
    for (const QString &text : texts) {
        for (const QString &password : passwords) {
            if (text.contains(password)) {
                return text;
            }
        }
    }
    return {};
}

QStringList logLines(const Vemo::Test::LogCapture &capture)
{
    QStringList lines;
    for (const Vemo::Test::LogRecord &record : capture.records()) {
        lines.append(record.message);
    }
    return lines;
}

// The rows as the list shows them and as assistive tools read them.
QStringList shownRows(QListView *list)
{
    QStringList texts;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        texts.append(list->model()->index(row, 0).data().toString());
    }
    if (QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list)) {
        for (int i = 0; i < view->childCount(); ++i) {
            texts.append(view->child(i)->text(QAccessible::Name));
        }
    }
    return texts;
}

void clickRow(QListView *list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Types host into the open edit dialog of widget and confirms it.
bool typeHostAndConfirm(Vemo::DirectoryServicesWidget *widget, const QString &host)
{
    auto dialog = widget->findChild<Vemo::EditDirectoryServiceDialog *>();
    if (!dialog || !dialog->isVisible()) {
        return false;
    }
    auto edit = dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit"));
    edit->selectAll();
    QTest::keyClicks(edit, host);
    QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    if (!ok->isEnabled()) {
        return false;
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    return true;
}

enum class Action {
    Nothing,
    Delete,
    Edit,
    Add,
};

} // namespace

Q_DECLARE_METATYPE(Action)

class DirectoryServicesEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("GNUPGHOME"));
        // Sets the engine library up, as an application's first use of the layer does.
        QVERIFY(QGpgME::cryptoConfig());
    }

    void cleanup() { QFile::remove(homePath(QStringLiteral("dirmngr.conf"))); }

    // The stored strings times what a user does in the "Configure Directory Services" dialog,
    // confirmed and saved.
    void userActions_data()
    {
        QTest::addColumn<QList<QByteArray>>("stored");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<QByteArray>>("expected");

        QTest::newRow("every class, confirmed without a change") << everyClass << Action::Nothing << -1 << everyClass;
        for (int row = 0; row < everyClass.size(); ++row) {
            QList<QByteArray> expected = everyClass;
            expected.removeAt(row);
            QTest::addRow("every class, row %d deleted", row) << everyClass << Action::Delete << row << expected;
        }
        const auto edited = [](int row, const QByteArray &written) {
            QList<QByteArray> expected = everyClass;
            expected[row] = written;
            return expected;
        };
        QTest::newRow("every class, host of row 0 changed")
            << everyClass << Action::Edit << 0 << edited(0, "c.example:389::::");
        QTest::newRow("every class, host of the URL spelling changed")
            << everyClass << Action::Edit << 5 << edited(5, "c.example:389:::o=x:");
        QTest::newRow("every class, host of a server with a password changed")
            << everyClass << Action::Edit << 15 << edited(15, "c.example:389:cn=reader:S3cret::");
        QTest::newRow("every class, a server added")
            << everyClass << Action::Add << -1 << everyClass + QList<QByteArray> {"c.example:::::"};

        const QList<QByteArray> spellings {"ldap://a.example:389/o=x", "a.example:389:::o=x:"};
        QTest::newRow("two spellings, the first deleted")
            << spellings << Action::Delete << 0 << QList<QByteArray> {spellings.at(1)};
        QTest::newRow("two spellings, the first changed")
            << spellings << Action::Edit << 0 << QList<QByteArray> {"c.example:389:::o=x:", spellings.at(1)};
        const QList<QByteArray> cases {"A.EXAMPLE:389::::", "a.example:389::::"};
        QTest::newRow("two letter cases, the first deleted")
            << cases << Action::Delete << 0 << QList<QByteArray> {cases.at(1)};
        const QList<QByteArray> badHosts {
            "a.example:389::::", "bad one:389::::", "b.example:389::::", "bad two:389::::"};
        QTest::newRow("bad hosts, the first deleted")
            << badHosts << Action::Delete << 1 << QList<QByteArray> {badHosts.at(0), badHosts.at(2), badHosts.at(3)};
    }

    void userActions()
    {
        QFETCH(QList<QByteArray>, stored);
        QFETCH(Action, action);
        QFETCH(int, row);
        QFETCH(QList<QByteArray>, expected);
        QVERIFY(writeServers(stored));
        QCOMPARE(serversListed(), stored);

        Vemo::Test::LogCapture capture(logCategories);
        QGpgME::GpgConfCryptoConfig config;
        QVERIFY2(!config.loadError(), config.loadError().asString());
        Vemo::CryptoConfigModule module(&config);
        QWidget *button = Vemo::Test::inputLabelled(&module, ldapServersLabel);
        QVERIFY(button);

        QStringList shown;
        bool editable = false;
        bool done = false;
        QVERIFY(Vemo::Test::editDirectoryServices(button, [&](Vemo::DirectoryServicesWidget *widget) {
            auto list = widget->findChild<QListView *>();
            shown = shownRows(list);
            auto editButton = widget->findChild<QPushButton *>(QStringLiteral("editButton"));
            auto deleteButton = widget->findChild<QPushButton *>(QStringLiteral("deleteButton"));
            switch (action) {
            case Action::Nothing:
                done = true;
                break;
            case Action::Delete:
                clickRow(list, row);
                QTest::mouseClick(deleteButton, Qt::LeftButton);
                done = list->model()->rowCount() == stored.size() - 1;
                break;
            case Action::Edit:
                clickRow(list, row);
                editable = editButton->isEnabled();
                QTest::mouseClick(editButton, Qt::LeftButton);
                done = typeHostAndConfirm(widget, QStringLiteral("c.example"));
                break;
            case Action::Add:
                done = Vemo::Test::chooseFromAddMenu(widget, QStringLiteral("LDAP Server"))
                    && typeHostAndConfirm(widget, QStringLiteral("c.example"));
                break;
            }
            shown += shownRows(list);
        }));
        QVERIFY(done);
        QVERIFY(action != Action::Edit || editable);
        QCOMPARE(module.save(), GpgME::Error());

        QCOMPARE(serversInFile(), expected);
        QCOMPARE(serversListed(), expected);
        QVERIFY2(withPassword(shown).isEmpty(), qPrintable(withPassword(shown)));
        QVERIFY2(withPassword(logLines(capture)).isEmpty(), qPrintable(withPassword(logLines(capture))));
    }

    // A stored server opened in its edit dialog, one field changed as a user changes it (or none),
    // confirmed and saved: dirmngr.conf holds the stored string with only that field replaced,
    // the other fields in their stored spelling, the other row as it was.
    void fieldsKeepTheirSpelling_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("expected");

        const struct
        {
            const char *stored;
            const char *change;
            const char *expected;
        } rows[] = {
            {"q.example:0::::", "nothing", "q.example:0::::"},
            {"q.example:0::::", "host", "c.example:0::::"},
            {"q.example:0::::", "base DN", "q.example:0:::o=y:"},
            {"q.example:0::::", "own port", "q.example:389::::"},
            {"q.example", "nothing", "q.example"},
            {"q.example", "port", "q.example:3890"},
            {"q.example", "connection", "q.example:::::starttls"},
            {"xn--bcher-kva.de:389::::", "nothing", "xn--bcher-kva.de:389::::"},
            {"xn--bcher-kva.de:389::::", "port", "xn--bcher-kva.de:3890::::"},
            {"xn--bcher-kva.de:389::::", "flags", "xn--bcher-kva.de:389::::areconly"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "nothing", "LDAP.EXAMPLE:389:cn=u:pw:o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "host", "c.example:389:cn=u:pw:o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "port", "LDAP.EXAMPLE:3890:cn=u:pw:o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "user", "LDAP.EXAMPLE:389:cn=v:pw:o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "password", "LDAP.EXAMPLE:389:cn=u:pw2:o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "anonymous", "LDAP.EXAMPLE:389:::o=x:"},
            {"LDAP.EXAMPLE:389:cn=u:pw:o=x:", "base DN", "LDAP.EXAMPLE:389:cn=u:pw:o=y:"},
            {"ldap:h.example:389:::o=x:plain", "connection", "ldap:h.example:389:::o=x:starttls"},
            {"ldap://A.EXAMPLE:389/o=x", "nothing", "ldap://A.EXAMPLE:389/o=x"},
            {"ldap://A.EXAMPLE:389/o=x", "port", "A.EXAMPLE:3890:::o=x:"},
            {"dc.example:389:u:pw::ntds", "nothing", "dc.example:389:u:pw::ntds"},
            {"dc.example:389:u:pw::ntds", "port", "dc.example:3890:u:pw::ntds"},
            {"dc.example:389:u:pw::ntds", "anonymous", "dc.example:389::::"},
        };
        for (const auto &row : rows) {
            QTest::addRow("%s, %s", row.stored, row.change)
                << QByteArray(row.stored) << row.change << QByteArray(row.expected);
        }
    }

    void fieldsKeepTheirSpelling()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, change);
        QFETCH(QByteArray, expected);
        const QByteArray other = "other.example:389::::";
        QVERIFY(writeServers({stored, other}));
        QCOMPARE(serversListed(), QList<QByteArray>({stored, other}));

        QGpgME::GpgConfCryptoConfig config;
        QVERIFY2(!config.loadError(), config.loadError().asString());
        Vemo::CryptoConfigModule module(&config);
        bool done = false;
        QVERIFY(Vemo::Test::editDirectoryServices(
            Vemo::Test::inputLabelled(&module, ldapServersLabel), [&](Vemo::DirectoryServicesWidget *widget) {
                auto list = widget->findChild<QListView *>();
                clickRow(list, 0);
                QTest::mouseClick(widget->findChild<QPushButton *>(QStringLiteral("editButton")), Qt::LeftButton);
                auto dialog = widget->findChild<Vemo::EditDirectoryServiceDialog *>();
                if (!dialog || !dialog->isVisible()) {
                    return;
                }
                const auto edit
                    = [dialog](const char *name) { return dialog->findChild<QLineEdit *>(QLatin1String(name)); };
                const auto retype = [](QWidget *input, const QString &text) { Vemo::Test::typeInto(input, text); };
                const auto radio = [dialog](const char *group, int id) {
                    dialog->findChild<QButtonGroup *>(QLatin1String(group))->button(id)->click();
                };
                auto useDefault = dialog->findChild<QCheckBox *>(QStringLiteral("useDefaultPortCheckBox"));
                auto port = dialog->findChild<QSpinBox *>(QStringLiteral("portSpinBox"));
                if (change == QLatin1String("host")) {
                    retype(edit("hostEdit"), QStringLiteral("c.example"));
                } else if (change == QLatin1String("own port")) {
                    QVERIFY(useDefault->isChecked());
                    QTest::keyClick(useDefault, Qt::Key_Space);
                } else if (change == QLatin1String("port")) {
                    if (useDefault->isChecked()) {
                        QTest::keyClick(useDefault, Qt::Key_Space);
                    }
                    retype(port, QStringLiteral("3890"));
                } else if (change == QLatin1String("user")) {
                    retype(edit("userEdit"), QStringLiteral("cn=v"));
                } else if (change == QLatin1String("password")) {
                    retype(dialog->findChild<TvPasswordLineEdit *>()->lineEdit(), QStringLiteral("pw2"));
                } else if (change == QLatin1String("anonymous")) {
                    radio("authenticationGroup", int(Vemo::KeyserverAuthentication::Anonymous));
                } else if (change == QLatin1String("base DN")) {
                    retype(edit("baseDnEdit"), QStringLiteral("o=y"));
                } else if (change == QLatin1String("flags")) {
                    retype(edit("additionalFlagsEdit"), QStringLiteral("areconly"));
                } else if (change == QLatin1String("connection")) {
                    radio("connectionGroup", int(Vemo::KeyserverConnection::StartTls));
                }
                QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                if (ok->isEnabled()) {
                    QTest::mouseClick(ok, Qt::LeftButton);
                    done = list->model()->rowCount() == 2;
                }
            }));
        QVERIFY(done);
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(serversInFile(), QList<QByteArray>({expected, other}));
        QCOMPARE(serversListed(), QList<QByteArray>({expected, other}));
    }

    // Strings the library cannot read whole show as stored, password masked, and cannot be
    // edited; the readable ones show their host.
    void rowsAsShown()
    {
        QVERIFY(writeServers(everyClass));
        QGpgME::GpgConfCryptoConfig config;
        Vemo::CryptoConfigModule module(&config);
        QStringList shown;
        QList<bool> editable;
        QVERIFY(Vemo::Test::editDirectoryServices(
            Vemo::Test::inputLabelled(&module, ldapServersLabel),
            [&](Vemo::DirectoryServicesWidget *widget) {
                auto list = widget->findChild<QListView *>();
                auto editButton = widget->findChild<QPushButton *>(QStringLiteral("editButton"));
                for (int row = 0; row < list->model()->rowCount(); ++row) {
                    shown.append(list->model()->index(row, 0).data().toString());
                    clickRow(list, row);
                    editable.append(editButton->isEnabled());
                }
            },
            QDialogButtonBox::Cancel));
        const QString unreadable = QStringLiteral(" (unreadable, cannot be edited)");
        const QStringList expected {QStringLiteral("a.example"), QStringLiteral("bad one:389::::") + unreadable,
            QStringLiteral("b.example"), QStringLiteral("bad two:389::::") + unreadable,
            QStringLiteral("bad host:389:frank:****::") + unreadable, QStringLiteral("a.example"),
            QStringLiteral("a.example"), QStringLiteral("a.example"), QStringLiteral("a.example"),
            QStringLiteral("r.example:389:alice:****::") + unreadable,
            QString::fromUtf8("garbage \xef\xbf\xbdt\xef\xbf\xbd") + unreadable,
            QStringLiteral("h.example:::****:") + unreadable, QStringLiteral("ldap:u.example:38x:****::") + unreadable,
            QStringLiteral("ldap://dave:****@u.example:38x") + unreadable, QStringLiteral("carol.example"),
            QStringLiteral("u.example"), QStringLiteral("Active Directory")};
        QCOMPARE(shown, expected);
        for (int row = 0; row < shown.size(); ++row) {
            QCOMPARE(editable.at(row), !shown.at(row).endsWith(unreadable) && row != 16);
        }
        // Cancelled: nothing to save, the file as it was.
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(serversInFile(), everyClass);
    }

    // Callers of the URL list: the list reversed is stored reversed, byte for byte; one URL
    // changed rewrites only that string; the URLs show no password.
    void urlListThroughTheApi()
    {
        QVERIFY(writeServers(everyClass));
        Vemo::Test::LogCapture capture(logCategories);
        QGpgME::GpgConfCryptoConfig config;
        QGpgME::CryptoConfigEntry *entry = config.entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        QVERIFY(entry);
        QList<QUrl> urls = entry->urlValueList();
        QCOMPARE(urls.size(), everyClass.size());
        QStringList texts;
        for (const QUrl &url : std::as_const(urls)) {
            texts.append(url.toDisplayString(QUrl::RemovePassword));
            if (QGpgME::isUnreadableLdapServerUrl(url)) {
                texts.append(url.toString());
            }
        }
        QVERIFY2(withPassword(texts).isEmpty(), qPrintable(withPassword(texts)));

        std::reverse(urls.begin(), urls.end());
        QVERIFY(entry->setURLValueList(urls));
        QVERIFY(!config.sync(true));
        const QList<QByteArray> reversed(everyClass.crbegin(), everyClass.crend());
        QCOMPARE(serversInFile(), reversed);
        QCOMPARE(serversListed(), reversed);

        // The URL spelling of a.example (now second to last but ten) gets another host.
        urls = entry->urlValueList();
        const qsizetype urlForm = reversed.indexOf("ldap://a.example:389/o=x");
        urls[urlForm].setHost(QStringLiteral("c.example"));
        QVERIFY(entry->setURLValueList(urls));
        QVERIFY(!config.sync(true));
        QList<QByteArray> expected = reversed;
        expected[urlForm] = "c.example:389:::o=x:";
        QCOMPARE(serversInFile(), expected);
        QVERIFY2(withPassword(logLines(capture)).isEmpty(), qPrintable(withPassword(logLines(capture))));
    }

    // A string value of another option in an old encoding is written back as it was when the
    // caller hands the list back unchanged, and only the changed value is new.
    void latin1StringsThroughTheApi()
    {
        QFile file(homePath(QStringLiteral("gpg.conf")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray gpgConf = file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::Append));
        file.write("group M\xfcller = 0123456789ABCDEF\n");
        file.close();
        {
            QGpgME::GpgConfCryptoConfig config;
            QGpgME::CryptoConfigEntry *groups = config.entry(QStringLiteral("gpg"), QStringLiteral("group"));
            QVERIFY(groups);
            QStringList values = groups->stringValueList();
            QVERIFY(values.size() >= 2);
            values.removeFirst();
            groups->setStringValueList(values);
            QVERIFY(!config.sync(true));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        file.close();
        QVERIFY2(written.contains("\ngroup M\xfcller = 0123456789ABCDEF\n"), written.constData());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(gpgConf);
    }
};

QTEST_MAIN(DirectoryServicesEngineTest)
#include "tst_directoryservices_engine.moc"
