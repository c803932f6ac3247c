// The demo's certificate creation: the dialog collects the settings, a key generation job of the
// engine makes the key while a progress dialog shows that something happens, and the key cache
// lists the new key so that every view of the demo shows it.

#include "gallery.h"
#include "keyviews.h"

#include <Vemo/engine/keyparameters.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/widgets/openpgpcertificatecreationdialog.h>
#include <Vemo/widgets/progressdialog.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gpgme++/keygenerationresult.h>

namespace {

// Copies the parameters, so the dialog's own settings stay untouched when the control statement is
// added.
void generate(QWidget *page, QLabel *status, const Vemo::KeyParameters &chosen, bool protect)
{
    Vemo::KeyParameters parameters = chosen;
    if (!protect) {
        // Without a passphrase the agent asks nobody: what the user chose in the dialog.
        parameters.setControlStatements({QStringLiteral("%no-protection")});
    }
    // There may be no OpenPGP protocol at all; in that case the page only reports this and opens
    // no progress dialog.
    QGpgME::KeyGenerationJob *job = QGpgME::openpgp() ? QGpgME::openpgp()->keyGenerationJob() : nullptr;
    if (!job) {
        status->setText(QStringLiteral("This engine cannot generate OpenPGP keys."));
        return;
    }
    // A minimum duration of 0 shows the dialog at once, and modality keeps the user from acting on
    // the page meanwhile.
    auto progress = new Vemo::ProgressDialog(job, QStringLiteral("Generating the key ..."), page);
    progress->setModal(true);
    progress->setMinimumDuration(0);
    // Using status as the context drops the handler if the label is gone. On success, reloading
    // the OpenPGP part of the cache makes every view follow, the list on this page included. The
    // fingerprint is hex text, so Latin-1 decodes it.
    QObject::connect(
        job, &QGpgME::KeyGenerationJob::result, status, [status](const GpgME::KeyGenerationResult &result) {
            if (result.error().code()) {
                status->setText(QStringLiteral("The key was not created: %1")
                        .arg(QString::fromLocal8Bit(result.error().asString())));
                return;
            }
            status->setText(QStringLiteral("Created the key %1; every view lists it once the cache has read it.")
                    .arg(QString::fromLatin1(result.fingerprint())));
            Vemo::KeyCache::mutableInstance()->reload(GpgME::OpenPGP);
        });
    // The job receives the parameters as text. A nonzero code means it did not start, and the
    // status line says so.
    if (const GpgME::Error error = job->start(parameters.toString()); error.code()) {
        status->setText(
            QStringLiteral("The key generation did not start: %1").arg(QString::fromLocal8Bit(error.asString())));
    }
}

QWidget *createPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    auto intro
        = new QLabel(QStringLiteral("A new OpenPGP certificate (key pair) for yourself, made in the demo's GnuPG "
                                    "home. The dialog explains every field."),
            page);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto create = new QPushButton(QStringLiteral("Create OpenPGP Certificate ..."), page);
    create->setObjectName(QStringLiteral("create"));
    layout->addWidget(create, 0, Qt::AlignLeft);
    auto status = new QLabel(page);
    status->setObjectName(QStringLiteral("status"));
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    layout->addWidget(status);
    // The key cache lists the new key, and this view (like every other) follows the cache.
    layout->addWidget(new QLabel(QStringLiteral("Your certificates:"), page));
    // newKeyView() hands back its proxy through the pointer, which is used right away, so it must
    // be set.
    Vemo::KeyListSortFilterProxyModel *proxy = nullptr;
    QTreeView *own = Gallery::newKeyView(page, &proxy);
    // Keeps only the keys matching the filter with the ID "my-certificates".
    proxy->setKeyFilter(Vemo::KeyFilterManager::instance()->keyFilterByID(QStringLiteral("my-certificates")));
    own->sortByColumn(Vemo::AbstractKeyListModel::NameColumn, Qt::AscendingOrder);
    layout->addWidget(own, 1);

    // Each click makes a new dialog, prefilled with a demo name and address. WA_DeleteOnClose
    // frees it when it closes, and open() returns at once without blocking.
    QObject::connect(create, &QPushButton::clicked, page, [page, status] {
        auto dialog = new Vemo::OpenPGPCertificateCreationDialog(page);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setName(QStringLiteral("Dana Demo"));
        dialog->setEmail(QStringLiteral("dana@example.org"));
        // The QPointer checks that the dialog still exists before its settings are read, since it
        // deletes itself on close.
        QObject::connect(dialog, &QDialog::accepted, page, [page, status, dialog = QPointer(dialog)] {
            if (dialog) {
                generate(page, status, dialog->keyParameters(), dialog->protectKeyWithPassword());
            }
        });
        dialog->open();
    });
    return page;
}

// Position 30 places the page after the compose page at 20.
const bool create = Gallery::addDemoPage(30, QStringLiteral("create"), QStringLiteral("Create"), createPage);

} // namespace
