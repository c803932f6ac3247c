// EditDirectoryServiceDialog as a user fills it: the state of a new dialog, the host and
// credential checks with OK following them, default ports per connection, switching the
// authentication, showing and reading values, the flags, the texts for older engines, the size
// kept between dialogs, and the password kept out of every text but its field.

#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/engine/gnupg_p.h>
#include <Vemo/platform/tvcollapsiblegroupbox.h>
#include <Vemo/platform/tvcolorscheme.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/ldapserver.h>

#include "support/logcapture.h"

#include "support/keyserverconfigs.h"
#include "support/ldapserverstrings.h"
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>

#include <QTest>

using namespace Vemo;

Q_DECLARE_METATYPE(Vemo::KeyserverConfig)

namespace {

using Auth = KeyserverAuthentication;
using Conn = KeyserverConnection;

// The label for the host's errors: it has no name, it sits below the host.
QLabel *errorBelow(const QLineEdit *host)
{
    // The host's parent layout is read as a grid and the cell at row 1, column 1 as a label. If
    // the layout is not a grid, the cell is empty or the cell holds no label, the result is null,
    // so a moved label makes Form::complete() fail in newDialog.
    auto grid = host ? qobject_cast<QGridLayout *>(host->parentWidget()->layout()) : nullptr;
    QLayoutItem *item = grid ? grid->itemAtPosition(1, 1) : nullptr;
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// The dialog's widgets, found by their object names as a user finds them by their labels.
struct Form
{
    // findChild returns null when no child has that name and type, and complete() reports it.
    // error is derived from host, which works because members are initialised in declaration order
    // and host is declared first.
    explicit Form(EditDirectoryServiceDialog &dialog)
        : host(dialog.findChild<QLineEdit *>(QStringLiteral("hostEdit")))
        , port(dialog.findChild<QSpinBox *>(QStringLiteral("portSpinBox")))
        , useDefaultPort(dialog.findChild<QCheckBox *>(QStringLiteral("useDefaultPortCheckBox")))
        , authentication(dialog.findChild<QButtonGroup *>(QStringLiteral("authenticationGroup")))
        , user(dialog.findChild<QLineEdit *>(QStringLiteral("userEdit")))
        , password(dialog.findChild<TvPasswordLineEdit *>(QStringLiteral("passwordEdit")))
        , connection(dialog.findChild<QButtonGroup *>(QStringLiteral("connectionGroup")))
        , advanced(dialog.findChild<TvCollapsibleGroupBox *>(QStringLiteral("advancedSettings")))
        , baseDn(dialog.findChild<QLineEdit *>(QStringLiteral("baseDnEdit")))
        , flags(dialog.findChild<QLineEdit *>(QStringLiteral("additionalFlagsEdit")))
        , ok(dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok))
        , error(errorBelow(host))
    { }

    bool complete() const
    {
        // All twelve pointers must be found. Tests that build a Form without calling complete()
        // rely on newDialog having checked the same names.
        return host && port && useDefaultPort && authentication && user && password && connection && advanced && baseDn
            && flags && ok && error;
    }

    // Clicks the group button whose id equals the enum value. Like a user's click, this runs the
    // dialog's own handlers, which setChecked would not. It only works while the dialog gives its
    // buttons ids equal to the enum values.
    void choose(Auth a) const { authentication->button(int(a))->click(); }
    void choose(Conn c) const { connection->button(int(c))->click(); }

    // The whole text is replaced through key events rather than setText, so the dialog reacts as
    // it would to a user's edit: first when the field is emptied, then after each typed character.
    static void retype(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // The pointers are owned by the dialog. Each test builds its Form after the dialog and drops
    // it first, and a Form must never outlive its dialog.
    QLineEdit *host;
    QSpinBox *port;
    QCheckBox *useDefaultPort;
    QButtonGroup *authentication;
    QLineEdit *user;
    TvPasswordLineEdit *password;
    QButtonGroup *connection;
    TvCollapsibleGroupBox *advanced;
    QLineEdit *baseDn;
    QLineEdit *flags;
    QPushButton *ok;
    QLabel *error;
};

using Test::makeKeyserver;

// Expected for a host with an inner blank or a host:port spelling. A host that is only a
// colon-bearing address gets the colon message instead (see hostCheck_data).
const QString hostFormatError = QStringLiteral("Error: Enter a hostname in the correct format, like ldap.example.com.");

} // namespace

class EditDirectoryServiceDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function. Deleting the group removes a size stored by an earlier
    // test, so sizeIsKept starts from a dialog that was never resized and other tests do not
    // inherit a changed size.
    void init()
    {
        TvSharedConfig::openStateConfig()->group(QStringLiteral("EditDirectoryServiceDialog")).deleteGroup();
    }

    void newDialog()
    {
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        QVERIFY(form.complete());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Directory Service"));
        QCOMPARE(form.authentication->checkedId(), int(Auth::Anonymous));
        QCOMPARE(form.connection->checkedId(), int(Conn::Default));
        QVERIFY(form.useDefaultPort->isChecked());
        // With the default port checked, the box shows the default for the Default connection,
        // 389, and cannot be edited.
        QCOMPARE(form.port->value(), 389);
        QVERIFY(!form.port->isEnabled());
        QCOMPARE(form.port->minimum(), 1);
        QCOMPARE(form.port->maximum(), 65535);
        QVERIFY(!form.user->isEnabled());
        QVERIFY(!form.password->isEnabled());
        QVERIFY(form.host->text().isEmpty());
        QVERIFY(!form.ok->isEnabled());
        QVERIFY(form.error->isHidden());
        QVERIFY(!form.advanced->isExpanded());
        // An untouched dialog reads back exactly a default-constructed value, not one with an
        // empty host filled in.
        QCOMPARE(dialog.keyserver(), KeyserverConfig());
    }

    // The host error is drawn in the active group's error colours of the view colour set, in
    // every colour group, also after the application palette changed.
    void errorColours()
    {
        // The application palette is global to the test process, so it is saved here and restored
        // at the end for the tests that run afterwards.
        const QPalette before = QApplication::palette();
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        // The expected colours are recomputed on each call, so after the palette change they
        // follow the new palette. The check then proves the label updates its colours rather than
        // keeping those from construction.
        const auto check = [&form]() {
            const TvColorScheme active(QPalette::Active, TvColorScheme::View);
            const QColor window = active.background(TvColorScheme::NegativeBackground).color();
            const QColor text = active.foreground(TvColorScheme::NegativeText).color();
            for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                QCOMPARE(form.error->palette().color(group, QPalette::Window), window);
                QCOMPARE(form.error->palette().color(group, QPalette::WindowText), text);
            }
        };
        check();
        // The disabled window colour is given its own value, so a label that copied the
        // application's disabled group would differ from the active-group colour expected in all
        // three groups.
        QPalette dark(QColor(230, 230, 230), QColor(40, 40, 40));
        dark.setColor(QPalette::Disabled, QPalette::Window, QColor(90, 20, 20));
        QApplication::setPalette(dark);
        check();
        QApplication::setPalette(before);
    }

    // Columns: the text typed into the host field, the expected error (empty means the label stays
    // hidden), whether OK is enabled, and the host read back. A refused host is still read back as
    // typed, while blanks around an accepted one are trimmed. An empty or blank-only host disables
    // OK but shows no message.
    void hostCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<QString>("host");

        QTest::newRow("name") << "ldap.example.org"
                              << "" << true << "ldap.example.org";
        QTest::newRow("blanks around are ignored") << "  ldap.example.org "
                                                   << "" << true << "ldap.example.org";
        QTest::newRow("IPv4 address") << "192.0.2.7"
                                      << "" << true << "192.0.2.7";
        QTest::newRow("inner blank") << "ldap example" << hostFormatError << false << "ldap example";
        QTest::newRow("empty") << ""
                               << "" << false << "";
        QTest::newRow("blanks only") << "   "
                                     << "" << false << "";
        // A colon after a name is refused with the format message, while the address row below
        // gets the colon message. Both keep OK disabled.
        QTest::newRow("colon shifting the engine's fields")
            << "ldap.example.org:389" << hostFormatError << false << "ldap.example.org:389";
        QTest::newRow("IPv6 literal") << "2001:db8::1"
                                      << "Error: The host must not contain a colon or a control character." << false
                                      << "2001:db8::1";
    }

    void hostCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(bool, okEnabled);
        QFETCH(QString, host);

        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.show();
        QTest::keyClicks(form.host, typed);
        // isVisibleTo asks whether the label itself is shown within the dialog, independent of the
        // dialog's own window state.
        QCOMPARE(form.error->isVisibleTo(&dialog), !error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(form.error->text(), error);
        }
        QCOMPARE(form.ok->isEnabled(), okEnabled);
        // The host is read back from the widget, so a refused text such as "ldap example" still
        // comes back unchanged.
        QCOMPARE(dialog.keyserver().host(), host);

        // Mending the host hides the message again.
        Form::retype(form.host, QStringLiteral("ldap.example.org"));
        QVERIFY(form.error->isHidden());
        QVERIFY(form.ok->isEnabled());
    }

    // A user of blanks only disables OK, while a password of blanks only counts as given, because
    // passwords are kept as typed. A missing password disables OK without any message. A colon in
    // either field names that field in the message.
    void credentialsCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("okEnabled");

        QTest::newRow("user and password") << "cn=admin,o=x"
                                           << "secret"
                                           << "" << true;
        QTest::newRow("user of blanks only") << "   "
                                             << "secret"
                                             << "" << false;
        QTest::newRow("no password") << "cn=admin"
                                     << ""
                                     << "" << false;
        QTest::newRow("password of blanks only") << "cn=admin"
                                                 << "   "
                                                 << "" << true;
        QTest::newRow("colon in the password")
            << "cn=admin"
            << "pa:ss"
            << "Error: The password must not contain a colon or a control character." << false;
        QTest::newRow("colon in the user")
            << "uid:admin"
            << "secret"
            << "Error: The user must not contain a colon or a control character." << false;
    }

    void credentialsCheck()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, error);
        QFETCH(bool, okEnabled);

        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.show();
        QTest::keyClicks(form.host, QStringLiteral("ldap.example.org"));
        QVERIFY(form.ok->isEnabled());
        // Switching to user and password with both fields empty disables OK at once, before
        // anything is typed.
        form.choose(Auth::UserPassword);
        QVERIFY(form.user->isEnabled() && form.password->isEnabled());
        QVERIFY(!form.ok->isEnabled());
        QTest::keyClicks(form.user, user);
        // The password is typed into the inner line edit of TvPasswordLineEdit, the widget a user
        // types into.
        QTest::keyClicks(form.password->lineEdit(), password);
        QCOMPARE(form.error->isVisibleTo(&dialog), !error.isEmpty());
        // The text is compared even for rows without an error, so the hidden label must also hold
        // no stale text.
        QCOMPARE(form.error->text(), error);
        QCOMPARE(form.ok->isEnabled(), okEnabled);
        // Anonymous drops the credentials, and with them their problems.
        form.choose(Auth::Anonymous);
        QVERIFY(form.ok->isEnabled());
        QVERIFY(form.error->isHidden());
    }

    // A control character pasted or handed in through a value is refused like a colon.
    void controlCharacters_data()
    {
        QTest::addColumn<KeyserverConfig>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("line break in the password") << makeKeyserver("h.example", -1, Auth::UserPassword, "u", "pw\nx",
            Conn::Default) << "Error: The password must not contain a colon or a control character.";
        QTest::newRow("tab in the user") << makeKeyserver("h.example", -1, Auth::UserPassword, "u\tv", "pw",
            Conn::Default) << "Error: The user must not contain a colon or a control character.";
        QTest::newRow("colon in the base DN") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default,
            "o=a:b") << "Error: The base DN must not contain a colon or a control character.";
        QTest::newRow("colon in a flag") << makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default, {},
            {"x:y"}) << "Error: The additional flags must not contain a colon or a control character.";
    }

    void controlCharacters()
    {
        QFETCH(KeyserverConfig, value);
        QFETCH(QString, error);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        // The dialog is never shown here. setKeyserver alone must run the same checks as typing
        // does.
        dialog.setKeyserver(value);
        QVERIFY(!form.error->isHidden());
        QCOMPARE(form.error->text(), error);
        QVERIFY(!form.ok->isEnabled());
    }

    void typedColonInTheAdvancedSettings_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("base DN") << "baseDnEdit";
        QTest::newRow("additional flags") << "additionalFlagsEdit";
    }

    // After setKeyserver the base DN reads "o=x" and the flags are empty. ":y" is appended at the
    // cursor, which setText leaves at the end, and two backspaces restore the original text
    // exactly.
    void typedColonInTheAdvancedSettings()
    {
        QFETCH(QString, field);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.setKeyserver(makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default, "o=x"));
        // The window is shown because isVisible, unlike isVisibleTo, is false for every widget of
        // an unshown window.
        dialog.show();
        QVERIFY(form.ok->isEnabled());
        auto edit = dialog.findChild<QLineEdit *>(field);
        QTest::keyClicks(edit, QStringLiteral(":y"));
        QVERIFY(!form.ok->isEnabled());
        QVERIFY(form.error->isVisible());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(form.ok->isEnabled());
        QVERIFY(form.error->isHidden());
    }

    // While the default port is checked, the box shows the connection's default (636 for the TLS
    // tunnel, 389 otherwise) and the value reads the port as -1.
    void defaultPorts()
    {
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.show();
        QTest::keyClicks(form.host, QStringLiteral("ldap.example.org"));

        form.choose(Conn::TlsTunnel);
        QCOMPARE(form.port->value(), 636);
        QCOMPARE(dialog.keyserver().port(), -1);
        form.choose(Conn::StartTls);
        QCOMPARE(form.port->value(), 389);
        form.choose(Conn::TlsTunnel);

        // Unchecking the default makes the shown 636 an explicit port, which is then read back as
        // 636.
        form.useDefaultPort->click();
        QVERIFY(form.port->isEnabled());
        QCOMPARE(form.port->value(), 636);
        QCOMPARE(dialog.keyserver().port(), 636);
        // With its own port a connection change leaves the port alone.
        form.choose(Conn::Plain);
        QCOMPARE(form.port->value(), 636);
        form.port->setValue(3269);
        QCOMPARE(dialog.keyserver().port(), 3269);

        // Checking the default again shows the default of the current connection, Plain, which is
        // 389, and reads -1 once more.
        form.useDefaultPort->click();
        QVERIFY(!form.port->isEnabled());
        QCOMPARE(form.port->value(), 389);
        QCOMPARE(dialog.keyserver().port(), -1);
    }

    // Credentials typed for user and password survive a switch to anonymous in the disabled
    // fields, but are left out of the value until user and password is chosen again.
    void switchingAuthenticationKeepsTheTypedCredentials()
    {
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.show();
        QTest::keyClicks(form.host, QStringLiteral("ldap.example.org"));
        form.choose(Auth::UserPassword);
        QTest::keyClicks(form.user, QStringLiteral(" cn=admin "));
        QTest::keyClicks(form.password->lineEdit(), QStringLiteral(" s3cret "));

        form.choose(Auth::Anonymous);
        QVERIFY(!form.user->isEnabled());
        QCOMPARE(form.user->text(), QStringLiteral(" cn=admin "));
        QCOMPARE(form.password->password(), QStringLiteral(" s3cret "));
        // While anonymous is chosen, the value carries neither the user nor the password still
        // shown in the fields.
        QCOMPARE(dialog.keyserver(), makeKeyserver("ldap.example.org", -1, Auth::Anonymous, {}, {}, Conn::Default));

        form.choose(Auth::UserPassword);
        // The user is trimmed, the password kept as typed.
        QCOMPARE(dialog.keyserver(),
            makeKeyserver("ldap.example.org", -1, Auth::UserPassword, "cn=admin", " s3cret ", Conn::Default));
    }

    // Every row reads back exactly what it was given. expanded is true when a base DN or flags are
    // present, so the advanced settings open to show them.
    void showAndRead_data()
    {
        QTest::addColumn<KeyserverConfig>("value");
        QTest::addColumn<KeyserverConfig>("read");
        QTest::addColumn<bool>("expanded");

        const KeyserverConfig full = makeKeyserver("ldap.example.org", 3269, Auth::UserPassword, "cn=u,o=x", "p@ss/%w",
            Conn::StartTls, "ou=certs,o=x", {"areconly", "B"});
        QTest::newRow("every field") << full << full << true;
        const KeyserverConfig tunnel = makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::TlsTunnel);
        QTest::newRow("tunnel on its default port") << tunnel << tunnel << false;
        const KeyserverConfig onlyFlags
            = makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default, {}, {"x"});
        QTest::newRow("flags only open the advanced settings") << onlyFlags << onlyFlags << true;
        // Not in use, they are not the user's to lose: the value stays as it was given.
        const KeyserverConfig activeDirectory
            = makeKeyserver("dc.example", -1, Auth::ActiveDirectory, "u", "pw", Conn::Default);
        QTest::newRow("Active Directory keeps a user and password it was given")
            << activeDirectory << activeDirectory << false;
    }

    void showAndRead()
    {
        QFETCH(KeyserverConfig, value);
        QFETCH(KeyserverConfig, read);
        QFETCH(bool, expanded);

        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.setKeyserver(value);
        QCOMPARE(form.host->text(), value.host());
        QCOMPARE(form.useDefaultPort->isChecked(), value.port() == -1);
        // The expected port is the explicit one, otherwise the connection's default. For the
        // tunnel row, port -1 with a TLS tunnel gives 636.
        QCOMPARE(form.port->value(),
            value.port() != -1                          ? value.port()
                : value.connection() == Conn::TlsTunnel ? 636
                                                        : 389);
        QCOMPARE(form.authentication->checkedId(), int(value.authentication()));
        QCOMPARE(form.connection->checkedId(), int(value.connection()));
        // Credentials are shown as given, in disabled fields unless they are used.
        QCOMPARE(form.user->text(), value.user());
        QCOMPARE(form.password->password(), value.password());
        // Only user and password enables the credential fields. In the Active Directory row they
        // are disabled, yet they still show "u" and "pw".
        QCOMPARE(form.user->isEnabled(), value.authentication() == Auth::UserPassword);
        QCOMPARE(form.baseDn->text(), value.ldapBaseDn());
        // Flags are shown joined by commas, so {"areconly", "B"} reads "areconly,B" in the field.
        QCOMPARE(form.flags->text(), value.additionalFlags().join(u','));
        QCOMPARE(form.advanced->isExpanded(), expanded);
        QVERIFY(form.ok->isEnabled());
        QCOMPARE(dialog.keyserver(), read);

        // Another value collapses the advanced settings again.
        dialog.setKeyserver(makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default));
        QVERIFY(!form.advanced->isExpanded());
    }

    // A field the user leaves alone keeps the given value's own, also where the widgets cannot
    // show it (port 0, which dirmngr reads as no port, shows as the default port); a field the
    // user changes takes what the widgets show.
    void untouchedFieldsKeepTheirValue_data()
    {
        QTest::addColumn<KeyserverConfig>("value");
        QTest::addColumn<QString>("change");
        QTest::addColumn<KeyserverConfig>("read");

        const KeyserverConfig portZero
            = makeKeyserver("q.example", 0, Auth::UserPassword, "u", "pw", Conn::TlsTunnel, "o=x", {"B"});
        QTest::newRow("port 0, nothing changed") << portZero << "" << portZero;
        QTest::newRow("port 0, host changed")
            << portZero << "host"
            << makeKeyserver("c.example", 0, Auth::UserPassword, "u", "pw", Conn::TlsTunnel, "o=x", {"B"});
        QTest::newRow("port 0, own port")
            << portZero << "own port"
            << makeKeyserver("q.example", 636, Auth::UserPassword, "u", "pw", Conn::TlsTunnel, "o=x", {"B"});
        QTest::newRow("port 0, anonymous")
            << portZero << "anonymous"
            << makeKeyserver("q.example", 0, Auth::Anonymous, {}, {}, Conn::TlsTunnel, "o=x", {"B"});
        QTest::newRow("port 0, host typed back as it was") << portZero << "host back" << portZero;
        // Credentials it did not use are not carried over into another authentication.
        QTest::newRow("Active Directory with credentials, anonymous")
            << makeKeyserver("dc.example", -1, Auth::ActiveDirectory, "u", "pw", Conn::Default) << "anonymous"
            << makeKeyserver("dc.example", -1, Auth::Anonymous, {}, {}, Conn::Default);
        const KeyserverConfig blanks
            = makeKeyserver("h.example", -1, Auth::Anonymous, {}, {}, Conn::Default, " o=x ", {" a"});
        // Only the port is edited here, so the base DN and flags keep their blanks. Unchecking the
        // default on the Default connection takes the shown 389.
        QTest::newRow("blanks in the base DN and flags, port changed")
            << blanks << "own port"
            << makeKeyserver("h.example", 389, Auth::Anonymous, {}, {}, Conn::Default, " o=x ", {" a"});
    }

    void untouchedFieldsKeepTheirValue()
    {
        QFETCH(KeyserverConfig, value);
        QFETCH(QString, change);
        QFETCH(KeyserverConfig, read);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        dialog.setKeyserver(value);
        dialog.show();
        // Port 0 only occurs with the tunnel in these rows, so it shows as a checked default with
        // 636.
        if (value.port() == 0) {
            QVERIFY(form.useDefaultPort->isChecked());
            QCOMPARE(form.port->value(), 636);
        }
        if (change == QLatin1String("host")) {
            Form::retype(form.host, QStringLiteral("c.example"));
        } else if (change == QLatin1String("host back")) {
            Form::retype(form.host, QStringLiteral("c.example"));
            Form::retype(form.host, value.host());
        } else if (change == QLatin1String("own port")) {
            // Space, as the centre of the wide box may miss its text.
            QTest::keyClick(form.useDefaultPort, Qt::Key_Space);
            QVERIFY(!form.useDefaultPort->isChecked());
        } else if (change == QLatin1String("anonymous")) {
            form.choose(Auth::Anonymous);
        }
        // Every row leaves the dialog in a state that can be confirmed, including those where the
        // port stays 0.
        QVERIFY(form.ok->isEnabled());
        QCOMPARE(dialog.keyserver(), read);
    }

    // Confirmed without a change, a stored server string comes back as it is stored.
    void storedStringUnchanged_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("port 0") << QByteArray("q.example:0::::");
        QTest::newRow("no port") << QByteArray("q.example");
        QTest::newRow("punycode host") << QByteArray("xn--bcher-kva.de:389::::");
        QTest::newRow("upper-case host") << QByteArray("LDAP.EXAMPLE:389:cn=u:pw:o=x:");
        QTest::newRow("URL form") << QByteArray("ldap://A.EXAMPLE:389/o=x");
        QTest::newRow("Active Directory with credentials") << QByteArray("dc.example:389:u:pw::ntds");
    }

    void storedStringUnchanged()
    {
        QFETCH(QByteArray, stored);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        const QUrl url = QGpgME::storedLdapServerUrl(stored);
        dialog.setKeyserver(KeyserverConfig::fromUrl(url));
        dialog.show();
        QVERIFY(form.ok->isEnabled());
        // A real click on OK, so the dialog's accept path runs. The result is then checked to be
        // Accepted.
        QTest::mouseClick(form.ok, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.keyserver().toUrl(), url);
        QList<QByteArray> written;
        // ldapUrlsToServerStrings reports success and fills written with one string per URL given.
        QVERIFY(QGpgME::ldapUrlsToServerStrings({dialog.keyserver().toUrl()}, &written));
        QCOMPARE(written, QList<QByteArray> {stored});
    }

    // A random walk of edits over stored strings of every spelling: each step opens the dialog on
    // the string the step before wrote, changes a few fields through the widgets and confirms.
    // The written string reads as the server the user asked for, and every colon field the step
    // did not touch keeps its stored text.
    void randomEdits()
    {
        const QStringList hosts {QStringLiteral("q.example"), QStringLiteral("A.EXAMPLE"),
            QStringLiteral("xn--bcher-kva.de"), QStringLiteral("Ldap.Example.Org")};
        const QStringList ports {QString(), QStringLiteral("0"), QStringLiteral("389"), QStringLiteral("0636")};
        const QStringList baseDns {QString(), QStringLiteral("o=x"), QStringLiteral(" o=y ")};
        const QStringList flags {
            QString(), QStringLiteral("b,a"), QStringLiteral("STARTTLS"), QStringLiteral("plain,x")};
        // Every random draw comes from this one generator, so the whole walk is fixed by its seed.
        QRandomGenerator random(Test::propertySeed(5504));
        // bounded(n) yields 0 to n-1, so each entry of the list is equally likely.
        const auto any = [&random](const QStringList &list) { return list.at(int(random.bounded(int(list.size())))); };
        const auto fieldsOf = [](const QByteArray &stored) {
            QString text = QString::fromUtf8(stored).trimmed();
            if (text.startsWith(QLatin1String("ldap:"), Qt::CaseInsensitive)
                && !text.startsWith(QLatin1String("ldap://"))) {
                text.remove(0, 5);
            }
            QStringList fields = text.split(u':');
            while (fields.size() < 6) {
                fields.append(QString());
            }
            return fields;
        };
        QByteArray stored;
        for (int step = 0; step < 300; ++step) {
            // Every twentieth step starts from a new string. All other steps continue from the
            // string the previous step wrote.
            if (step % 20 == 0) {
                const bool credentials = random.bounded(2) == 0;
                QStringList fields {any(hosts), any(ports), credentials ? QStringLiteral("cn=u") : QString(),
                    credentials ? QStringLiteral("pw") : QString(), any(baseDns), any(flags)};
                // With credentials, 4 to 6 fields are kept so that user and password are present.
                // For example, a draw of 1 gives host:port:cn=u:pw:baseDn. Without credentials, 1
                // to 6 fields are kept, and the user and password fields are empty.
                fields = fields.mid(0, credentials ? 4 + int(random.bounded(3)) : 1 + int(random.bounded(6)));
                // One string in three carries the "ldap:" prefix, which fieldsOf removes again.
                stored = ((random.bounded(3) == 0 ? QStringLiteral("ldap:") : QString()) + fields.join(u':')).toUtf8();
            }
            const QString context = QStringLiteral("step %1, stored \"%2\"").arg(step).arg(QString::fromUtf8(stored));
            // The string is read through the same path as in storedStringUnchanged, and it must be
            // readable before the dialog sees it.
            const KeyserverConfig before = KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(stored));
            QVERIFY2(!before.isUnreadable(), qPrintable(context));
            // expected starts as the stored value and takes each edit the step makes through the
            // widgets.
            KeyserverConfig expected = before;
            EditDirectoryServiceDialog dialog;
            const Form form(dialog);
            dialog.setKeyserver(before);
            dialog.show();
            // Which colon fields the step may change.
            QList<bool> touched(6, false);
            // Each edit happens independently with a chance of one in four, so many steps change
            // nothing and test the byte-for-byte path.
            if (random.bounded(4) == 0) {
                const QString host = any(hosts) + QStringLiteral(".b");
                Form::retype(form.host, host);
                expected.setHost(host);
                touched[0] = true;
            }
            if (random.bounded(4) == 0) {
                // The box is enabled only once the default is unchecked. Space toggles the check
                // box as in untouchedFieldsKeepTheirValue.
                if (form.useDefaultPort->isChecked()) {
                    QTest::keyClick(form.useDefaultPort, Qt::Key_Space);
                }
                // bounded(1, 65536) yields 1 to 65535, the spin box's full range.
                const int port = int(random.bounded(1, 65536));
                Form::retype(form.port->findChild<QLineEdit *>(), QString::number(port));
                expected.setPort(port);
                touched[1] = true;
            }
            // Credentials are only edited while user and password is already chosen, since the
            // fields are disabled otherwise.
            if (form.authentication->checkedId() == int(Auth::UserPassword) && random.bounded(4) == 0) {
                Form::retype(form.user, QStringLiteral("cn=v%1").arg(step));
                Form::retype(form.password->lineEdit(), QStringLiteral("pw%1").arg(step));
                expected.setUser(QStringLiteral("cn=v%1").arg(step));
                expected.setPassword(QStringLiteral("pw%1").arg(step));
                touched[2] = touched[3] = true;
            }
            if (random.bounded(4) == 0) {
                const QString baseDn = QStringLiteral("o=n%1").arg(step);
                Form::retype(form.baseDn, baseDn);
                expected.setLdapBaseDn(baseDn);
                touched[4] = true;
            }
            if (random.bounded(4) == 0) {
                // Draws one of the ids 0 to 3. Choosing the connection the value already had must
                // leave the flags field as stored, so field 5 is marked only for a real change.
                const auto connection = Conn(random.bounded(4));
                form.choose(connection);
                touched[5] = connection != before.connection();
                expected.setConnection(connection);
            }
            if (random.bounded(4) == 0) {
                const QString flag = QStringLiteral("f%1").arg(step);
                Form::retype(form.flags, flag);
                // The typed flag replaces the whole list. This happens after the connection step,
                // so a set touched[5] is never cleared.
                expected.setAdditionalFlags({flag});
                touched[5] = true;
            }
            QVERIFY2(form.ok->isEnabled(), qPrintable(context));
            QTest::mouseClick(form.ok, Qt::LeftButton);
            QList<QByteArray> written;
            QVERIFY2(QGpgME::ldapUrlsToServerStrings({dialog.keyserver().toUrl()}, &written), qPrintable(context));
            QCOMPARE(written.size(), 1);
            // A step that changed nothing must write back the exact bytes it read, including the
            // prefix and any odd spelling.
            if (!touched.contains(true)) {
                QCOMPARE(written.front(), stored);
            }
            // It reads as what the user asked for (hosts as QUrl compares them).
            // The host as typed or, untouched, as stored.
            const KeyserverConfig read = KeyserverConfig::fromUrl(QGpgME::storedLdapServerUrl(written.front()));
            // The host must match exactly as typed, or as stored when untouched. read == expected
            // alone would allow a host that compares equal only as a URL host.
            QCOMPARE(read.host(), touched[0] ? expected.host() : before.host());
            QVERIFY2(read == expected,
                qPrintable(context + QStringLiteral(", written \"%1\"").arg(QString::fromUtf8(written.front()))));
            // For a field the step did not touch, the text must stay the same. For example, a
            // stored port "0636" stays "0636" unless the port was edited.
            const QStringList was = fieldsOf(stored);
            const QStringList now = fieldsOf(written.front());
            for (int field = 0; field < 6; ++field) {
                QVERIFY2(touched.at(field) || now.at(field) == was.at(field),
                    qPrintable(context
                        + QStringLiteral(", written \"%1\", field %2")
                            .arg(QString::fromUtf8(written.front()))
                            .arg(field)));
            }
            // The written string becomes the next step's stored string, so changes pile up across
            // up to twenty steps.
            stored = written.front();
        }
    }

    // The typed text is split at commas, each part is trimmed, empty parts are dropped and
    // duplicates are kept once. The result is sorted case-sensitively, so "a,B ,a" gives "B"
    // before "a", because upper-case letters sort before lower-case ones.
    void additionalFlags_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("sorted case-sensitively, once each") << "a,B ,a" << QStringList({"B", "a"});
        QTest::newRow("empty and blank parts dropped") << ",, x , ,y," << QStringList({"x", "y"});
        QTest::newRow("nothing") << "" << QStringList();
    }

    void additionalFlags()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, flags);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        // No show() is needed. The value is read directly from the field's text.
        QTest::keyClicks(form.flags, typed);
        QCOMPARE(dialog.keyserver().additionalFlags(), flags);
    }

    // Below patch level 28 both texts carry the version note. The buttons stay enabled in both
    // rows, so the note informs and does not block.
    void textsForOlderEngines_data()
    {
        QTest::addColumn<int>("patch");
        QTest::addColumn<QString>("activeDirectory");
        QTest::addColumn<QString>("connectionTitle");
        QTest::newRow("2.2.27") << 27 << "Authenticate via Active Directory (requires GnuPG 2.2.28 or later)"
                                << "Connection Security (requires GnuPG 2.2.28 or later)";
        QTest::newRow("2.2.28") << 28 << "Authenticate via Active Directory"
                                << "Connection Security";
    }

    void textsForOlderEngines()
    {
        QFETCH(int, patch);
        QFETCH(QString, activeDirectory);
        QFETCH(QString, connectionTitle);
        // The engine object is created before the dialog, so the dialog is built while it exists.
        Testing::FakeEngineVersion engine(GpgME::GpgSMEngine, 2, 2, patch);
        EditDirectoryServiceDialog dialog;
        const Form form(dialog);
        QAbstractButton *ad = form.authentication->button(int(Auth::ActiveDirectory));
        QCOMPARE(ad->text(), activeDirectory);
        QVERIFY(ad->isEnabled());
        // The connection box is found as the parent widget of the Plain button, so the buttons
        // must sit directly in the group box.
        auto connectionBox = qobject_cast<QGroupBox *>(form.connection->button(int(Conn::Plain))->parentWidget());
        QVERIFY(connectionBox);
        QCOMPARE(connectionBox->title(), connectionTitle);
        for (QAbstractButton *button : form.connection->buttons()) {
            QVERIFY(button->isEnabled());
        }
    }

    // init cleared the stored group, so the first dialog starts unresized. Its size when shown is
    // the larger of its hint and minimum hint.
    void sizeIsKept()
    {
        QSize natural;
        {
            EditDirectoryServiceDialog first;
            // Nothing stored: the dialog was never resized and takes its natural size when shown.
            QVERIFY(!first.testAttribute(Qt::WA_Resized));
            first.show();
            natural = first.size();
            QCOMPARE(natural, first.sizeHint().expandedTo(first.minimumSizeHint()));
            // Leaving the scope destroys the first dialog. The Size entry read afterwards must be
            // the enlarged size, not the natural one.
            first.resize(natural + QSize(120, 80));
        }
        const TvConfigGroup group
            = TvSharedConfig::openStateConfig()->group(QStringLiteral("EditDirectoryServiceDialog"));
        QCOMPARE(group.readEntry("Size", QSize()), natural + QSize(120, 80));
        // The second dialog is never shown, so it must take the stored size when it is
        // constructed.
        EditDirectoryServiceDialog second;
        QCOMPARE(second.size(), natural + QSize(120, 80));
    }

    // The password is shown only in its field: no tool tip, accessible text, window title or
    // log line carries it.
    void passwordStaysInItsField()
    {
        // A distinctive text, so any match in another text can only come from the password.
        const QString password = QStringLiteral("Pw-7f3e-unique");
        // Records log messages in the two categories while the dialog lives, is toggled and is
        // destroyed.
        Test::LogCapture log({QStringLiteral("org.travo.nimbe.libvemo"), QStringLiteral("org.travo.nimbe.vemo_ui")});
        {
            EditDirectoryServiceDialog dialog;
            const Form form(dialog);
            dialog.setKeyserver(makeKeyserver("h.example", -1, Auth::UserPassword, "u", password, Conn::Default));
            dialog.show();
            QCOMPARE(form.password->password(), password);
            // Every child widget is searched, including those the dialog builds inside its own
            // widgets, across each of the five user-visible texts.
            for (QWidget *w : dialog.findChildren<QWidget *>()) {
                for (const QString &text :
                    {w->toolTip(), w->accessibleName(), w->accessibleDescription(), w->whatsThis(), w->windowTitle()}) {
                    QVERIFY2(!text.contains(password), qPrintable(w->objectName()));
                }
            }
            // Switching away and back runs the authentication handlers, which could otherwise copy
            // the password into a text or a log line.
            form.choose(Auth::Anonymous);
            form.choose(Auth::UserPassword);
        }
        // The log is checked only after the dialog is gone, so anything logged on destruction is
        // included as well.
        for (const Test::LogRecord &record : log.records()) {
            QVERIFY2(!record.message.contains(password), qPrintable(record.message));
        }
        // The state file, where the dialog stores its size, must not contain the password either.
        const QString stateFile = TvSharedConfig::openStateConfig()->filePath();
        QFile file(stateFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(password.toUtf8()));
    }
};

// QTEST_MAIN builds the application object that widgets need and runs each private slot as a test.
// The moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(EditDirectoryServiceDialogTest)
#include "tst_editdirectoryservicedialog.moc"
