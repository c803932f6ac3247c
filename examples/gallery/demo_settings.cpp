// The demo's settings: the engine's options as its own configuration tool shows them, the
// directory services (LDAP servers) of the engine, and the order in which distinguished names
// show their attributes. Each part writes only when the user says so.

#include "configmodule.h"
#include "gallery.h"

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/dnattributeorderconfigwidget.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gpgme++/error.h>

namespace {

// A zero error code means success; otherwise the engine's message follows "Not saved:".
QString outcome(const GpgME::Error &error)
{
    return error.code() ? QStringLiteral("Not saved: %1").arg(QString::fromLocal8Bit(error.asString()))
                        : QStringLiteral("Saved.");
}

// A part of the page with the buttons that act on it and a line that says what happened.
QWidget *withButtons(
    QWidget *content, QDialogButtonBox::StandardButtons buttons, QDialogButtonBox **box, QLabel **status)
{
    // Made without a parent; it gets one when the settings page adds it as a tab. The content is
    // reparented into it. The button box and status label are handed back through box and status,
    // which must point to valid pointers.
    auto part = new QWidget;
    auto layout = new QVBoxLayout(part);
    content->setParent(part);
    layout->addWidget(content, 1);
    *status = new QLabel(part);
    (*status)->setTextFormat(Qt::PlainText);
    layout->addWidget(*status);
    *box = new QDialogButtonBox(buttons, part);
    layout->addWidget(*box);
    return part;
}

QWidget *enginePart()
{
    // Made without a parent because withButtons() reparents it right away.
    Vemo::CryptoConfigModule *module = Gallery::newConfigModule(nullptr);
    QDialogButtonBox *box = nullptr;
    QLabel *status = nullptr;
    QWidget *part = withButtons(
        module, QDialogButtonBox::Save | QDialogButtonBox::Reset | QDialogButtonBox::RestoreDefaults, &box, &status);
    // Each connection uses module as its context, so it ends with the module.
    QObject::connect(box->button(QDialogButtonBox::Save), &QPushButton::clicked, module,
        [module, status] { status->setText(outcome(module->save())); });
    QObject::connect(box->button(QDialogButtonBox::Reset), &QPushButton::clicked, module, [module, status] {
        module->reset();
        status->setText(QStringLiteral("The saved options are shown again."));
    });
    // Only shows the engine's defaults; they are written when the user presses Save.
    QObject::connect(box->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, module, [module, status] {
        module->defaults();
        status->setText(QStringLiteral("The engine's defaults are shown; Save writes them."));
    });
    // Any edit replaces the status line from the last save, reset or restore.
    QObject::connect(module, &Vemo::CryptoConfigModule::changed, status,
        [status] { status->setText(QStringLiteral("Changed, not saved yet.")); });
    return part;
}

// dirmngr's LDAP servers, which gpg and gpgsm use.
QGpgME::CryptoConfigEntry *ldapServers()
{
    // Both the configuration and the entry may be missing, and either gives nullptr.
    QGpgME::CryptoConfig *config = QGpgME::cryptoConfig();
    return config ? config->entry(QStringLiteral("dirmngr"), QStringLiteral("ldapserver")) : nullptr;
}

QWidget *directoryServicesPart()
{
    auto services = new Vemo::DirectoryServicesWidget;
    QDialogButtonBox *box = nullptr;
    QLabel *status = nullptr;
    QWidget *part = withButtons(services, QDialogButtonBox::Apply, &box, &status);
    QGpgME::CryptoConfigEntry *entry = ldapServers();
    // Without the entry the part is still shown, but it is read-only and its button is disabled.
    if (!entry) {
        status->setText(QStringLiteral("This engine has no directory services."));
        services->setReadOnly(true);
        box->setEnabled(false);
        return part;
    }
    // Each configured URL becomes one entry in the widget's list.
    std::vector<Vemo::KeyserverConfig> configs;
    for (const QUrl &url : entry->urlValueList()) {
        configs.push_back(Vemo::KeyserverConfig::fromUrl(url));
    }
    services->setKeyservers(configs);
    services->setReadOnly(entry->isReadOnly());
    QObject::connect(services, &Vemo::DirectoryServicesWidget::changed, status,
        [status] { status->setText(QStringLiteral("Changed, not saved yet.")); });
    QObject::connect(box->button(QDialogButtonBox::Apply), &QPushButton::clicked, services, [services, status] {
        // Looks the entry up again on each Apply instead of keeping the pointer from setup; if it
        // is gone, the click does nothing.
        QGpgME::CryptoConfigEntry *entry = ldapServers();
        if (!entry) {
            return;
        }
        QList<QUrl> urls;
        for (const Vemo::KeyserverConfig &config : services->keyservers()) {
            urls.push_back(config.toUrl());
        }
        // When the entry refuses the list, nothing is synced and the status line names the cause.
        if (!entry->setURLValueList(urls)) {
            status->setText(QStringLiteral("Not saved: dirmngr cannot be given one of these servers."));
            return;
        }
        // sync(true) writes the changed configuration, and outcome() turns its error into the
        // status text.
        status->setText(outcome(QGpgME::cryptoConfig()->sync(true)));
    });
    return part;
}

QWidget *attributeOrderPart()
{
    // Starts from the order in effect now.
    auto editor = new Vemo::DNAttributeOrderConfigWidget;
    editor->setAttributeOrder(Vemo::DNAttributes::order());
    QDialogButtonBox *box = nullptr;
    QLabel *status = nullptr;
    QWidget *part = withButtons(editor, QDialogButtonBox::Apply, &box, &status);
    status->setText(QStringLiteral("Names of X.509 certificates show their attributes in this order."));
    QObject::connect(box->button(QDialogButtonBox::Apply), &QPushButton::clicked, editor, [editor, status] {
        // Sets the order for every name shown from now on, not only the names on this page.
        Vemo::DNAttributes::setOrder(editor->attributeOrder());
        status->setText(QStringLiteral("Every name is shown in the new order from now on."));
    });
    return part;
}

// The tab widget takes ownership of the three parts, which were made without parents.
QWidget *settingsPage(QWidget *parent)
{
    auto parts = new QTabWidget(parent);
    parts->addTab(enginePart(), QStringLiteral("GnuPG"));
    parts->addTab(directoryServicesPart(), QStringLiteral("Directory services"));
    parts->addTab(attributeOrderPart(), QStringLiteral("Name attributes"));
    return parts;
}

// Position 40 places the page after create at 30 and before the audit log at 50.
const bool settings = Gallery::addDemoPage(40, QStringLiteral("settings"), QStringLiteral("Settings"), settingsPage);

} // namespace
