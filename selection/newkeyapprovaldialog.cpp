#include <Vemo/selection/newkeyapprovaldialog.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/keyusage.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/keycache/useridaddress_p.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/platform/tvadjustingscrollarea.h>
#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/quickjob.h>
#include <Vemo/selection/keyselectioncombo.h>
#include <Vemo/selection/keyselectioncombo_p.h>
#include <Vemo/selection/newkeyapprovaldialog_p.h>
#include <Vemo/widgets/applicationpalettewatcher.h>
#include <Vemo/widgets/modalrun_p.h>
#include <Vemo/widgets/progressdialog.h>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <gpgme++/context.h>
#include <gpgme++/key.h>
#include <gpgme++/keygenerationresult.h>

#include <gpg-error.h>

#include <algorithm>
#include <array>
#include <functional>

using namespace Vemo;

namespace {

// The data of the combos' own items; key rows carry none (it reads as 0).
enum ComboAction {
    Generate = 1,
    NoKey = 2,
};

using Tri = DefaultKeyFilter::TriState;

// Keys of the protocol that can encrypt or, forSigning, one's own usable signing keys of it.
std::shared_ptr<const KeyFilter> makeFilter(Tri isOpenPGP, bool forSigning)
{
    auto filter = std::make_shared<DefaultKeyFilter>();
    if (forSigning) {
        filter->setDisabled(DefaultKeyFilter::NotSet);
        filter->setRevoked(DefaultKeyFilter::NotSet);
        filter->setExpired(DefaultKeyFilter::NotSet);
        filter->setCanSign(DefaultKeyFilter::Set);
        filter->setHasSecret(DefaultKeyFilter::Set);
    } else {
        filter->setHasEncrypt(DefaultKeyFilter::Set);
    }
    filter->setIsOpenPGP(isOpenPGP);
    return filter;
}

using Testing::ApprovalFilter;

const std::shared_ptr<const KeyFilter> &filterFor(ApprovalFilter which)
{
    // Built on first use and never changed, so every dialog shares them; in the order of ApprovalFilter.
    // Never destroyed: objects that go at the end of the process may still need it.
    static const std::array<std::shared_ptr<const KeyFilter>, 5> &filters
        = *new std::array<std::shared_ptr<const KeyFilter>, 5> {
            makeFilter(DefaultKeyFilter::DoesNotMatter, false),
            makeFilter(DefaultKeyFilter::Set, false),
            makeFilter(DefaultKeyFilter::Set, true),
            makeFilter(DefaultKeyFilter::NotSet, false),
            makeFilter(DefaultKeyFilter::NotSet, true),
        };
    return filters.at(static_cast<std::size_t>(which));
}

// The mailbox of a row's address, empty when the text holds none (no sender, a blank one, a name
// alone): such a row stands for no address, so no key holds it and no key can be made for it.
QString mailboxOf(const QString &address)
{
    return QString::fromStdString(GpgME::UserID::addrSpecFromString(address.toUtf8().constData()));
}

// A message is composed in OpenPGP or S/MIME, or the user chooses; any other protocol lets the
// user choose, as there is no format to fix.
GpgME::Protocol supportedFormat(GpgME::Protocol protocol)
{
    if (protocol == GpgME::OpenPGP || protocol == GpgME::CMS || protocol == GpgME::UnknownProtocol) {
        return protocol;
    }
    qCWarning(vemoLogCategory) << "NewKeyApprovalDialog:"
                               << "forced protocol" << int(protocol)
                               << "is neither OpenPGP nor S/MIME; the user chooses the protocol";
    return GpgME::UnknownProtocol;
}

// A combo of the dialog. Whatever changes its list (a filter, the protocol, a listing of the key
// cache, a generated key), settle() alone decides what it shows afterwards: the user's pick
// wherever the list offers it, else the key the row showed, else the key the resolution gave
// the row, else the first key with the row's address, else the first of the row's own entries
// ("Generate a new key pair", "No key"). The combo's own fall-back, the first entry of its list,
// may be another person's key; a message must not be encrypted to that person unless the user
// says so. Only the user's pick and what settle() chose are ever current between two changes.
class ApprovalCombo : public KeySelectionCombo
{
public:
    ApprovalCombo(bool secretOnly, KeyUsage::Flags usage, const QString &address)
        : KeySelectionCombo(secretOnly, usage), mMailbox(mailboxOf(address))
    {
        setProperty("address", address);
        // Only the user activates an entry; the combo's own changes of the current one do not.
        connect(this, &QComboBox::activated, this, [this](int row) {
            mPick = entryOf(row);
            mShown = mPick;
        });
        // Connected after the combo's own handlers, which keep its selection across a change of
        // its list in their own way.
        QAbstractItemModel *list = model();
        const auto settleNow = [this]() { settle(); };
        connect(list, &QAbstractItemModel::modelReset, this, [this]() {
            settle();
            endAwaitingReset();
        });
        connect(list, &QAbstractItemModel::rowsInserted, this, settleNow);
        connect(list, &QAbstractItemModel::rowsRemoved, this, settleNow);
        connect(list, &QAbstractItemModel::layoutChanged, this, settleNow);
    }

    void changeKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
    {
        setKeyFilter(filter);
        settle();
    }

    void changeIdFilter(const QString &id)
    {
        setIdFilter(id);
        settle();
    }

    // Run once, after the choice the first listing led to.
    std::function<void()> firstChoiceMade;

    // Once the list that follows the key cache has been reset after a change of the cache (or
    // when it turned out not to follow), endAwaitingReset() runs this.
    std::function<void()> resetAwaited;
    // False when the list does not follow the key cache yet.
    bool awaitResetOfList()
    {
        if (!mListed || mAwaitingReset) {
            return false;
        }
        mAwaitingReset = true;
        return true;
    }
    void endAwaitingReset()
    {
        if (mAwaitingReset) {
            mAwaitingReset = false;
            if (resetAwaited) {
                resetAwaited();
            }
        }
    }

    // A key generated for this row is what the user asked for here.
    void useGeneratedKey(const QString &fingerprint)
    {
        mPick = Entry {fingerprint, {}};
        setDefaultKey(fingerprint, GpgME::OpenPGP);
        settle();
        refreshKeys();
    }

protected:
    void init() override
    {
        // Without a listing to wait for, the base class makes its choice within init().
        const bool listed = KeyCache::instance()->initialized();
        const auto first = [this]() {
            mListed = true;
            settle();
            if (firstChoiceMade) {
                firstChoiceMade();
            }
        };
        KeySelectionCombo::init();
        if (listed) {
            first();
        } else {
            // Connected after the base class's own handler, so it runs once the choice is made.
            connect(this, &KeySelectionCombo::keyListingFinished, this, first, Qt::SingleShotConnection);
        }
    }

private:
    // A key by fingerprint, or one of the row's own entries by its data.
    struct Entry
    {
        QString fingerprint;
        QVariant item;
    };

    Entry entryOf(int row) const
    {
        const QString fingerprint = itemData(row, FingerprintRole).toString();
        return fingerprint.isEmpty() ? Entry {{}, itemData(row)} : Entry {fingerprint, {}};
    }

    int rowOf(const Entry &entry) const
    {
        if (!entry.fingerprint.isEmpty()) {
            return findData(entry.fingerprint, FingerprintRole);
        }
        return entry.item.isValid() ? findData(entry.item) : -1;
    }

    int decide() const
    {
        if (const int row = rowOf(mPick); row >= 0) {
            return row;
        }
        // What the row showed by its own choice is kept only when it was a key: a fall-back to
        // "No key" gives way to the row's key where the list offers it again.
        if (!mShown.fingerprint.isEmpty()) {
            if (const int row = rowOf(mShown); row >= 0) {
                return row;
            }
        }
        for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS, GpgME::UnknownProtocol}) {
            const QString fingerprint = defaultKey(protocol);
            if (const int row = fingerprint.isEmpty() ? -1 : rowOf(Entry {fingerprint, {}}); row >= 0) {
                return row;
            }
        }
        int firstOwnEntry = -1;
        for (int row = 0; row < count(); ++row) {
            const auto key = itemData(row, KeyRole).value<GpgME::Key>();
            if (!key.isNull()) {
                if (keyHoldsAddress(key, mMailbox)) {
                    return row;
                }
            } else if (firstOwnEntry < 0 && itemData(row).isValid()) {
                firstOwnEntry = row;
            }
        }
        return firstOwnEntry;
    }

    void settle()
    {
        // Before the first listing and while the combo lists, there is nothing to choose from.
        if (!mListed || currentData(Qt::UserRole) == QVariant(Selection::loadingKeysData)) {
            return;
        }
        const int row = decide();
        if (row < 0) {
            return;
        }
        if (row != currentIndex()) {
            setCurrentIndex(row);
        }
        mShown = entryOf(row);
    }

    const QString mMailbox;
    Entry mPick;
    Entry mShown;
    bool mListed = false;
    bool mAwaitingReset = false;
};

// The icons and texts of the dialog's rows, looked up and translated once for all of them (each
// icon look-up reads a drawing; each text is looked up in the catalogue).
struct RowLook
{
    QIcon details = tvThemeIcon(QStringLiteral("help-contextual"));
    QIcon removeFilters = tvThemeIcon(QStringLiteral("quorl-remove-filters"));
    QIcon addFilters = tvThemeIcon(QStringLiteral("quorl-add-filters"));
    QIcon generate = tvThemeIcon(QStringLiteral("document-new"));
    QIcon unavailable = Formatting::unavailableIcon();
    QString detailsName = tvi18nc("@action:button", "Show Details");
    QString showAllName = tvi18nc("@action:button", "Show All");
    QString showAllToolTip = tvi18nc("@info:tooltip", "Show all keys");
    QString showMatchingName = tvi18nc("@action:button", "Show Matching Keys");
    QString showMatchingToolTip = tvi18nc("@info:tooltip", "Show keys matching the email address");
    QString generateText = tvi18nc("@item:inlistbox", "Generate a new key pair");
};

// One combo of the dialog in a row with a details button and a button that switches the
// combo's address filter off and on again.
class ComboWidget : public QWidget
{
    Q_OBJECT
public:
    ComboWidget(ApprovalCombo *combo, const RowLook &look) : mCombo(combo), mFilterButton(new QPushButton), mLook(look)
    {
        auto layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);

        auto details = new QPushButton;
        details->setFlat(true);
        details->setIcon(mLook.details);
        details->setIconSize(QSize(22, 22));
        details->setAccessibleName(mLook.detailsName);
        layout->addWidget(details);

        mCombo->setMinimumHeight(22);
        layout->addWidget(mCombo, 1);

        mFilterButton->setMinimumHeight(23);
        layout->addWidget(mFilterButton);

        updateFilterButton();

        connect(details, &QPushButton::clicked, this, [this, details]() {
            const QPoint topRight = details->mapToGlobal(QPoint()) + QPoint(details->width(), 0);
            QToolTip::showText(topRight, mCombo->currentData(Qt::ToolTipRole).toString(), details, QRect(), 30000);
        });
        connect(mFilterButton, &QPushButton::clicked, this, &ComboWidget::toggleFilter);
    }

    ApprovalCombo *combo() const { return mCombo; }

    GpgME::Protocol fixedProtocol() const { return mFixedProtocol; }
    void setFixedProtocol(GpgME::Protocol protocol) { mFixedProtocol = protocol; }

    void updateFilterButton()
    {
        if (!mCombo->idFilter().isEmpty()) {
            mFilterButton->setIcon(mLook.removeFilters);
            mFilterButton->setAccessibleName(mLook.showAllName);
            mFilterButton->setToolTip(mLook.showAllToolTip);
        } else {
            mFilterButton->setIcon(mLook.addFilters);
            mFilterButton->setAccessibleName(mLook.showMatchingName);
            mFilterButton->setToolTip(mLook.showMatchingToolTip);
        }
    }

private:
    void toggleFilter()
    {
        if (!mCombo->idFilter().isEmpty()) {
            const QString filter = mCombo->idFilter();
            mCombo->changeIdFilter(QString());
            updateFilterButton();
            mLastIdFilter = filter;
        } else {
            mCombo->changeIdFilter(mLastIdFilter);
            updateFilterButton();
            mLastIdFilter.clear();
        }
    }

    ApprovalCombo *const mCombo;
    QPushButton *const mFilterButton;
    const RowLook &mLook;
    QString mLastIdFilter;
    GpgME::Protocol mFixedProtocol = GpgME::UnknownProtocol;
};

ComboWidget *rowOf(const KeySelectionCombo *combo)
{
    return qobject_cast<ComboWidget *>(combo->parent());
}

} // namespace

std::shared_ptr<const KeyFilter> Testing::approvalFilter(ApprovalFilter filter)
{
    return filterFor(filter);
}

class NewKeyApprovalDialog::Private
{
public:
    Private(NewKeyApprovalDialog *qq, bool encrypt, bool sign, GpgME::Protocol forcedProtocol, const QString &sender,
        bool allowMixed);

    QGroupBox *buildProtocolChoice(GpgME::Protocol preferred);
    QLabel *createProtocolLabel(GpgME::Protocol protocol);
    // What tells signing and encryption combos apart.
    struct ComboKind
    {
        bool secretOnly;
        KeyUsage::Flags usage;
        QString objectName;
        QString noKeyText;
        QString noKeyToolTip;
    };
    ComboWidget *createCombo(const ComboKind &kind, const QString &address, const GpgME::Key &key,
        GpgME::Protocol protocol, const std::shared_ptr<const KeyFilter> &filter, bool offerGenerate);
    ComboWidget *createSigningCombo(const QString &address, const GpgME::Key &key, GpgME::Protocol protocol);
    ComboWidget *createEncryptionCombo(const QString &address, const GpgME::Key &key, GpgME::Protocol protocol);
    void setSigningKeys(const std::vector<GpgME::Key> &preferred, const std::vector<GpgME::Key> &alternative);
    void setEncryptionKeys(GpgME::Protocol preferredProtocol, const QMap<QString, std::vector<GpgME::Key>> &preferred,
        GpgME::Protocol alternativeProtocol, const QMap<QString, std::vector<GpgME::Key>> &alternative);
    void addEncryptionAddr(const QString &address, GpgME::Protocol preferredProtocol,
        const std::vector<GpgME::Key> &preferredKeys, GpgME::Protocol alternativeProtocol,
        const std::vector<GpgME::Key> &alternativeKeys, QGridLayout *grid);
    void addRow(QGridLayout *grid, QWidget *widget);
    bool isRecipientCombo(const KeySelectionCombo *combo) const;

    // Shown in the dialog; also true before the dialog itself is on screen.
    bool shown(const QWidget *widget) const { return widget->isVisibleTo(q); }
    void updateWidgets();
    void updateOkButton();
    // The combos change their current entries in bursts (their first listings, a new filter for
    // every recipient, a change of the key cache): OK is judged once, when the last hold of a burst is released,
    // instead of once per combo over all combos.
    void holdOkButton() { ++okButtonHolds; }
    void releaseOkButton()
    {
        if (--okButtonHolds == 0) {
            updateOkButton();
        }
    }
    void comboChanged()
    {
        if (okButtonHolds == 0) {
            updateOkButton();
        }
    }
    KeySelectionCombo *findVisibleKeySelectionComboWithGenerateKey() const;
    void handleOk();
    void generateKey(KeySelectionCombo *combo);
    void processKeyGenResult(const GpgME::Error &error, const QString &fingerprint, const QPointer<QGpgME::Job> &job,
        KeySelectionCombo *combo);
    // False when the dialog went away while the box ran: the caller returns at once.
    bool showError(const GpgME::Error &error);
    void checkAccepted();

    ApplicationPaletteWatcher appPaletteWatcher;
    const GpgME::Protocol forcedProtocol;
    QList<ApprovalCombo *> signingCombos;
    QList<ApprovalCombo *> encryptionCombos;
    QList<ApprovalCombo *> allCombos;
    TvAdjustingScrollArea *scrollArea = nullptr;
    QVBoxLayout *scrollLayout = nullptr;
    QPushButton *okButton = nullptr;
    // This dialog's own text of the button, shown again when no key is to be generated.
    QString okText;
    QDialogButtonBox *buttonBox = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QButtonGroup *protocolButtonGroup = nullptr;
    const QString sender;
    const bool sign;
    const bool encrypt;
    const bool allowMixed;
    NewKeyApprovalDialog *const q;
    // Guarded: a started job deletes itself once done, and the list outlives it until the new
    // key has been listed.
    QList<QPointer<QGpgME::Job>> runningJobs;
    GpgME::Error lastError;
    QLabel *complianceLabel = nullptr;
    KeyResolver::Solution acceptedResult;
    const QString generateTooltip;
    int okButtonHolds = 0;
    const RowLook rowLook;
    // Translated once for every row of their kind.
    const ComboKind signingKind {true, KeyUsage::Sign, QStringLiteral("signing key"),
        tvi18nc("@item:inlistbox", "Do not sign this email"),
        tvi18nc("@info:tooltip", "The email will not be cryptographically signed.")};
    const ComboKind encryptionKind {false, KeyUsage::Encrypt, QStringLiteral("encryption key"),
        tvi18nc("@item:inlistbox", "No key. Recipient will be unable to decrypt."),
        tvi18nc("@info:tooltip",
            "Do not select a key for this recipient.<br/><br/>"
            "The recipient will receive the encrypted email, but it can only be decrypted with the other keys "
            "selected in this dialog.")};
};

NewKeyApprovalDialog::Private::Private(NewKeyApprovalDialog *qq, bool encrypt, bool sign,
    GpgME::Protocol forcedProtocol, const QString &sender, bool allowMixed)
    : forcedProtocol(supportedFormat(forcedProtocol))
    , sender(sender)
    , sign(sign)
    , encrypt(encrypt)
    , allowMixed(allowMixed)
    , q(qq)
    , generateTooltip(tvi18nc("@info:tooltip",
          "Generate a new key using your email address.<br/><br/>"
          "The key is necessary to decrypt and sign emails. You will be asked for a passphrase to protect this key "
          "and the protected key will be stored in your home directory."))
{
    mainLayout = new QVBoxLayout;

    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    okButton = buttons->button(QDialogButtonBox::Ok);
    okButton->setObjectName(QStringLiteral("ok button"));
    okText = okButton->text();
    QObject::connect(buttons, &QDialogButtonBox::accepted, q, [this]() { handleOk(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, q, &QDialog::reject);

    scrollArea = new TvAdjustingScrollArea;
    auto scrollWidget = new QWidget;
    scrollLayout = new QVBoxLayout(scrollWidget);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollArea->setWidget(scrollWidget);
    scrollArea->setWidgetResizable(true);
    scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scrollArea->setFrameStyle(QFrame::NoFrame);

    q->setWindowTitle(tvi18nc("@title:window", "Security approval"));

    complianceLabel = new QLabel;
    complianceLabel->setObjectName(QStringLiteral("compliance label"));
    complianceLabel->setVisible(false);
    complianceLabel->setTextFormat(Qt::PlainText);

    buttonBox = buttons;
}

QGroupBox *NewKeyApprovalDialog::Private::buildProtocolChoice(GpgME::Protocol preferred)
{
    protocolButtonGroup = new QButtonGroup(q);
    auto box = new QGroupBox(tvi18nc("@title:group", "Crypto Protocol:"));
    auto boxLayout = new QHBoxLayout(box);

    const auto addButton = [&](const QString &text, const char *name, GpgME::Protocol id, const QString &toolTip) {
        auto button = new QRadioButton(text);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(toolTip);
        protocolButtonGroup->addButton(button, id);
        boxLayout->addWidget(button);
    };
    if (forcedProtocol == GpgME::OpenPGP || forcedProtocol == GpgME::UnknownProtocol) {
        addButton(tvi18nc("@option:radio", "OpenPGP"), "openpgp button", GpgME::OpenPGP,
            tvi18nc("@info:tooltip",
                "Compose the message in OpenPGP format. This implies that only OpenPGP encryption keys can be "
                "selected."));
    }
    if (forcedProtocol == GpgME::CMS || forcedProtocol == GpgME::UnknownProtocol) {
        addButton(tvi18nc("@option:radio", "S/MIME"), "smime button", GpgME::CMS,
            tvi18nc("@info:tooltip",
                "Compose the message in S/MIME format. This implies that only S/MIME encryption keys can be "
                "selected."));
    }
    if (allowMixed) {
        addButton(tvi18nc("@option:radio", "Both OpenPGP and S/MIME"), "both protocols button", GpgME::UnknownProtocol,
            tvi18nc("@info:tooltip",
                "Compose two separate messages, one encrypted for recipients with OpenPGP keys, and another for "
                "recipients with S/MIME keys. This allows to mix both types of keys, but may make it more difficult "
                "for recipients to reply to all addressees."));
    }
    mainLayout->addWidget(box);

    if (forcedProtocol == GpgME::UnknownProtocol) {
        QAbstractButton *button = protocolButtonGroup->button(preferred);
        // Unknown without mixing (after a failed resolution) has no button of its own; the result
        // must still name a protocol, so the first choice starts checked.
        if (!button && !protocolButtonGroup->buttons().isEmpty()) {
            button = protocolButtonGroup->buttons().constFirst();
        }
        if (button) {
            button->setChecked(true);
        }
    } else {
        protocolButtonGroup->button(forcedProtocol)->setChecked(true);
        box->setVisible(false);
        auto label = new QLabel(forcedProtocol == GpgME::CMS
                ? tvi18nc("@info", "The message will be composed in S/MIME format.")
                : tvi18nc("@info", "The message will be composed in OpenPGP format."));
        mainLayout->addWidget(label);
    }
    return box;
}

QLabel *NewKeyApprovalDialog::Private::createProtocolLabel(GpgME::Protocol protocol)
{
    auto label = new QLabel(Formatting::displayName(protocol));
    label->setObjectName(QStringLiteral("protocol label"));
    return label;
}

ComboWidget *NewKeyApprovalDialog::Private::createCombo(const ComboKind &kind, const QString &address,
    const GpgME::Key &key, GpgME::Protocol protocol, const std::shared_ptr<const KeyFilter> &filter, bool offerGenerate)
{
    auto combo = new ApprovalCombo(kind.secretOnly, kind.usage, address);
    auto row = new ComboWidget(combo, rowLook);
    combo->setObjectName(kind.objectName);
    if (filter) {
        combo->setKeyFilter(filter);
    }
    if (key.isNull() || keyHoldsAddress(key, mailboxOf(address))) {
        combo->setIdFilter(address);
        row->updateFilterButton();
    }
    row->setFixedProtocol(protocol);
    if (!key.isNull()) {
        combo->setDefaultKey(QString::fromLatin1(key.primaryFingerprint()), protocol);
    }
    // A key pair is made for the row's mailbox; a row without one has nothing to make it for.
    if (offerGenerate && !mailboxOf(address).isEmpty()) {
        combo->appendCustomItem(rowLook.generate, rowLook.generateText, Generate, generateTooltip);
    }
    combo->appendCustomItem(rowLook.unavailable, kind.noKeyText, NoKey, kind.noKeyToolTip);

    (kind.secretOnly ? signingCombos : encryptionCombos) << combo;
    allCombos << combo;
    QObject::connect(combo, &KeySelectionCombo::currentKeyChanged, q, [this]() { comboChanged(); });
    QObject::connect(combo, &QComboBox::currentIndexChanged, q, [this]() { comboChanged(); });
    // Held until the combo has made its first choice.
    holdOkButton();
    combo->firstChoiceMade = [this]() { releaseOkButton(); };
    combo->resetAwaited = [this]() { releaseOkButton(); };
    return row;
}

ComboWidget *NewKeyApprovalDialog::Private::createSigningCombo(
    const QString &address, const GpgME::Key &key, GpgME::Protocol protocol)
{
    if (!key.isNull()) {
        protocol = key.protocol();
    }
    const std::shared_ptr<const KeyFilter> filter = protocol == GpgME::OpenPGP ? filterFor(ApprovalFilter::OpenPGPSign)
        : protocol == GpgME::CMS                                               ? filterFor(ApprovalFilter::SMIMESign)
                                                                               : nullptr;
    return createCombo(signingKind, address, key, protocol, filter, protocol == GpgME::OpenPGP && key.isNull());
}

ComboWidget *NewKeyApprovalDialog::Private::createEncryptionCombo(
    const QString &address, const GpgME::Key &key, GpgME::Protocol protocol)
{
    const std::shared_ptr<const KeyFilter> &filter = protocol == GpgME::OpenPGP ? filterFor(ApprovalFilter::OpenPGP)
        : protocol == GpgME::CMS                                                ? filterFor(ApprovalFilter::SMIME)
                                                                                : filterFor(ApprovalFilter::Encrypt);
    return createCombo(encryptionKind, address, key, protocol, filter,
        address == sender && protocol == GpgME::OpenPGP && key.isNull());
}

void NewKeyApprovalDialog::Private::setSigningKeys(
    const std::vector<GpgME::Key> &preferred, const std::vector<GpgME::Key> &alternative)
{
    auto box = new QGroupBox(tvi18nc("@title:group", "Sign as:"));
    box->setAlignment(Qt::AlignLeft);
    box->setToolTip(tvi18nc("@info:tooltip",
        "Signing your message provides cryptographic confirmation that you really are the sender of this message."));
    auto layout = new QVBoxLayout(box);

    const auto firstOf = [&](GpgME::Protocol protocol) {
        for (const auto *keys : {&preferred, &alternative}) {
            for (const GpgME::Key &key : *keys) {
                if (key.protocol() == protocol) {
                    return key;
                }
            }
        }
        return GpgME::Key();
    };
    for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS}) {
        const GpgME::Protocol excluded = protocol == GpgME::OpenPGP ? GpgME::CMS : GpgME::OpenPGP;
        if (forcedProtocol == excluded) {
            continue;
        }
        if (allowMixed) {
            layout->addWidget(createProtocolLabel(protocol));
        }
        layout->addWidget(createSigningCombo(sender, firstOf(protocol), protocol));
    }
    scrollLayout->addWidget(box);
}

void NewKeyApprovalDialog::Private::addRow(QGridLayout *grid, QWidget *widget)
{
    grid->addWidget(widget, grid->rowCount(), 0, 1, 2);
}

void NewKeyApprovalDialog::Private::addEncryptionAddr(const QString &address, GpgME::Protocol preferredProtocol,
    const std::vector<GpgME::Key> &preferredKeys, GpgME::Protocol alternativeProtocol,
    const std::vector<GpgME::Key> &alternativeKeys, QGridLayout *grid)
{
    if (address == sender) {
        for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS}) {
            const GpgME::Protocol excluded = protocol == GpgME::OpenPGP ? GpgME::CMS : GpgME::OpenPGP;
            if (forcedProtocol == excluded) {
                continue;
            }
            if (allowMixed) {
                grid->addWidget(createProtocolLabel(protocol), grid->rowCount(), 0);
            }
            bool any = false;
            for (const auto *keys : {&preferredKeys, &alternativeKeys}) {
                for (const GpgME::Key &key : *keys) {
                    if (key.protocol() == protocol) {
                        addRow(grid, createEncryptionCombo(address, key, protocol));
                        any = true;
                    }
                }
            }
            if (!any) {
                addRow(grid, createEncryptionCombo(address, GpgME::Key(), protocol));
            }
        }
        return;
    }

    // Other people's addresses are shown as written, never interpreted as markup.
    auto label = new QLabel(address);
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, grid->rowCount(), 0);
    for (const GpgME::Key &key : preferredKeys) {
        addRow(grid, createEncryptionCombo(address, key, preferredProtocol));
    }
    for (const GpgME::Key &key : alternativeKeys) {
        addRow(grid, createEncryptionCombo(address, key, alternativeProtocol));
    }
    if (allowMixed) {
        if (preferredKeys.empty() && alternativeKeys.empty()) {
            addRow(grid, createEncryptionCombo(address, GpgME::Key(), GpgME::UnknownProtocol));
        }
    } else {
        if (preferredKeys.empty()) {
            addRow(grid, createEncryptionCombo(address, GpgME::Key(), preferredProtocol));
        }
        if (alternativeProtocol != GpgME::UnknownProtocol && alternativeKeys.empty()) {
            addRow(grid, createEncryptionCombo(address, GpgME::Key(), alternativeProtocol));
        }
    }
}

void NewKeyApprovalDialog::Private::setEncryptionKeys(GpgME::Protocol preferredProtocol,
    const QMap<QString, std::vector<GpgME::Key>> &preferred, GpgME::Protocol alternativeProtocol,
    const QMap<QString, std::vector<GpgME::Key>> &alternative)
{
    {
        auto box = new QGroupBox(tvi18nc("@title:group", "Encrypt to self (%1):", sender));
        box->setObjectName(QStringLiteral("encrypt-to-self box"));
        box->setAlignment(Qt::AlignLeft);
        auto grid = new QGridLayout(box);
        addEncryptionAddr(
            sender, preferredProtocol, preferred.value(sender), alternativeProtocol, alternative.value(sender), grid);
        grid->setColumnStretch(1, -1);
        scrollLayout->addWidget(box);
    }

    // Every recipient of either solution is shown: one left out would be left out of the result.
    QStringList others = preferred.keys() + alternative.keys();
    others.removeAll(sender);
    others.sort();
    others.removeDuplicates();
    if (!others.isEmpty()) {
        auto box = new QGroupBox(tvi18nc("@title:group", "Encrypt to others:"));
        box->setObjectName(QStringLiteral("encrypt-to-others box"));
        box->setAlignment(Qt::AlignLeft);
        auto grid = new QGridLayout(box);
        for (const QString &address : std::as_const(others)) {
            addEncryptionAddr(address, preferredProtocol, preferred.value(address), alternativeProtocol,
                alternative.value(address), grid);
        }
        grid->setColumnStretch(1, -1);
        scrollLayout->addWidget(box);
    }
    scrollLayout->addStretch(-1);
}

void NewKeyApprovalDialog::Private::updateWidgets()
{
    // Every recipient's new filter changes its combo; the callers judge OK afterwards.
    ++okButtonHolds;
    const int checked = protocolButtonGroup->checkedId();
    const std::shared_ptr<const KeyFilter> &filter = checked == GpgME::CMS ? filterFor(ApprovalFilter::SMIME)
        : checked == GpgME::OpenPGP                                        ? filterFor(ApprovalFilter::OpenPGP)
                                                                           : filterFor(ApprovalFilter::Encrypt);
    const auto showRow = [checked](ComboWidget *row) {
        const bool visible = checked == GpgME::UnknownProtocol || row->fixedProtocol() == GpgME::UnknownProtocol
            || row->fixedProtocol() == checked;
        // A row that is not hidden is shown with its box. Showing it again before the dialog is on
        // screen would polish it and lay it out at a size it never has, all of which is done again
        // when the dialog is shown.
        if (row->isHidden() == visible) {
            row->setVisible(visible);
        }
    };
    for (KeySelectionCombo *combo : std::as_const(signingCombos)) {
        ComboWidget *row = rowOf(combo);
        if (!row) {
            qCDebug(vemoLogCategory) << "Failed to find signature combo widget";
            continue;
        }
        showRow(row);
    }
    for (ApprovalCombo *combo : std::as_const(encryptionCombos)) {
        ComboWidget *row = rowOf(combo);
        if (!row) {
            qCDebug(vemoLogCategory) << "Failed to find combo widget";
            continue;
        }
        showRow(row);
        // The sender's own combos keep the filter of their protocol. Rows shown in the dialog
        // follow the protocol from the start, before the dialog itself is on screen.
        if (shown(row) && isRecipientCombo(combo)) {
            combo->changeKeyFilter(filter);
        }
    }
    const auto labels = q->findChildren<QLabel *>(QStringLiteral("protocol label"));
    for (QLabel *label : labels) {
        label->setVisible(checked == GpgME::UnknownProtocol);
    }
    --okButtonHolds;
}

bool NewKeyApprovalDialog::Private::isRecipientCombo(const KeySelectionCombo *combo) const
{
    return encryptionCombos.contains(combo) && combo->property("address").toString() != sender;
}

KeySelectionCombo *NewKeyApprovalDialog::Private::findVisibleKeySelectionComboWithGenerateKey() const
{
    for (KeySelectionCombo *combo : allCombos) {
        if (shown(combo) && combo->currentData(Qt::UserRole).toInt() == Generate) {
            return combo;
        }
    }
    return nullptr;
}

void NewKeyApprovalDialog::Private::updateOkButton()
{
    if (findVisibleKeySelectionComboWithGenerateKey()) {
        okButton->setEnabled(true);
        okButton->setText(tvi18nc("@action:button", "Generate"));
    } else {
        okButton->setText(okText);
        bool allNoKey = true;
        bool allUsable = true;
        for (const KeySelectionCombo *combo : std::as_const(encryptionCombos)) {
            if (!shown(combo)) {
                continue;
            }
            if (combo->currentData(Qt::UserRole).toInt() != NoKey) {
                allNoKey = false;
            }
            const GpgME::Key key = combo->currentKey();
            if (!key.isNull() && !canBeUsedForEncryption(key)) {
                allUsable = false;
            }
        }
        okButton->setEnabled(!encrypt || (!allNoKey && allUsable));
    }

    if (!DeVSCompliance::isActive()) {
        return;
    }
    const int checked = protocolButtonGroup->checkedId();
    bool compliant = DeVSCompliance::isCompliant();
    if (compliant) {
        for (const KeySelectionCombo *combo : std::as_const(allCombos)) {
            if (!shown(combo)) {
                continue;
            }
            const GpgME::Key key = combo->currentKey();
            if (key.isNull() || (checked != GpgME::UnknownProtocol && key.protocol() != checked)) {
                continue;
            }
            if (!DeVSCompliance::keyIsCompliant(key)) {
                compliant = false;
                break;
            }
        }
    }
    const bool notSigning = std::any_of(signingCombos.cbegin(), signingCombos.cend(),
        [this](KeySelectionCombo *combo) { return shown(combo) && combo->currentData(Qt::UserRole).toInt() == NoKey; });
    if (notSigning) {
        okButton->setIcon(TvStandardGuiItem::ok().icon());
        okButton->setStyleSheet(QString());
        complianceLabel->setVisible(false);
    } else {
        DeVSCompliance::decorate(okButton, compliant);
        complianceLabel->setVisible(true);
    }
    complianceLabel->setText(DeVSCompliance::name(compliant));
}

void NewKeyApprovalDialog::Private::handleOk()
{
    // A click within a burst of changes counts for what OK says once they are judged.
    if (okButtonHolds > 0) {
        updateOkButton();
        if (!okButton->isEnabled()) {
            return;
        }
    }
    if (KeySelectionCombo *combo = findVisibleKeySelectionComboWithGenerateKey()) {
        generateKey(combo);
    } else {
        checkAccepted();
    }
}

bool NewKeyApprovalDialog::Private::showError(const GpgME::Error &error)
{
    return ModalRun::guarded(q, [this, &error]() {
        TvMessageBox::error(
            q, Formatting::errorAsString(error), tvi18nc("@title:window", "Operation Failed"), TvMessageBox::PlainText);
    });
}

void NewKeyApprovalDialog::Private::generateKey(KeySelectionCombo *combo)
{
    if (!runningJobs.isEmpty()) {
        return;
    }
    const QString address = combo->property("address").toString();
    const QGpgME::Protocol *backend = QGpgME::openpgp();
    QGpgME::QuickJob *job = backend ? backend->quickJob() : nullptr;
    if (!job) {
        qCWarning(vemoLogCategory) << "generateKey"
                                   << "No OpenPGP back-end or quick job";
        showError(GpgME::Error::fromCode(GPG_ERR_NOT_SUPPORTED));
        return;
    }

    auto progress = new ProgressDialog(job,
        tvi18nc("@info:progress", "Generating key for '%1'...", address) + QStringLiteral("\n\n")
            + tvi18nc("@info:progress", "This can take several minutes."),
        q);
    progress->setWindowFlags(progress->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    progress->setWindowTitle(tvi18nc("@title:window", "Key generation"));
    progress->setModal(true);
    progress->setAutoClose(true);
    progress->setMinimumDuration(0);
    progress->setValue(0);

    const QPointer<QGpgME::Job> guardedJob(job);
    const QPointer<KeySelectionCombo> guardedCombo(combo);
    runningJobs << guardedJob;
    const auto connection = QObject::connect(
        job, &QGpgME::QuickJob::result, q, [this, guardedJob, guardedCombo](const GpgME::Error &error) {
            GpgME::Error failure = error;
            QString fingerprint;
            if (GpgME::Context *context = QGpgME::Job::context(guardedJob.data())) {
                const GpgME::KeyGenerationResult result = context->keyGenerationResult();
                if (!failure.code()) {
                    failure = result.error();
                }
                fingerprint = QString::fromLatin1(result.fingerprint());
            }
            processKeyGenResult(failure, fingerprint, guardedJob, guardedCombo.data());
        });
    if (!connection) {
        qCWarning(vemoLogCategory) << "new-style connect failed; connecting to QGpgME::QuickJob::result the old way";
        QObject::connect(job, SIGNAL(result(GpgME::Error, QString, GpgME::Error)), q, SLOT(handleKeyGenResult()));
    }

    const GpgME::Error startError = job->startCreate(address, QByteArray(), QDateTime(), GpgME::Key(), 0);
    if (startError.code()) {
        // The answer to a failed start must not be taken for a second one.
        QObject::disconnect(job, &QGpgME::QuickJob::result, q, nullptr);
        processKeyGenResult(startError, QString(), guardedJob, combo);
    }
}

void NewKeyApprovalDialog::Private::processKeyGenResult(
    const GpgME::Error &error, const QString &fingerprint, const QPointer<QGpgME::Job> &job, KeySelectionCombo *combo)
{
    if (error.isCanceled()) {
        // The user chose not to generate a key: nothing to report, "Generate" stays current.
        runningJobs.removeAll(job);
        return;
    }
    lastError = error;
    if (error.code()) {
        runningJobs.removeAll(job);
        return;
    }
    if (combo) {
        QObject::connect(
            combo, &KeySelectionCombo::keyListingFinished, q, [this, job]() { runningJobs.removeAll(job); },
            Qt::SingleShotConnection);
    } else {
        runningJobs.removeAll(job);
    }
    for (ApprovalCombo *other : std::as_const(allCombos)) {
        if (other->currentData(Qt::UserRole).toInt() == Generate) {
            other->useGeneratedKey(fingerprint);
        }
    }
}

void NewKeyApprovalDialog::Private::checkAccepted()
{
    if (lastError.code()) {
        if (!showError(lastError)) {
            return;
        }
        runningJobs.clear();
        // Shown once: the user may now pick another key or try again.
        lastError = GpgME::Error();
        return;
    }
    if (!runningJobs.isEmpty()) {
        return;
    }

    // The choice made now, not added to that of an earlier acceptance.
    acceptedResult = KeyResolver::Solution();
    acceptedResult.protocol = static_cast<GpgME::Protocol>(protocolButtonGroup->checkedId());
    for (const KeySelectionCombo *combo : std::as_const(encryptionCombos)) {
        // Every address keeps its entry, without keys when the user chose none for it, so that the
        // caller sees who cannot read the message.
        std::vector<GpgME::Key> &keys = acceptedResult.encryptionKeys[combo->property("address").toString()];
        const GpgME::Key key = combo->currentKey();
        if (shown(combo) && !key.isNull()) {
            keys.push_back(key);
        }
    }
    for (const KeySelectionCombo *combo : std::as_const(signingCombos)) {
        const GpgME::Key key = combo->currentKey();
        if (shown(combo) && !key.isNull()) {
            acceptedResult.signingKeys.push_back(key);
        }
    }
    q->accept();
}

NewKeyApprovalDialog::NewKeyApprovalDialog(bool encrypt, bool sign, const QString &sender,
    KeyResolver::Solution preferredSolution, KeyResolver::Solution alternativeSolution, bool allowMixed,
    GpgME::Protocol forcedProtocol, QWidget *parent, Qt::WindowFlags f)
    : QDialog(parent, f), d(new Private(this, encrypt, sign, forcedProtocol, sender, allowMixed))
{
    d->buildProtocolChoice(preferredSolution.protocol);
    connect(d->protocolButtonGroup, &QButtonGroup::idToggled, this, [this]() {
        d->updateWidgets();
        d->updateOkButton();
    });
    connect(&d->appPaletteWatcher, &ApplicationPaletteWatcher::paletteChanged, this, [this]() { d->updateOkButton(); });
    // A change of the key cache resets every combo's list, one after the other; connected before
    // the combos' lists follow the cache, so that OK is judged once after all of them.
    connect(KeyCache::instance().get(), &KeyCache::keysMayHaveChanged, this, [this]() {
        for (ApprovalCombo *combo : std::as_const(d->allCombos)) {
            if (combo->awaitResetOfList()) {
                d->holdOkButton();
            }
        }
        // A list that did not follow releases its hold all the same.
        QTimer::singleShot(0, this, [this]() {
            for (ApprovalCombo *combo : std::as_const(d->allCombos)) {
                combo->endAwaitingReset();
            }
        });
    });

    d->mainLayout->addWidget(d->scrollArea);
    auto bottom = new QHBoxLayout;
    bottom->addWidget(d->complianceLabel);
    bottom->addWidget(d->buttonBox);
    d->mainLayout->addLayout(bottom);
    setLayout(d->mainLayout);

    if (sign) {
        d->setSigningKeys(preferredSolution.signingKeys, alternativeSolution.signingKeys);
    }
    if (encrypt) {
        d->setEncryptionKeys(allowMixed ? GpgME::UnknownProtocol : preferredSolution.protocol,
            preferredSolution.encryptionKeys, allowMixed ? GpgME::UnknownProtocol : alternativeSolution.protocol,
            alternativeSolution.encryptionKeys);
    }

    d->updateWidgets();
    d->updateOkButton();

    if (const QScreen *screen = this->screen()) {
        const QSize size = screen->size();
        resize(size.width() / 3, std::min(size.height() / 2, sizeHint().height()));
    }
}

NewKeyApprovalDialog::~NewKeyApprovalDialog() = default;

KeyResolver::Solution NewKeyApprovalDialog::result()
{
    return d->acceptedResult;
}

void NewKeyApprovalDialog::handleKeyGenResult()
{
    if (d->runningJobs.isEmpty()) {
        qCWarning(vemoLogCategory) << "handleKeyGenResult"
                                   << "No running job";
        return;
    }
    const QPointer<QGpgME::Job> job = d->runningJobs.constFirst();
    GpgME::Error error = GpgME::Error::fromCode(GPG_ERR_GENERAL);
    QString fingerprint;
    if (GpgME::Context *context = QGpgME::Job::context(job.data())) {
        const GpgME::KeyGenerationResult result = context->keyGenerationResult();
        error = result.error();
        fingerprint = QString::fromLatin1(result.fingerprint());
    }
    d->processKeyGenResult(error, fingerprint, job, d->findVisibleKeySelectionComboWithGenerateKey());
}

#include "newkeyapprovaldialog.moc"
