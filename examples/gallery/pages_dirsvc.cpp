// Pages of the directory-service configuration: the list of services and the dialog that edits
// one, and the file name requester that the path options use.

#include "gallery.h"

#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/widgets/filenamerequester.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Puts the services list and two file name requesters on the left and an embedded edit dialog on
// the right, each preset with sample values.
QWidget *directoryServicesPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QHBoxLayout(page);

    auto listBox = new QGroupBox(QStringLiteral("Directory services"), page);
    auto listLayout = new QVBoxLayout(listBox);
    auto services = new Vemo::DirectoryServicesWidget(listBox);
    Vemo::KeyserverConfig ldap;
    ldap.setHost(QStringLiteral("ldap.example.org"));
    ldap.setConnection(Vemo::KeyserverConnection::StartTls);
    Vemo::KeyserverConfig activeDirectory;
    // A second entry that sets only the authentication, leaving host and connection at their
    // defaults.
    activeDirectory.setAuthentication(Vemo::KeyserverAuthentication::ActiveDirectory);
    services->setKeyservers({ldap, activeDirectory});
    listLayout->addWidget(services);

    // The requester box is a child of listBox and sits in its layout below the services list.
    auto requesterBox = new QGroupBox(QStringLiteral("File name requester"), listBox);
    auto requesterLayout = new QFormLayout(requesterBox);
    auto file = new Vemo::FileNameRequester(requesterBox);
    file->setFileName(QStringLiteral("/var/log/dirmngr.log"));
    requesterLayout->addRow(QStringLiteral("Log file:"), file);
    // Given a filter of directories without the dot entries, this requester is set up for a folder
    // rather than a file.
    auto folder = new Vemo::FileNameRequester(QDir::Dirs | QDir::NoDotAndDotDot, requesterBox);
    folder->setFileName(QStringLiteral("/etc/gnupg/trusted-certs"));
    requesterLayout->addRow(QStringLiteral("Folder:"), folder);
    listLayout->addWidget(requesterBox);
    layout->addWidget(listBox);

    // The edit dialog inside the page, showing a server with its advanced settings.
    auto dialog = new Vemo::EditDirectoryServiceDialog(page);
    // Qt::Widget makes the dialog a plain child that the layout can place, but changing the flags
    // hides it, so the show() below is needed.
    dialog->setWindowFlags(Qt::Widget);
    Vemo::KeyserverConfig edited;
    edited.setHost(QStringLiteral("ldap.example.org"));
    edited.setPort(3269);
    edited.setConnection(Vemo::KeyserverConnection::StartTls);
    edited.setLdapBaseDn(QStringLiteral("ou=certificates,o=Example"));
    dialog->setKeyserver(edited);
    dialog->show();
    layout->addWidget(dialog);
    return page;
}

// Registers the page as directory-services while this file's statics are initialized; the returned
// flag is not read.
const bool registered = Gallery::addPage(QStringLiteral("directory-services"), directoryServicesPage);

} // namespace
