/*
 * Builds a dialog that lists the sender's keys and, for each recipient, a label with the address,
 * a key requester and a preference combo box in a scrolling grid. The constructor fills three
 * vectors with one entry per recipient, in the order the recipients were given. items() reads the
 * vectors back by the same index, so a caller gets its recipients back in that order with the keys
 * and preferences as edited. A combo box that the user activates sets a flag that
 * preferencesChanged() reports. The flag is never cleared.
 */
#include <Vemo/selection/keyapprovaldialog.h>

#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvseparator.h>
#include <Vemo/selection/keyrequester.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Vemo;

namespace {

// A value counts as a preference only when it lies in the enum's range from EncryptNever to
// EncryptAskWhenPossible, both ends included.
bool isPreference(int value)
{
    return value >= EncryptNever && value <= EncryptAskWhenPossible;
}

// The entry's index is the preference's value.
QStringList preferenceTexts()
{
    // Entry 0 is the "none" entry. A preference that lies outside the range is shown as this
    // entry.
    return {
        tvkxi18n("<placeholder>none</placeholder>").toString(TvLocalizedString::PlainText),
        tvi18n("Never Encrypt with This Key"),
        tvi18n("Always Encrypt with This Key"),
        tvi18n("Encrypt Whenever Encryption is Possible"),
        tvi18n("Always Ask"),
        tvi18n("Ask Whenever Encryption is Possible"),
    };
}

// Trusted and valid keys that can encrypt, of either protocol.
EncryptionKeyRequester *newEncryptionKeyRequester(QWidget *parent)
{
    return new EncryptionKeyRequester(true, 3, parent, true, true);
}

} // namespace

// addresses, requesters and preferences are parallel vectors: entry i of each belongs to the same
// recipient. senderRequester stays null when no sender keys were passed.
class KeyApprovalDialog::Private
{
public:
    EncryptionKeyRequester *senderRequester = nullptr;
    QStringList addresses;
    std::vector<KeyRequester *> requesters;
    std::vector<QComboBox *> preferences;
    bool prefsChanged = false;
};

KeyApprovalDialog::KeyApprovalDialog(
    const std::vector<Item> &recipients, const std::vector<GpgME::Key> &sender, QWidget *parent)
    : QDialog(parent), d(new Private)
{
    setWindowTitle(tvi18n("Encryption Key Approval"));

    auto *const mainLayout = new QVBoxLayout(this);
    auto *const page = new QFrame(this);
    auto *const buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mainLayout->addWidget(page);
    mainLayout->addWidget(buttonBox);
    QPushButton *const okButton = buttonBox->button(QDialogButtonBox::Ok);
    okButton->setDefault(true);
    okButton->setShortcut(Qt::CTRL | Qt::Key_Return);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *const pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new QLabel(tvi18n("The following keys will be used for encryption:"), page));

    auto *const scrollArea = new QScrollArea(page);
    scrollArea->setWidgetResizable(true);
    pageLayout->addWidget(scrollArea);
    auto *const view = new QWidget(scrollArea->viewport());
    auto *const grid = new QGridLayout(view);
    grid->setColumnStretch(1, 1);
    // Few recipients stay together at the top instead of spreading over the page.
    grid->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(view);

    int row = 0;
    // The sender row and its separator appear only when sender keys are given. Without them,
    // senderKeys() returns an empty list.
    if (!sender.empty()) {
        grid->addWidget(new QLabel(tvi18n("Your keys:"), view), row, 0);
        d->senderRequester = newEncryptionKeyRequester(view);
        d->senderRequester->setKeys(sender);
        grid->addWidget(d->senderRequester, row, 1);
        ++row;
        grid->addWidget(new TvSeparator(Qt::Horizontal, view), row, 0, 1, 2);
        ++row;
    }

    const QStringList texts = preferenceTexts();
    for (const Item &item : recipients) {
        grid->addWidget(new QLabel(tvi18n("Recipient:"), view), row, 0);
        auto *const addressLabel = new QLabel(item.address, view);
        // The address comes from the message: show it as written.
        addressLabel->setTextFormat(Qt::PlainText);
        grid->addWidget(addressLabel, row, 1);
        d->addresses.push_back(item.address);
        ++row;

        grid->addWidget(new QLabel(tvi18n("Encryption keys:"), view), row, 0);
        KeyRequester *const requester = newEncryptionKeyRequester(view);
        requester->setKeys(item.keys);
        grid->addWidget(requester, row, 1);
        d->requesters.push_back(requester);
        ++row;

        grid->addWidget(new QLabel(tvi18n("Encryption preference:"), view), row, 0);
        auto *const combo = new QComboBox(view);
        combo->setEditable(false);
        combo->addItems(texts);
        // Setting the index here does not emit activated, which is raised only by the user's
        // choice, so a preloaded preference does not set prefsChanged.
        combo->setCurrentIndex(isPreference(item.pref) ? int(item.pref) : 0);
        grid->addWidget(combo, row, 1);
        // activated also fires when the user picks the entry that is already current, which is why
        // the flag can be set without a real change.
        connect(combo, &QComboBox::activated, this, &KeyApprovalDialog::slotPrefsChanged);
        d->preferences.push_back(combo);
        ++row;
    }

    // Long recipient lists scroll instead of growing past the screen.
    QSize size = sizeHint();
    // Example: on a 1920x1080 screen the dialog is at most 1440 pixels wide and 945 pixels high.
    // When screen() returns null, the size hint is used unchanged.
    if (const QScreen *const screen = this->screen()) {
        const QSize desktop = screen->size();
        size.setWidth(qMin(size.width(), desktop.width() * 3 / 4));
        size.setHeight(qMin(size.height(), desktop.height() * 7 / 8));
    }
    resize(size);
}

KeyApprovalDialog::~KeyApprovalDialog() = default;

std::vector<KeyApprovalDialog::Item> KeyApprovalDialog::items() const
{
    std::vector<Item> result;
    result.reserve(d->addresses.size());
    // One index serves all three vectors, which the constructor filled together.
    for (qsizetype i = 0; i < d->addresses.size(); ++i) {
        const int index = d->preferences[i]->currentIndex();
        // A combo box index that isPreference() rejects maps to EncryptionPreferenceUnset.
        result.emplace_back(d->addresses[i], d->requesters[i]->keys(),
            isPreference(index) ? EncryptionPreference(index) : EncryptionPreferenceUnset);
    }
    return result;
}

std::vector<GpgME::Key> KeyApprovalDialog::senderKeys() const
{
    // This returns the requester's current keys, so it includes any change the user made in the
    // dialog.
    return d->senderRequester ? d->senderRequester->keys() : std::vector<GpgME::Key>();
}

bool KeyApprovalDialog::preferencesChanged() const
{
    return d->prefsChanged;
}

void KeyApprovalDialog::slotPrefsChanged()
{
    d->prefsChanged = true;
}
