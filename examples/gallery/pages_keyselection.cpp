// Pages of the key selection dialog, the key requesters and the key approval dialog. The dialogs
// are shown inside their pages; the requesters and the approval dialog take their keys from the
// key cache once its listing has ended, the selection dialog lists the keys itself.

#include "gallery.h"

#include <Vemo/engine/compliance.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/selection/keyapprovaldialog.h>
#include <Vemo/selection/keyrequester.h>
#include <Vemo/selection/keyselectiondialog.h>

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <gpgme++/key.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Vemo::KeyCache;
using Vemo::KeySelectionDialog;

// Runs fill with the cache's keys now, or once the cache's listing has ended.
void withKeys(QWidget *page, std::function<void(const std::vector<GpgME::Key> &)> fill)
{
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    if (cache->initialized()) {
        fill(cache->keys());
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(cache.get(), &KeyCache::keyListingDone, page, [connection, fill] {
        QObject::disconnect(*connection);
        fill(KeyCache::instance()->keys());
    });
}

std::vector<GpgME::Key> encryptionKeys(const std::vector<GpgME::Key> &keys, size_t count)
{
    std::vector<GpgME::Key> result;
    for (const GpgME::Key &key : keys) {
        if (result.size() < count && Vemo::keyHasEncrypt(key) && !key.isExpired() && !key.isRevoked()) {
            result.push_back(key);
        }
    }
    return result;
}

template<typename Dialog>
Dialog *embedded(Dialog *dialog, QWidget *page)
{
    dialog->setParent(page);
    dialog->setWindowFlags(Qt::Widget);
    dialog->show();
    return dialog;
}

// One key of each kind whose icon the dialog can tell: an own key, an expired and a revoked one,
// and an S/MIME certificate.
std::vector<GpgME::Key> keysOfEachKind(const std::vector<GpgME::Key> &keys)
{
    const std::function<bool(const GpgME::Key &)> kinds[] = {
        [](const GpgME::Key &key) { return key.protocol() == GpgME::OpenPGP && key.hasSecret(); },
        [](const GpgME::Key &key) { return key.isExpired() && !key.isRevoked(); },
        [](const GpgME::Key &key) { return key.isRevoked(); },
        [](const GpgME::Key &key) { return key.protocol() == GpgME::CMS && !key.isRoot(); },
    };
    std::vector<GpgME::Key> result;
    for (const auto &kind : kinds) {
        const auto it = std::find_if(keys.cbegin(), keys.cend(), kind);
        if (it != keys.cend()) {
            result.push_back(*it);
        }
    }
    return result;
}

// The dialog lists without validation, and only a validated key gets its icon (the others show
// the unknown state): the dialog validates the keys it is given as chosen, so a few of each kind
// come preselected.
QWidget *selectionDialogPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    withKeys(page, [page, layout](const std::vector<GpgME::Key> &keys) {
        auto dialog = new KeySelectionDialog(QStringLiteral("Encryption Key Selection"),
            QStringLiteral("Select the keys to encrypt the message to. Only keys that can encrypt are accepted."),
            keysOfEachKind(keys),
            KeySelectionDialog::AllKeys | KeySelectionDialog::UseEncryption | KeySelectionDialog::UseValid, true, true,
            nullptr, false);
        layout->addWidget(embedded(dialog, page));
    });
    return page;
}

QWidget *requesterPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QFormLayout(page);
    layout->addRow(new QLabel(QStringLiteral("Key requesters, preset from the key cache"), page));
    auto encryption = new Vemo::EncryptionKeyRequester(true, 3, page, false, true);
    layout->addRow(QStringLiteral("Encrypt to:"), encryption);
    auto signing = new Vemo::SigningKeyRequester(false, 1, page, false, true);
    layout->addRow(QStringLiteral("Sign with:"), signing);
    auto empty = new Vemo::EncryptionKeyRequester(false, 2, page);
    layout->addRow(QStringLiteral("Nothing chosen yet:"), empty);

    withKeys(page, [encryption, signing](const std::vector<GpgME::Key> &keys) {
        encryption->setKeys(encryptionKeys(keys, 2));
        for (const GpgME::Key &key : keys) {
            if (key.hasSecret() && key.protocol() == GpgME::OpenPGP && Vemo::keyHasSign(key)) {
                signing->setKey(key);
                break;
            }
        }
    });
    return page;
}

QWidget *approvalDialogPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    withKeys(page, [page, layout](const std::vector<GpgME::Key> &keys) {
        const std::vector<GpgME::Key> recipients = encryptionKeys(keys, 3);
        std::vector<Vemo::KeyApprovalDialog::Item> items;
        const Vemo::EncryptionPreference preferences[]
            = {Vemo::EncryptAlways, Vemo::EncryptionPreferenceUnset, Vemo::EncryptAskWhenPossible};
        for (size_t i = 0; i < recipients.size(); ++i) {
            const char *address = recipients[i].userID(0).email();
            items.emplace_back(
                QString::fromUtf8(address ? address : ""), std::vector<GpgME::Key> {recipients[i]}, preferences[i]);
        }
        std::vector<GpgME::Key> sender;
        for (const GpgME::Key &key : keys) {
            if (key.hasSecret() && key.protocol() == GpgME::OpenPGP) {
                sender.push_back(key);
                break;
            }
        }
        layout->addWidget(embedded(new Vemo::KeyApprovalDialog(items, sender), page));
    });
    return page;
}

const bool selectionDialog = Gallery::addPage(QStringLiteral("selection-key-dialog"), selectionDialogPage);
const bool requester = Gallery::addPage(QStringLiteral("selection-key-requester"), requesterPage);
const bool approvalDialog = Gallery::addPage(QStringLiteral("selection-key-approval"), approvalDialogPage);

} // namespace
