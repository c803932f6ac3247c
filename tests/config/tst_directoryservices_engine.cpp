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
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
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

// The text after the option name of each line of dirmngr.conf that gpgconf reads as an LDAP
// server, byte for byte (a CR before the line's end included).
QList<QByteArray> serverTextsInFile()
{
    QFile file(homePath(QStringLiteral("dirmngr.conf")));
    QList<QByteArray> out;
    if (!file.open(QIODevice::ReadOnly)) {
        return {"<no file>"};
    }
    for (QByteArray line : file.readAll().split('\n')) {
        while (line.startsWith(' ') || line.startsWith('\t')) {
            line.remove(0, 1);
        }
        if (!line.startsWith("ldapserver") || line.size() == 10 || (line.at(10) != ' ' && line.at(10) != '\t')) {
            continue;
        }
        QByteArray text = line.mid(10);
        while (text.startsWith(' ') || text.startsWith('\t')) {
            text.remove(0, 1);
        }
        out.append(text);
    }
    return out;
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

// Does action on row in the open list as a user does, and collects the rows as shown before and
// after; answers whether it was done.
bool act(Vemo::DirectoryServicesWidget *widget, Action action, int row, QStringList *shown, bool *editable)
{
    auto list = widget->findChild<QListView *>();
    const int count = list->model()->rowCount();
    *shown = shownRows(list);
    auto editButton = widget->findChild<QPushButton *>(QStringLiteral("editButton"));
    auto deleteButton = widget->findChild<QPushButton *>(QStringLiteral("deleteButton"));
    bool done = false;
    switch (action) {
    case Action::Nothing:
        done = true;
        break;
    case Action::Delete:
        clickRow(list, row);
        QTest::mouseClick(deleteButton, Qt::LeftButton);
        done = list->model()->rowCount() == count - 1;
        break;
    case Action::Edit:
        clickRow(list, row);
        *editable = editButton->isEnabled();
        QTest::mouseClick(editButton, Qt::LeftButton);
        done = typeHostAndConfirm(widget, QStringLiteral("c.example"));
        break;
    case Action::Add:
        done = Vemo::Test::chooseFromAddMenu(widget, QStringLiteral("LDAP Server"))
            && typeHostAndConfirm(widget, QStringLiteral("c.example"));
        break;
    }
    *shown += shownRows(list);
    return done;
}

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

        // Lines written by hand in gpgconf's syntax, which gpgconf lists trimmed and unquoted:
        // each is written back in its very bytes, and gpgconf lists it as before.
        const QList<QByteArray> handWritten {
            "\"\"", // 0 an empty value
            "\" b.example:389:::: \"", // 1 blanks at both ends, quoted
            "\"\"x.example:389::::", // 2 a leading '"' of the value
            "a.example:389::::", // 3
            "\"\"\"", // 4 a lone '"'
            "\" b.example:389:::: \"", // 5 row 1 once more
            "\"\td\xe9.example:389:::: \"", // 6 a tab, Latin-1 bytes and a blank
            "\" ldap://a.example:389/o=x", // 7 a leading blank
            "\"q.example:389::::\"", // 8 quotes it needs not
            "t.example:389::::  ", // 9 blanks after it, unquoted
            "\"u.example:389::::", // 10 a quote that is not closed
        };
        QTest::newRow("hand-written lines, confirmed without a change")
            << handWritten << Action::Nothing << -1 << handWritten;
        for (int row = 0; row < handWritten.size(); ++row) {
            QList<QByteArray> expected = handWritten;
            expected.removeAt(row);
            QTest::addRow("hand-written lines, row %d deleted", row)
                << handWritten << Action::Delete << row << expected;
        }
        QTest::newRow("hand-written lines, a server added")
            << handWritten << Action::Add << -1 << handWritten + QList<QByteArray> {"c.example:::::"};
        QList<QByteArray> editedHandWritten = handWritten;
        editedHandWritten[3] = "c.example:389::::";
        QTest::newRow("hand-written lines, row 3 changed") << handWritten << Action::Edit << 3 << editedHandWritten;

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
        // What gpgconf lists for each stored line, and so must list after the save.
        QList<QByteArray> listed = serversListed();
        QCOMPARE(listed.size(), stored.size());
        switch (action) {
        case Action::Nothing:
            break;
        case Action::Delete:
            listed.removeAt(row);
            break;
        case Action::Edit:
            listed[row] = expected.at(row);
            break;
        case Action::Add:
            listed.append(expected.back());
            break;
        }

        Vemo::Test::LogCapture capture(logCategories);
        QGpgME::GpgConfCryptoConfig config;
        QVERIFY2(!config.loadError(), config.loadError().asString());
        Vemo::CryptoConfigModule module(&config);
        QWidget *button = Vemo::Test::inputLabelled(&module, ldapServersLabel);
        QVERIFY(button);

        QStringList shown;
        bool editable = false;
        bool done = false;
        QVERIFY(Vemo::Test::editDirectoryServices(button,
            [&](Vemo::DirectoryServicesWidget *widget) { done = act(widget, action, row, &shown, &editable); }));
        QVERIFY(done);
        QVERIFY(action != Action::Edit || editable);
        QCOMPARE(module.save(), GpgME::Error());

        QCOMPARE(serversInFile(), expected);
        QCOMPARE(serversListed(), listed);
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
            QStringLiteral("a.example"), QStringLiteral("A.EXAMPLE"), QStringLiteral("a.example"),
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

    // Hand-written lines as gpgconf hands them out (a quote kept, another scheme): no row, nor
    // its accessible name, shows the password they hold.
    void handWrittenRowsShowNoPassword_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("quoted colon form") << QByteArray("\"\"h.example:389:u:S3cret::");
        QTest::newRow("quoted URL form") << QByteArray("\"\"ldap://admin:S3cret@h.example/dc=x");
        QTest::newRow("quoted URL form after a blank") << QByteArray("\" \"ldap://admin:S3cret@h.example/dc=x\"");
        QTest::newRow("ldapi URL") << QByteArray("ldapi://admin:S3cret@h.example");
    }

    void handWrittenRowsShowNoPassword()
    {
        QFETCH(QByteArray, line);
        QVERIFY(writeServers({line, "other.example:389::::"}));
        QGpgME::GpgConfCryptoConfig config;
        Vemo::CryptoConfigModule module(&config);
        QStringList shown;
        QVERIFY(Vemo::Test::editDirectoryServices(
            Vemo::Test::inputLabelled(&module, ldapServersLabel),
            [&](Vemo::DirectoryServicesWidget *widget) { shown = shownRows(widget->findChild<QListView *>()); },
            QDialogButtonBox::Cancel));
        QCOMPARE(shown.size(), 4);
        QVERIFY2(withPassword(shown).isEmpty(),
            qPrintable(QStringLiteral("listed as \"%1\", shown as \"%2\"")
                    .arg(QString::fromUtf8(serversListed().value(0)), withPassword(shown))));
    }

    // A hand-written line opened in its edit dialog, one field changed (or none), confirmed and
    // saved: gpgconf lists the stored value with only that field replaced; a field the user typed
    // is written as typed.
    void handWrittenLinesEdited_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("listed");
        QTest::newRow("quoted, blank-edged, port")
            << QByteArray("\" b.example:389:u:pw:: \"") << "port" << "3890" << QByteArray(" b.example:3890:u:pw:: ");
        QTest::newRow("quoted, blank-edged, nothing")
            << QByteArray("\" b.example:389:u:pw:: \"") << "" << "" << QByteArray(" b.example:389:u:pw:: ");
        QTest::newRow("Unicode host, port") << QByteArray("b\xc3\xbc"
                                                          "cher.de:389::::")
                                            << "port" << "3890"
                                            << QByteArray("b\xc3\xbc"
                                                          "cher.de:3890::::");
        QTest::newRow("port 65535, base DN")
            << QByteArray("q.example:65535::::") << "base DN" << "o=y" << QByteArray("q.example:65535:::o=y:");
        QTest::newRow("port 0389, base DN")
            << QByteArray("q.example:0389::::") << "base DN" << "o=y" << QByteArray("q.example:0389:::o=y:");
        QTest::newRow("port 0 with ldaptls, nothing")
            << QByteArray("q.example:0::::ldaptls") << "" << "" << QByteArray("q.example:0::::ldaptls");
        QTest::newRow("URL form with a password, port") << QByteArray("LDAP://u:pw@h.example:389/o=x") << "port"
                                                        << "3890" << QByteArray("h.example:3890:u:pw:o=x:");
        QTest::newRow("punycode host typed") << QByteArray("q.example:389::::") << "host" << "xn--bcher-kva.de"
                                             << QByteArray("xn--bcher-kva.de:389::::");
        QTest::newRow("upper-case host typed")
            << QByteArray("q.example:389::::") << "host" << "C.EXAMPLE" << QByteArray("C.EXAMPLE:389::::");
        QTest::newRow("punycode host, base DN") << QByteArray("xn--bcher-kva.de:389::::") << "base DN" << "o=y"
                                                << QByteArray("xn--bcher-kva.de:389:::o=y:");
    }

    void handWrittenLinesEdited()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, change);
        QFETCH(QString, value);
        QFETCH(QByteArray, listed);
        const QByteArray other = "other.example:389::::";
        QVERIFY(writeServers({line, other}));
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
                if (change == QLatin1String("host")) {
                    Vemo::Test::typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("hostEdit")), value);
                } else if (change == QLatin1String("port")) {
                    auto useDefault = dialog->findChild<QCheckBox *>(QStringLiteral("useDefaultPortCheckBox"));
                    if (useDefault->isChecked()) {
                        QTest::keyClick(useDefault, Qt::Key_Space);
                    }
                    Vemo::Test::typeInto(dialog->findChild<QSpinBox *>(QStringLiteral("portSpinBox")), value);
                } else if (change == QLatin1String("base DN")) {
                    Vemo::Test::typeInto(dialog->findChild<QLineEdit *>(QStringLiteral("baseDnEdit")), value);
                }
                QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
                if (ok->isEnabled()) {
                    QTest::mouseClick(ok, Qt::LeftButton);
                    done = list->model()->rowCount() == 2;
                }
            }));
        QVERIFY(done);
        QCOMPARE(module.save(), GpgME::Error());
        QCOMPARE(serversListed(), QList<QByteArray>({listed, other}));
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

    // String values of another option (gpg's key groups) in an old encoding: each value a caller
    // hands back unchanged is written back in its own bytes, also beside another whose bytes
    // read as the same UTF-8 text; only the value the caller removed is gone.
    void latin1StringsThroughTheApi_data()
    {
        QTest::addColumn<QList<QByteArray>>("added");
        // The index of the value removed, among all values.
        QTest::addColumn<int>("removed");
        QTest::newRow("a Latin-1 value, another removed") << QList<QByteArray> {"M\xfcller = 0123456789ABCDEF"} << 0;
        const QList<QByteArray> twins {"M\xfcller = 0123456789ABCDEF", "M\xf6ller = 0123456789ABCDEF"};
        QTest::newRow("two values that read the same, the first removed") << twins << 3;
        QTest::newRow("two values that read the same, the second removed") << twins << 4;
        QTest::newRow("a value in UTF-8 and its Latin-1 twin, the first removed")
            << QList<QByteArray> {"G\xc3\xa4ste = 0123456789ABCDEF", "G\xe4ste = 0123456789ABCDEF"} << 3;
        QTest::newRow("a broken UTF-8 sequence and the one it starts, the second removed")
            << QList<QByteArray> {"G\xc3 = 0123456789ABCDEF", "G\xc3\xa4 = 0123456789ABCDEF"} << 4;
    }

    void latin1StringsThroughTheApi()
    {
        QFETCH(QList<QByteArray>, added);
        QFETCH(int, removed);
        QFile file(homePath(QStringLiteral("gpg.conf")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray gpgConf = file.readAll();
        file.close();
        const auto restore = qScopeGuard([&] {
            QFile out(homePath(QStringLiteral("gpg.conf")));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(gpgConf);
        });
        QVERIFY(file.open(QIODevice::Append));
        for (const QByteArray &group : std::as_const(added)) {
            file.write("group " + group + '\n');
        }
        file.close();
        QList<QByteArray> expected;
        {
            QGpgME::GpgConfCryptoConfig config;
            QGpgME::CryptoConfigEntry *groups = config.entry(QStringLiteral("gpg"), QStringLiteral("group"));
            QVERIFY(groups);
            QStringList values = groups->stringValueList();
            QCOMPARE(values.size(), 3 + added.size());
            QCOMPARE(QSet<QString>(values.cbegin(), values.cend()).size(), values.size());
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i != removed) {
                    expected.append(i < 3 ? values.at(i).toUtf8() : added.at(i - 3));
                }
            }
            values.removeAt(removed);
            groups->setStringValueList(values);
            QVERIFY(!config.sync(true));
        }
        QList<QByteArray> written;
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("group ")) {
                written.append(line.mid(6));
            }
        }
        QCOMPARE(written, expected);
    }

    // Hand-written dirmngr.conf files whose last server is deleted through the API and saved:
    // gpgconf lists the other servers as before, and each of their lines keeps its text.
    void handWrittenServerLinesAfterADelete_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray z = "ldapserver z.example:389::::\n";
        QTest::newRow("CRLF line ends") << QByteArray(
            "ldapserver a.example:389::::\r\nldapserver z.example:389::::\r\n");
        QTest::newRow("a tab after the value") << "ldapserver a.example:389::::\t\n" + z;
        QTest::newRow("quoted, blank-edged") << "ldapserver \" b.example:389:::: \"\n" + z;
        QTest::newRow("two quotes before") << "ldapserver \"\"x.example:389::::\n" + z;
        QTest::newRow("empty quotes") << "ldapserver \"\"\n" + z;
        QTest::newRow("a lone quote") << "ldapserver \"\n" + z;
        QTest::newRow("a hash inside") << "ldapserver a.example:389:::: # main\n" + z;
        QTest::newRow("indented") << "  ldapserver a.example:389::::\n" + z;
        QTest::newRow("tab after the name") << "ldapserver\ta.example:389::::\n" + z;
        QTest::newRow("twice, spelled two ways")
            << "ldapserver a.example:389::::\nldapserver \"a.example:389::::\"\n" + z;
        QTest::newRow("Latin-1") << "ldapserver r.example:389:alice:p\xe4ss::\n" + z;
        QTest::newRow("vertical tabs at the ends") << "ldapserver \va.example:389::::\v\n" + z;
        QTest::newRow("quoted, after a line without value") << "ldapserver\nldapserver \"a.example:389::::\"\n" + z;
        QTest::newRow("quoted, beside a commented line")
            << "#ldapserver old.example\nldapserver \"a.example:389::::\"\n" + z;
    }

    void handWrittenServerLinesAfterADelete()
    {
        QFETCH(QByteArray, file);
        {
            QFile out(homePath(QStringLiteral("dirmngr.conf")));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(file);
        }
        QList<QByteArray> listed = serversListed();
        QList<QByteArray> texts = serverTextsInFile();
        QVERIFY(!listed.isEmpty());
        listed.removeLast();
        texts.removeLast();
        {
            QGpgME::GpgConfCryptoConfig config;
            QGpgME::CryptoConfigEntry *servers = config.entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
            QVERIFY(servers);
            QStringList values = servers->stringValueList();
            values.removeLast();
            servers->setStringValueList(values);
            QCOMPARE(config.sync(true), GpgME::Error());
        }
        QCOMPARE(serversListed(), listed);
        QCOMPARE(serverTextsInFile(), texts);
    }

    // A hand-written line of gpgsm.conf that gpgconf's check of the file refuses, while gpgconf
    // still lists the component: a valid change of another option is refused for it, and the
    // refusal names what gpgconf refused (the hand-written option), not the option changed.
    void refusedForAHandWrittenLineOfTheFile()
    {
        const QString path = homePath(QStringLiteral("gpgsm.conf"));
        QFile file(path);
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        const auto restore = qScopeGuard([&] {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(before);
        });
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(before + "cipher-algo junk\n");
        file.close();
        Vemo::Test::LogCapture capture(logCategories);
        QGpgME::GpgConfCryptoConfig config;
        QGpgME::CryptoConfigEntry *changed = config.entry(QStringLiteral("gpgsm"), QStringLiteral("disable-dirmngr"));
        QVERIFY(changed);
        changed->setBoolValue(!changed->boolValue());
        const GpgME::Error error = config.sync(true);
        const QString log = logLines(capture).join(QStringLiteral(" | "));
        qInfo().noquote() << "sync:" << error.asString() << "log:" << log;
        QVERIFY2(log.contains(QStringLiteral("cipher-algo")), qPrintable(log));
    }

    // A random walk of a caller over stored server strings of every class, hand-written lines
    // among them: rows deleted, moved, copied, changed and added, and each list saved through
    // gpgconf. After every save dirmngr.conf holds each row's line byte for byte (the stored line
    // until the row is changed, then its colon form) and gpgconf lists each as before.
    void randomWalkOfSaves()
    {
        struct Row
        {
            QUrl url;
            QByteArray line;
            QByteArray listed;
        };
        const QList<QByteArray> classes {"a.example:389::::", "\"\"", "\" b.example:389:::: \"",
            "\"\"x.example:389::::", "bad one:389::::", "ldap://a.example:389/o=x",
            "A.EXAMPLE:389::::", "r.example:389:alice:p\xe4ss::", "\"garbage \xe9t\xe9 \"",
            "u.example:389:cn=reader:S3cret::", ":::::ntds", "\"q.example:389::::\"", "t.example:389::::  ", "\"\"\"",
            "\"v.example:389::::"};
        const quint32 seed = qEnvironmentVariableIsSet("VEMO_WALK_SEED")
            ? qEnvironmentVariable("VEMO_WALK_SEED").toUInt()
            : QRandomGenerator::system()->generate();
        qInfo("random walk seed %u (VEMO_WALK_SEED repeats it)", seed);
        QRandomGenerator random(seed);

        QVERIFY(writeServers(classes));
        QGpgME::GpgConfCryptoConfig config;
        QGpgME::CryptoConfigEntry *entry = config.entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver"));
        QVERIFY(entry);
        std::vector<Row> rows;
        {
            const QList<QUrl> urls = entry->urlValueList();
            const QList<QByteArray> listed = serversListed();
            QCOMPARE(urls.size(), classes.size());
            QCOMPARE(listed.size(), classes.size());
            for (qsizetype i = 0; i < classes.size(); ++i) {
                rows.push_back({urls.at(i), classes.at(i), listed.at(i)});
            }
        }
        for (int step = 0; step < 24; ++step) {
            const int n = int(rows.size());
            const auto any = [&random, n]() { return int(random.bounded(n)); };
            switch (random.bounded(5)) {
            case 0:
                if (n > 1) {
                    rows.erase(rows.begin() + any());
                }
                break;
            case 1:
                if (n > 0) {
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
                    if (!QGpgME::isUnreadableLdapServerUrl(row.url)) {
                        row.url.setPort(int(random.bounded(1, 65536)));
                        QString server;
                        QVERIFY(QGpgME::ldapUrlToServerString(row.url, &server));
                        row.line = row.listed = server.toUtf8();
                    }
                }
                break;
            case 4: {
                const QByteArray host = "n" + QByteArray::number(step) + ".example";
                rows.push_back(
                    {QUrl(QStringLiteral("ldap://") + QString::fromLatin1(host)), host + ":::::", host + ":::::"});
                break;
            }
            }
            QList<QUrl> urls;
            QList<QByteArray> lines;
            QList<QByteArray> listed;
            for (const Row &row : rows) {
                urls.append(row.url);
                lines.append(row.line);
                listed.append(row.listed);
            }
            QVERIFY(entry->setURLValueList(urls));
            QCOMPARE(config.sync(true), GpgME::Error());
            QCOMPARE(serversInFile(), lines);
            QCOMPARE(serversListed(), listed);
            QVERIFY(!entry->isDirty());
        }
    }
};

QTEST_MAIN(DirectoryServicesEngineTest)
#include "tst_directoryservices_engine.moc"
