/*
 * Implements the dialog that edits one LDAP directory service through a private class holding
 * pointers to its widgets. The constructor builds the widgets, routes every edit to
 * updateWidgetStates and restores the saved dialog size. updateWidgetStates enables the port and
 * credential fields, refreshes the OK button and shows the first input problem. setKeyserver fills
 * the widgets from a value, then records both that value and what the widgets show of it.
 * keyserver() compares the widgets' current reading with that record and replaces only the fields
 * that differ in the value handed in; the destructor saves the size.
 */
#include <Vemo/config/editdirectoryservicedialog.h>

#include <Vemo/config/keyserverconfig.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/platform/tvcollapsiblegroupbox.h>
#include <Vemo/platform/tvcolorscheme.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvpasswordlineedit.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/ldapserver.h>
#include <Vemo/widgets/applicationpalettewatcher.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

using namespace Vemo;

namespace {

// 389 is the standard LDAP port and 636 the standard port for LDAP over TLS; the spin box shows
// one of them while "Use default" is checked.
constexpr int defaultPort = 389;

// The active group's error colours in every group, so that the message reads the same in an
// inactive or disabled window.
void applyErrorPalette(QLabel *label)
{
    const TvColorScheme scheme(QPalette::Active, TvColorScheme::View);
    QPalette palette;
    palette.setBrush(QPalette::Window, scheme.background(TvColorScheme::NegativeBackground));
    palette.setBrush(QPalette::WindowText, scheme.foreground(TvColorScheme::NegativeText));
    label->setPalette(palette);
}
constexpr int defaultTlsTunnelPort = 636;

const char stateGroupName[] = "EditDirectoryServiceDialog";
const char sizeKey[] = "Size";

// Only the tunnel has its own port: TlsTunnel gives 636, while Default, Plain and StartTls all
// give 389.
int defaultPortFor(int connectionId)
{
    return connectionId == int(KeyserverConnection::TlsTunnel) ? defaultTlsTunnelPort : defaultPort;
}

// The engine keeps a directory service as colon-separated fields, so a ':' would shift the later
// fields and a line break would end the entry.
bool breaksEngineFields(const QString &text)
{
    // Other_Control covers line breaks and tabs, so a pasted multi-line value is refused as well
    // as one with a colon.
    for (const QChar c : text) {
        if (c == u':' || c.category() == QChar::Other_Control) {
            return true;
        }
    }
    return false;
}

// Splits on commas and trims each part, so " a, ,b,," yields ["a", "b"]; an empty text yields an
// empty list.
QStringList parseAdditionalFlags(const QString &text)
{
    QStringList flags;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString flag = part.trimmed();
        // A part of blanks only is no flag.
        if (!flag.isEmpty()) {
            flags.append(flag);
        }
    }
    return flags;
}

} // namespace

class EditDirectoryServiceDialog::Private
{
public:
    explicit Private(EditDirectoryServiceDialog *qq);

    void setupUi();
    void updateWidgetStates();
    bool inputIsAcceptable();
    void readConfig();
    void writeConfig();
    KeyserverConfig shownKeyserver() const;

    // setupUi checks one button in each exclusive group and setKeyserver only checks a button that
    // exists, so both getters return a registered enum id rather than -1.
    int connectionId() const { return connectionGroup->checkedId(); }
    int authenticationId() const { return authenticationGroup->checkedId(); }

    EditDirectoryServiceDialog *const q;
    // Assigned in setupUi; the widgets belong to their Qt parents, so Private only points at them
    // and deletes none.
    QLineEdit *hostEdit = nullptr;
    QLabel *hostErrorLabel = nullptr;
    QSpinBox *portSpinBox = nullptr;
    QCheckBox *useDefaultPortCheckBox = nullptr;
    QButtonGroup *authenticationGroup = nullptr;
    QLineEdit *userEdit = nullptr;
    TvPasswordLineEdit *passwordEdit = nullptr;
    QButtonGroup *connectionGroup = nullptr;
    TvCollapsibleGroupBox *advancedSettings = nullptr;
    QLineEdit *baseDnEdit = nullptr;
    QLineEdit *additionalFlagsEdit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    // The value handed in and what the widgets showed of it then: a field whose widgets still
    // show the same keeps the value's own (a port 0 that the spin box cannot show, a stored
    // server string's spelling).
    KeyserverConfig given;
    // Taken from shownKeyserver() right after the widgets were filled, so ports are -1 for "Use
    // default" and credentials are empty unless user and password authentication is chosen.
    KeyserverConfig shown;
};

EditDirectoryServiceDialog::Private::Private(EditDirectoryServiceDialog *qq) : q(qq)
{
    // Must come before the connects below, because every widget pointer is null until setupUi has
    // run.
    setupUi();

    // textEdited fires only for user edits, not for setText, so setKeyserver has to call
    // updateWidgetStates itself.
    QObject::connect(hostEdit, &QLineEdit::textEdited, q, [this]() { updateWidgetStates(); });
    QObject::connect(useDefaultPortCheckBox, &QCheckBox::toggled, q, [this]() { updateWidgetStates(); });
    QObject::connect(authenticationGroup, &QButtonGroup::idToggled, q, [this]() { updateWidgetStates(); });
    QObject::connect(userEdit, &QLineEdit::textEdited, q, [this]() { updateWidgetStates(); });
    QObject::connect(passwordEdit, &TvPasswordLineEdit::passwordChanged, q, [this]() { updateWidgetStates(); });
    QObject::connect(connectionGroup, &QButtonGroup::idToggled, q, [this]() { updateWidgetStates(); });
    // Their text is checked too: the engine's server syntax cannot carry every character.
    QObject::connect(baseDnEdit, &QLineEdit::textEdited, q, [this]() { updateWidgetStates(); });
    QObject::connect(additionalFlagsEdit, &QLineEdit::textEdited, q, [this]() { updateWidgetStates(); });
    // No further check on accept: OK can only be pressed while inputIsAcceptable() holds.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, q, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, q, &QDialog::reject);

    // Runs before shown is taken, so the snapshot reads the spin box and OK state as the defaults
    // set them; with given still default-constructed, both describe the same empty anonymous
    // server and keyserver() returns given unchanged.
    updateWidgetStates();
    shown = shownKeyserver();
    readConfig();
    q->setWindowTitle(tvi18nc("@title:window", "Edit Directory Service"));
}

void EditDirectoryServiceDialog::Private::setupUi()
{
    // Only the texts of two labels depend on this: when false they note the GnuPG 2.2.28
    // requirement, and no choice is disabled.
    const bool engineKnowsNewFlags = engineIsVersion(2, 2, 28, GpgME::GpgSMEngine);
    auto mainLayout = new QVBoxLayout(q);

    {
        auto serverWidget = new QWidget(q);
        auto grid = new QGridLayout(serverWidget);
        grid->setColumnStretch(2, 1);

        hostEdit = new QLineEdit(serverWidget);
        hostEdit->setObjectName(QStringLiteral("hostEdit"));
        hostEdit->setClearButtonEnabled(true);
        hostEdit->setToolTip(
            tvi18nc("@info:tooltip", "Enter the name or IP address of the server hosting the directory service."));
        auto hostLabel = new QLabel(tvi18nc("@label:textbox", "Host:"), serverWidget);
        hostLabel->setBuddy(hostEdit);
        grid->addWidget(hostLabel, 0, 0);
        // A span of -1 runs the host edit to the last column, across the port row's checkbox
        // column.
        grid->addWidget(hostEdit, 0, 1, 1, -1);

        hostErrorLabel = new QLabel(serverWidget);
        applyErrorPalette(hostErrorLabel);
        // Still right after a switch between light and dark.
        QObject::connect(new ApplicationPaletteWatcher(hostErrorLabel), &ApplicationPaletteWatcher::paletteChanged,
            hostErrorLabel, [this]() { applyErrorPalette(hostErrorLabel); });
        // Plain text, so a message is always shown as written and never read as markup.
        hostErrorLabel->setTextFormat(Qt::PlainText);
        hostErrorLabel->setWordWrap(true);
        hostErrorLabel->setVisible(false);
        grid->addWidget(hostErrorLabel, 1, 1, 1, 2);

        portSpinBox = new QSpinBox(serverWidget);
        portSpinBox->setObjectName(QStringLiteral("portSpinBox"));
        // The range starts at 1, so a stored port 0 cannot be shown; setKeyserver maps 0 to the
        // default instead.
        portSpinBox->setRange(1, 65535);
        portSpinBox->setToolTip(tvxi18nc("@info:tooltip",
            "<b>(Optional, the default is fine in most cases)</b> Pick the port number the directory service is "
            "listening on."));
        auto portLabel = new QLabel(tvi18nc("@label:spinbox", "Port:"), serverWidget);
        portLabel->setBuddy(portSpinBox);
        grid->addWidget(portLabel, 2, 0);
        grid->addWidget(portSpinBox, 2, 1);

        useDefaultPortCheckBox = new QCheckBox(tvi18nc("@option:check", "Use default"), serverWidget);
        useDefaultPortCheckBox->setObjectName(QStringLiteral("useDefaultPortCheckBox"));
        // Checked at start to match a fresh value's port of -1.
        useDefaultPortCheckBox->setChecked(true);
        grid->addWidget(useDefaultPortCheckBox, 2, 2);

        mainLayout->addWidget(serverWidget);
    }

    {
        auto groupBox = new QGroupBox(tvi18nc("@title", "Authentication"), q);
        auto layout = new QVBoxLayout(groupBox);
        authenticationGroup = new QButtonGroup(groupBox);
        authenticationGroup->setObjectName(QStringLiteral("authenticationGroup"));

        auto anonymous = new QRadioButton(tvi18nc("@option:radio", "Anonymous"), groupBox);
        anonymous->setToolTip(
            tvi18nc("@info:tooltip", "Use an anonymous LDAP server that does not require authentication."));
        anonymous->setChecked(true);
        // Button ids are the enum values, so checkedId() converts straight back to
        // KeyserverAuthentication in shownKeyserver().
        authenticationGroup->addButton(anonymous, int(KeyserverAuthentication::Anonymous));
        layout->addWidget(anonymous);

        auto activeDirectory = new QRadioButton(engineKnowsNewFlags
                ? tvi18nc("@option:radio", "Authenticate via Active Directory")
                : tvi18nc("@option:radio", "Authenticate via Active Directory (requires GnuPG 2.2.28 or later)"),
            groupBox);
        activeDirectory->setToolTip(tvi18nc("@info:tooltip",
            "On Windows, authenticate to the LDAP server using the Active Directory with the current user."));
        authenticationGroup->addButton(activeDirectory, int(KeyserverAuthentication::ActiveDirectory));
        layout->addWidget(activeDirectory);

        auto userPassword = new QRadioButton(tvi18nc("@option:radio", "Authenticate with user and password"), groupBox);
        userPassword->setToolTip(
            tvi18nc("@info:tooltip", "Authenticate to the LDAP server with your LDAP credentials."));
        authenticationGroup->addButton(userPassword, int(KeyserverAuthentication::UserPassword));
        layout->addWidget(userPassword);

        auto credentials = new QWidget(groupBox);
        auto grid = new QGridLayout(credentials);
        grid->setColumnStretch(1, 1);

        userEdit = new QLineEdit(credentials);
        userEdit->setObjectName(QStringLiteral("userEdit"));
        userEdit->setClearButtonEnabled(true);
        userEdit->setToolTip(
            tvi18nc("@info:tooltip", "Enter your LDAP user resp. Bind DN for authenticating to the LDAP server."));
        auto userLabel = new QLabel(tvi18nc("@label:textbox", "User:"), credentials);
        userLabel->setBuddy(userEdit);
        grid->addWidget(userLabel, 0, 0);
        grid->addWidget(userEdit, 0, 1);

        passwordEdit = new TvPasswordLineEdit(credentials);
        passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
        passwordEdit->setClearButtonEnabled(true);
        passwordEdit->setToolTip(tvxi18nc("@info:tooltip",
            "Enter your password for authenticating to the LDAP server.<nl/><warning>The password will be saved in "
            "the clear in a configuration file in your home directory.</warning>"));
        auto passwordLabel = new QLabel(tvi18nc("@label:textbox", "Password:"), credentials);
        passwordLabel->setBuddy(passwordEdit);
        grid->addWidget(passwordLabel, 1, 0);
        grid->addWidget(passwordEdit, 1, 1);

        layout->addWidget(credentials);
        mainLayout->addWidget(groupBox);
    }

    {
        auto groupBox = new QGroupBox(engineKnowsNewFlags
                ? tvi18nc("@title", "Connection Security")
                : tvi18nc("@title", "Connection Security (requires GnuPG 2.2.28 or later)"),
            q);
        auto layout = new QVBoxLayout(groupBox);
        connectionGroup = new QButtonGroup(groupBox);
        connectionGroup->setObjectName(QStringLiteral("connectionGroup"));

        // One row per connection choice; the loop below adds a radio button for each with the enum
        // value as its id and checks only Default.
        const struct
        {
            KeyserverConnection connection;
            QString text;
            QString toolTip;
        } choices[] = {
            {KeyserverConnection::Default,
                tvi18nc("@option:radio", "Use default connection (probably not TLS secured)"),
                tvxi18nc("@info:tooltip",
                    "Use GnuPG's default to connect to the LDAP server. By default, GnuPG 2.3 and earlier use a "
                    "plain, not TLS secured connection. <b>(Not recommended)</b>")},
            {KeyserverConnection::Plain, tvi18nc("@option:radio", "Do not use a TLS secured connection"),
                tvxi18nc("@info:tooltip",
                    "Use a plain, not TLS secured connection to connect to the LDAP server. <b>(Not "
                    "recommended)</b>")},
            {KeyserverConnection::StartTls, tvi18nc("@option:radio", "Use TLS secured connection"),
                tvxi18nc("@info:tooltip",
                    "Use a standard TLS secured connection (initiated with STARTTLS) to connect to the LDAP server. "
                    "<b>(Recommended)</b>")},
            {KeyserverConnection::TlsTunnel, tvi18nc("@option:radio", "Tunnel LDAP through a TLS connection"),
                tvxi18nc("@info:tooltip",
                    "Use a TLS secured connection through which the connection to the LDAP server is tunneled. "
                    "<b>(Not recommended)</b>")},
        };
        for (const auto &choice : choices) {
            auto button = new QRadioButton(choice.text, groupBox);
            button->setToolTip(choice.toolTip);
            button->setChecked(choice.connection == KeyserverConnection::Default);
            connectionGroup->addButton(button, int(choice.connection));
            layout->addWidget(button);
        }
        mainLayout->addWidget(groupBox);
    }

    {
        advancedSettings = new TvCollapsibleGroupBox(q);
        advancedSettings->setObjectName(QStringLiteral("advancedSettings"));
        advancedSettings->setTitle(tvi18nc("@title", "Advanced Settings"));
        auto grid = new QGridLayout(advancedSettings);
        grid->setColumnStretch(1, 1);

        baseDnEdit = new QLineEdit(advancedSettings);
        baseDnEdit->setObjectName(QStringLiteral("baseDnEdit"));
        baseDnEdit->setClearButtonEnabled(true);
        baseDnEdit->setToolTip(tvxi18nc("@info:tooltip",
            "<b>(Optional, can usually be left empty)</b> Enter the base DN for this LDAP server to limit searches to "
            "only that subtree of the directory."));
        auto baseDnLabel = new QLabel(tvi18nc("@label:textbox", "Base DN:"), advancedSettings);
        baseDnLabel->setBuddy(baseDnEdit);
        grid->addWidget(baseDnLabel, 0, 0);
        grid->addWidget(baseDnEdit, 0, 1);

        additionalFlagsEdit = new QLineEdit(advancedSettings);
        additionalFlagsEdit->setObjectName(QStringLiteral("additionalFlagsEdit"));
        additionalFlagsEdit->setClearButtonEnabled(true);
        additionalFlagsEdit->setToolTip(tvxi18nc("@info:tooltip",
            "Here you can enter additional flags that are not yet (or no longer) supported by Vemora. For example, "
            "older versions of GnuPG use <code>ldaps</code> to request a TLS secured connection."));
        auto flagsLabel = new QLabel(tvi18nc("@label:textbox", "Additional flags:"), advancedSettings);
        flagsLabel->setBuddy(additionalFlagsEdit);
        grid->addWidget(flagsLabel, 1, 0);
        grid->addWidget(additionalFlagsEdit, 1, 1);

        mainLayout->addWidget(advancedSettings);
    }

    // Takes any extra height, so the groups keep their size when the dialog grows.
    mainLayout->addStretch(1);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, q);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    TvGuiItem::assign(buttonBox->button(QDialogButtonBox::Ok), TvStandardGuiItem::ok());
    TvGuiItem::assign(buttonBox->button(QDialogButtonBox::Cancel), TvStandardGuiItem::cancel());
    mainLayout->addWidget(buttonBox);
}

void EditDirectoryServiceDialog::Private::updateWidgetStates()
{
    const bool useDefaultPort = useDefaultPortCheckBox->isChecked();
    portSpinBox->setEnabled(!useDefaultPort);
    if (useDefaultPort) {
        // The spin box only shows the default here; shownKeyserver() still stores -1, so e.g.
        // switching to TlsTunnel shows 636 while the value keeps "no port".
        portSpinBox->setValue(defaultPortFor(connectionId()));
    }
    const bool withCredentials = authenticationId() == int(KeyserverAuthentication::UserPassword);
    // Disabled credentials stay in their edits but are left out of shownKeyserver() and of the
    // checks.
    userEdit->setEnabled(withCredentials);
    passwordEdit->setEnabled(withCredentials);
    // Recomputed after every edit, so OK tracks the input without a separate validation step.
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(inputIsAcceptable());
}

bool EditDirectoryServiceDialog::Private::inputIsAcceptable()
{
    const QString host = hostEdit->text().trimmed();
    QUrl url;
    // QUrl judges the host syntax; the trimmed text is used because shownKeyserver() stores the
    // host trimmed as well.
    url.setHost(host, QUrl::DecodedMode);
    const bool hostIsValid = url.isValid();

    const bool withCredentials = authenticationId() == int(KeyserverAuthentication::UserPassword);
    const QString user = userEdit->text().trimmed();
    const QString password = passwordEdit->password();
    // Missing credentials show no message; they only keep OK disabled.
    const bool credentialsMissing = withCredentials && (user.isEmpty() || password.isEmpty());

    // Only the fields that keyserver() hands on count: the disabled credentials are dropped.
    QString problem;
    // The checks run in the order of the form, and only the first problem found reaches the single
    // error label.
    if (!hostIsValid) {
        problem = tvi18nc(
            "@info", "Error: Enter a hostname in the correct format, like %1.", QStringLiteral("ldap.example.com"));
    } else if (breaksEngineFields(host)) {
        problem = tvi18nc("@info", "Error: The host must not contain a colon or a control character.");
    } else if (withCredentials && breaksEngineFields(user)) {
        problem = tvi18nc("@info", "Error: The user must not contain a colon or a control character.");
    } else if (withCredentials && breaksEngineFields(password)) {
        problem = tvi18nc("@info", "Error: The password must not contain a colon or a control character.");
    } else if (breaksEngineFields(baseDnEdit->text().trimmed())) {
        problem = tvi18nc("@info", "Error: The base DN must not contain a colon or a control character.");
    } else if (breaksEngineFields(additionalFlagsEdit->text())) {
        problem = tvi18nc("@info", "Error: The additional flags must not contain a colon or a control character.");
    }
    hostErrorLabel->setText(problem);
    hostErrorLabel->setVisible(!problem.isEmpty());

    // An empty host is refused here on its own, independent of whatever QUrl reports for it.
    return !host.isEmpty() && !credentialsMissing && problem.isEmpty();
}

void EditDirectoryServiceDialog::Private::readConfig()
{
    const TvConfigGroup group = TvSharedConfig::openStateConfig()->group(stateGroupName);
    // (-1, -1) stands for "nothing saved": the dialog resizes only when both stored dimensions are
    // non-negative.
    const QSize size = group.readEntry(sizeKey, QSize(-1, -1));
    if (size.width() >= 0 && size.height() >= 0) {
        q->resize(size);
    }
}

void EditDirectoryServiceDialog::Private::writeConfig()
{
    TvConfigGroup group = TvSharedConfig::openStateConfig()->group(stateGroupName);
    group.writeEntry(sizeKey, q->size());
    // Written out at once, since this runs from the destructor.
    group.sync();
}

// Private's constructor builds, connects and sizes everything, so the dialog is usable on return.
EditDirectoryServiceDialog::EditDirectoryServiceDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), d(std::make_unique<Private>(this))
{ }

EditDirectoryServiceDialog::~EditDirectoryServiceDialog()
{
    // The size is saved whenever the object is destroyed, whether the user pressed OK or Cancel.
    d->writeConfig();
}

// Fills every widget, even disabled ones, then takes the snapshots that keyserver() compares
// against.
void EditDirectoryServiceDialog::setKeyserver(const KeyserverConfig &keyserver)
{
    d->hostEdit->setText(keyserver.host());

    // Taken from the value rather than the widgets, because the connection buttons are only set
    // further down; a TlsTunnel value with port -1 shows 636 at once.
    const int connection = int(keyserver.connection());
    // dirmngr takes port 0 for no port.
    const bool defaultPort = keyserver.port() == -1 || keyserver.port() == 0;
    d->useDefaultPortCheckBox->setChecked(defaultPort);
    d->portSpinBox->setValue(defaultPort ? defaultPortFor(connection) : keyserver.port());

    // A value whose authentication has no button leaves the current choice checked.
    if (QAbstractButton *button = d->authenticationGroup->button(int(keyserver.authentication()))) {
        button->setChecked(true);
    }
    // Filled even when another authentication is chosen, so switching to user and password shows
    // the value's credentials.
    d->userEdit->setText(keyserver.user());
    d->passwordEdit->setPassword(keyserver.password());

    if (QAbstractButton *button = d->connectionGroup->button(connection)) {
        button->setChecked(true);
    }

    d->baseDnEdit->setText(keyserver.ldapBaseDn());
    const QStringList flags = keyserver.additionalFlags();
    d->additionalFlagsEdit->setText(flags.join(u','));
    // Expanded only when an advanced field has content, e.g. a base DN or at least one flag.
    d->advancedSettings->setExpanded(!keyserver.ldapBaseDn().isEmpty() || !flags.isEmpty());

    d->updateWidgetStates();
    // given is assigned after updateWidgetStates and before shown, so shown reflects every widget
    // as this value fills it.
    d->given = keyserver;
    d->shown = d->shownKeyserver();
}

// Starts from given and overwrites only the fields whose widget reading moved since setKeyserver;
// e.g. a given port 0 shows as "Use default" and stays 0 unless the port widgets change.
KeyserverConfig EditDirectoryServiceDialog::keyserver() const
{
    const KeyserverConfig now = d->shownKeyserver();
    const KeyserverConfig &was = d->shown;
    KeyserverConfig result = d->given;
    bool changed = false;
    // Records whether anything differed and returns the same flag, so each test below both decides
    // its field and counts towards changed.
    const auto take = [&changed](bool differs) {
        changed = changed || differs;
        return differs;
    };
    if (take(now.host() != was.host())) {
        result.setHost(now.host());
    }
    if (take(now.port() != was.port())) {
        result.setPort(now.port());
    }
    // Credentials go with the authentication: another one takes them from the widgets.
    const bool authenticationChanged = take(now.authentication() != was.authentication());
    if (authenticationChanged) {
        result.setAuthentication(now.authentication());
    }
    // Forced when the authentication changed: switching from user and password to Active Directory
    // reads an empty user and password, so credentials given earlier are not carried over.
    if (take(authenticationChanged || now.user() != was.user())) {
        result.setUser(now.user());
    }
    if (take(authenticationChanged || now.password() != was.password())) {
        result.setPassword(now.password());
    }
    if (take(now.connection() != was.connection())) {
        result.setConnection(now.connection());
    }
    if (take(now.ldapBaseDn() != was.ldapBaseDn())) {
        result.setLdapBaseDn(now.ldapBaseDn());
    }
    if (take(now.additionalFlags() != was.additionalFlags())) {
        result.setAdditionalFlags(now.additionalFlags());
    }
    // Nothing changed returns given itself, stored string included; a change to a value that is no
    // stored string returns result, whose setters have already cleared its stored URL.
    if (!changed || !QGpgME::isStoredLdapServerUrl(d->given.toUrl())) {
        return changed ? result : d->given;
    }
    // A stored server string keeps the spelling of what was not changed.
    // The host goes as shown (typed, or as stored), which QUrl does not keep.
    const QUrl kept
        = QGpgME::editedLdapServerUrl(d->given.toUrl(), QGpgME::ldapServerUrlWithHost(result.toUrl(), result.host()));
    // If the merged URL no longer counts as a stored string, the field-wise result is returned
    // instead.
    return QGpgME::isStoredLdapServerUrl(kept) ? KeyserverConfig::fromUrl(kept) : result;
}

// Reads the widgets into a fresh value in the form keyserver() compares: host, user and base DN
// trimmed, the password taken as typed.
KeyserverConfig EditDirectoryServiceDialog::Private::shownKeyserver() const
{
    KeyserverConfig keyserver;
    keyserver.setHost(hostEdit->text().trimmed());
    // "Use default" always gives -1, whatever the spin box shows.
    keyserver.setPort(useDefaultPortCheckBox->isChecked() ? -1 : portSpinBox->value());
    const auto authentication = KeyserverAuthentication(authenticationId());
    keyserver.setAuthentication(authentication);
    // Only the user and password choice carries credentials; any other leaves both empty.
    if (authentication == KeyserverAuthentication::UserPassword) {
        keyserver.setUser(userEdit->text().trimmed());
        keyserver.setPassword(passwordEdit->password());
    }
    keyserver.setConnection(KeyserverConnection(connectionId()));
    keyserver.setLdapBaseDn(baseDnEdit->text().trimmed());
    // Flags go through the same comma split as the input check, so blank parts never become empty
    // flags.
    keyserver.setAdditionalFlags(parseAdditionalFlags(additionalFlagsEdit->text()));
    return keyserver;
}
