// Pages of the key selection widgets: combos that offer the keys of one address, with entries of
// the application's own before and after the keys.

#include "gallery.h"

#include <Vemo/engine/keyusage.h>
#include <Vemo/selection/keyselectioncombo.h>

#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace {

using Vemo::KeySelectionCombo;
using Vemo::KeyUsage;

QWidget *comboPage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QFormLayout(page);
    layout->addRow(new QLabel(QStringLiteral("Keys for one address, loaded from the key cache"), page));

    auto signing = new KeySelectionCombo(true, KeyUsage::Sign, page);
    signing->setIdFilter(QStringLiteral("shared@example.org"));
    // Pages are made while the first listing runs: a picture of a combo like it, taken once the
    // combo has set itself up (from the event loop), shows what a user sees until the keys are there.
    auto loading = new QLabel(page);
    auto preview = new KeySelectionCombo(true, KeyUsage::Sign);
    preview->setIdFilter(QStringLiteral("shared@example.org"));
    QTimer::singleShot(0, loading, [loading, preview] {
        preview->resize(QSize(320, preview->sizeHint().height()));
        loading->setPixmap(preview->grab());
        preview->deleteLater();
    });
    layout->addRow(QStringLiteral("While the keys are listed:"), loading);
    layout->addRow(QStringLiteral("Sign as shared@example.org:"), signing);

    auto encryption = new KeySelectionCombo(KeyUsage::Encrypt, page);
    encryption->setIdFilter(QStringLiteral("bob@example.net"));
    encryption->prependCustomItem(QIcon::fromTheme(QStringLiteral("emblem-unavailable")), QStringLiteral("No key"), 1,
        QStringLiteral("Do not encrypt to this address"));
    encryption->appendCustomItem(
        QIcon::fromTheme(QStringLiteral("document-new")), QStringLiteral("Generate a new key pair"), 2);
    layout->addRow(QStringLiteral("Encrypt to bob@example.net:"), encryption);

    auto all = new KeySelectionCombo(false, KeyUsage::Encrypt, page);
    all->appendCustomItem(QIcon(), QStringLiteral("Other key ..."), 3);
    layout->addRow(QStringLiteral("Any key:"), all);
    return page;
}

const bool combo = Gallery::addPage(QStringLiteral("selection-key-combo"), comboPage);

} // namespace
