// The demo's compose window: what a mail client shows before it sends. The key combos offer the
// sender's own keys; every key chosen is checked for expiry at once, and the warnings appear as
// they arrive.

#include "gallery.h"

#include <Vemo/engine/keyusage.h>
#include <Vemo/filters/expirychecker.h>
#include <Vemo/filters/expirycheckersettings.h>
#include <Vemo/selection/keyselectioncombo.h>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

namespace {

using Vemo::ExpiryChecker;
using Vemo::KeySelectionCombo;
using Vemo::KeyUsage;

// The form ends with a Resolve button and a read-only result box under it.
QWidget *composePage(QWidget *parent)
{
    auto page = new QWidget(parent);
    auto layout = new QVBoxLayout(page);
    auto form = new QFormLayout;
    layout->addLayout(form);

    auto sender = new QLineEdit(QStringLiteral("alice@example.org"), page);
    sender->setObjectName(QStringLiteral("sender"));
    form->addRow(QStringLiteral("From:"), sender);
    auto recipients = new QLineEdit(QStringLiteral("bob@example.net, olivia@example.org"), page);
    recipients->setObjectName(QStringLiteral("recipients"));
    recipients->setToolTip(QStringLiteral("Addresses separated by commas"));
    form->addRow(QStringLiteral("To:"), recipients);

    // The two combos differ only in the key usage they offer.
    auto signing = new KeySelectionCombo(true, KeyUsage::Sign, page);
    form->addRow(QStringLiteral("Sign with:"), signing);
    auto encryption = new KeySelectionCombo(true, KeyUsage::Encrypt, page);
    form->addRow(QStringLiteral("Encrypt to yourself with:"), encryption);
    // Both combos are restricted to the trimmed sender address. This runs once now and again on
    // editingFinished, not on every keystroke.
    const auto followSender = [sender, signing, encryption] {
        signing->setIdFilter(sender->text().trimmed());
        encryption->setIdFilter(sender->text().trimmed());
    };
    QObject::connect(sender, &QLineEdit::editingFinished, page, followSender);
    followSender();

    // The checker's messages are rich text made from escaped key material.
    auto warnings = new QLabel(page);
    warnings->setObjectName(QStringLiteral("warnings"));
    warnings->setTextFormat(Qt::RichText);
    warnings->setWordWrap(true);
    form->addRow(QStringLiteral("Expiry:"), warnings);
    // Parented to the page, so the checker lives as long as the page and its connections.
    auto checker = new ExpiryChecker(Vemo::ExpiryCheckerSettings(std::chrono::days(30), std::chrono::days(14),
                                         std::chrono::days(14), std::chrono::days(14)),
        page);
    // This text also marks the empty state: the first message replaces it, and later ones are
    // appended after a line break, for example "A" then "A<br>B". Nothing resets the text, so
    // warnings about keys chosen earlier stay.
    const QString noWarning = QStringLiteral("None of the chosen keys expires soon.");
    warnings->setText(noWarning);
    QObject::connect(checker, &ExpiryChecker::expiryMessage, warnings,
        [warnings, noWarning](
            const GpgME::Key &, const QString &message, ExpiryChecker::ExpiryInformation, bool isNew) {
            // Only messages flagged as new are shown; all others are dropped.
            if (!isNew) {
                return;
            }
            const QString shown = warnings->text();
            warnings->setText(shown == noWarning ? message : shown + QStringLiteral("<br>") + message);
        });
    // A null key, meaning no key is chosen, is not checked. The role passed to the checker, own
    // signing or own encryption key, tells it which use the key is checked for.
    QObject::connect(signing, &KeySelectionCombo::currentKeyChanged, checker, [checker](const GpgME::Key &key) {
        if (!key.isNull()) {
            checker->checkKey(key, ExpiryChecker::OwnSigningKey);
        }
    });
    QObject::connect(encryption, &KeySelectionCombo::currentKeyChanged, checker, [checker](const GpgME::Key &key) {
        if (!key.isNull()) {
            checker->checkKey(key, ExpiryChecker::OwnEncryptionKey);
        }
    });

    auto resolve = new QPushButton(QStringLiteral("Resolve"), page);
    resolve->setObjectName(QStringLiteral("resolve"));
    form->addRow(QString(), resolve);
    auto result = new QPlainTextEdit(page);
    result->setObjectName(QStringLiteral("result"));
    result->setReadOnly(true);
    result->setPlaceholderText(QStringLiteral("The keys the message would be signed and encrypted with"));
    layout->addWidget(result, 1);
    return page;
}

// Position 20 places the page after the key manager at 10.
const bool compose = Gallery::addDemoPage(20, QStringLiteral("compose"), QStringLiteral("Compose"), composePage);

} // namespace
