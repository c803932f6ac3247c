// The security approval dialog as a mail client shows it: the sender olivia@example.org (keys of
// both protocols) writing to trent@example.net (OpenPGP), leaf.user@example.org (S/MIME) and
// nobody@example.net (no key), once composed in OpenPGP and once in S/MIME.

#include "gallery.h"

#include <Vemo/keycache/keycache.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/newkeyapprovaldialog.h>

#include <QHBoxLayout>
#include <QPointer>

namespace {

void addDialogs(QWidget *page)
{
    Vemo::KeyResolverCore core(true, true, GpgME::UnknownProtocol);
    core.setAllowMixedProtocols(false);
    core.setSender(QStringLiteral("Olivia Rsa <olivia@example.org>"));
    core.setRecipients({QStringLiteral("trent@example.net"), QStringLiteral("leaf.user@example.org"),
        QStringLiteral("nobody@example.net")});
    const Vemo::KeyResolverCore::Result result = core.resolve();
    for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS}) {
        auto dialog = new Vemo::NewKeyApprovalDialog(
            true, true, core.normalizedSender(), result.solution, result.alternative, false, protocol, page);
        // Shown inside the page instead of as a window of its own.
        dialog->setWindowFlags(Qt::Widget);
        page->layout()->addWidget(dialog);
    }
}

QWidget *approvalPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    new QHBoxLayout(page);
    // The resolution needs the listed keys; the page fills itself once they are there.
    const std::shared_ptr<const Vemo::KeyCache> cache = Vemo::KeyCache::instance();
    if (cache->initialized()) {
        addDialogs(page);
    } else {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(cache.get(), &Vemo::KeyCache::keyListingDone, page, [page, connection]() {
            QObject::disconnect(*connection);
            addDialogs(page);
        });
    }
    return page;
}

const bool approval = Gallery::addPage(QStringLiteral("selection-approval-dialog"), approvalPage);

} // namespace
