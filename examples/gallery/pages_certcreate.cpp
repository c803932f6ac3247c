// Pages of the OpenPGP certificate creation dialog: empty, filled in, and with errors shown.

#include "gallery.h"

#include <Vemo/engine/keyparameters.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/widgets/animatedexpander.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>

#include <QDate>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The dialog inside a page of its own rather than in a window.
Vemo::OpenPGPCertificateCreationDialog *embeddedDialog(QWidget *page)
{
    auto layout = new QVBoxLayout(page);
    auto dialog = new Vemo::OpenPGPCertificateCreationDialog(page);
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
    return dialog;
}

QWidget *emptyPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    embeddedDialog(page);
    return page;
}

QWidget *filledPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto dialog = embeddedDialog(page);
    Vemo::KeyParameters parameters(Vemo::KeyParameters::OpenPGP);
    parameters.setKeyType(GpgME::Subkey::AlgoRSA);
    parameters.setKeyLength(4096);
    parameters.setName(QStringLiteral("Ada Lovelace"));
    parameters.setEmail(QStringLiteral("ada@example.com"));
    parameters.setExpirationDate(QDate::currentDate().addYears(2));
    parameters.setKeyUsage(Vemo::KeyUsage(Vemo::KeyUsage::Certify | Vemo::KeyUsage::Group));
    dialog->showTeamKeyOption(true);
    dialog->setKeyParameters(parameters);
    dialog->setProtectKeyWithPassword(true);
    dialog->findChild<AnimatedExpander *>()->setExpanded(true);
    return page;
}

QWidget *errorsPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto dialog = embeddedDialog(page);
    dialog->setName(QStringLiteral("Ada <ada>"));
    dialog->setEmail(QStringLiteral("ada@"));
    // Errors appear when editing of a field ends, as after the user left it.
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>()) {
        Q_EMIT edit->editingFinished();
    }
    return page;
}

const bool registeredEmpty = Gallery::addPage(QStringLiteral("certificate-creation-empty"), emptyPage);
const bool registeredFilled = Gallery::addPage(QStringLiteral("certificate-creation-filled"), filledPage);
const bool registeredErrors = Gallery::addPage(QStringLiteral("certificate-creation-errors"), errorsPage);

} // namespace
