/*
 * A compact key picker: a label shows the key IDs of the chosen keys (owners in its tooltip), an
 * erase button clears them and a "Change..." button opens a KeySelectionDialog. Keys can also be
 * named by fingerprint; one list job per allowed backend then runs, the found keys gather in
 * tmpKeys, and only when the last job reports do they replace the selection through setKeys. Any
 * newer choice (setKey, setKeys, erase, dialog pick, another listing) first calls dropListing, so
 * a stale listing never overwrites it. EncryptionKeyRequester and SigningKeyRequester only build
 * the allowed-key mask from a protocol, trust and validity flags and a fixed usage.
 */
#include <Vemo/selection/keyrequester.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/selection/keylistingerror_p.h>
#include <Vemo/selection/keyselectiondialog.h>
#include <Vemo/widgets/modalrun_p.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#include <gpgme++/keylistresult.h>

#include <algorithm>
#include <utility>

using namespace Vemo;

namespace {

// Edge length in pixels of the square pixmap drawn in the compliance label.
constexpr int complianceIconSize = 22;

// Owner text from the first user ID: a null or empty ID gives the localized "unknown" placeholder,
// an OpenPGP ID is shown as raw UTF-8, and any other protocol's ID is a DN passed through
// prettyDN.
QString ownerOf(const GpgME::Key &key)
{
    const char *uid = key.userID(0).id();
    if (!uid || !*uid) {
        return tvkxi18n("<placeholder>unknown</placeholder>").toString(TvLocalizedString::PlainText);
    }
    return key.protocol() == GpgME::OpenPGP ? QString::fromUtf8(uid) : Formatting::prettyDN(uid);
}

// Only the low two bits of proto are kept, moved to bits 8 and 9, and higher bits are dropped;
// proto 3 gives 0x300, which is then ORed with the trust and validity flags and the fixed usage.
unsigned int requesterMask(unsigned int proto, bool onlyTrusted, bool onlyValid, unsigned int usage)
{
    unsigned int mask = (proto & 3) << 8;
    if (onlyTrusted) {
        mask |= KeySelectionDialog::UseTrusted;
    }
    if (onlyValid) {
        mask |= KeySelectionDialog::UseValid;
    }
    return mask | usage;
}

// Fixed usage for encryption requesters: public keys able to encrypt.
constexpr unsigned int encryptionUsage = KeySelectionDialog::UsePublic | KeySelectionDialog::UseEncryption;
// Fixed usage for signing requesters: secret keys able to sign.
constexpr unsigned int signingUsage = KeySelectionDialog::UseSecret | KeySelectionDialog::UseSigning;

} // namespace

class KeyRequester::Private
{
public:
    void setComplianceIcon(const QIcon &icon, const QString &toolTip)
    {
        complianceLabel->setPixmap(icon.pixmap(complianceIconSize, complianceIconSize));
        complianceLabel->setToolTip(toolTip);
    }

    // Non-null only for protocols allowed by the mask; startKeyListJob starts one job per non-null
    // backend.
    const QGpgME::Protocol *openPGPBackend = nullptr;
    const QGpgME::Protocol *smimeBackend = nullptr;
    // Created only when compliance mode holds at construction; each use checks it for null.
    QLabel *complianceLabel = nullptr;
    QLabel *label = nullptr;
    QPushButton *eraseButton = nullptr;
    QPushButton *dialogButton = nullptr;
    QString dialogCaption;
    QString dialogMessage;
    QString initialQuery;
    bool multipleKeys = false;
    // The full mask given to setAllowedKeys, also handed to the dialog and used for the
    // secret-only listing flag.
    unsigned int keyUsage = 0;
    // Jobs started and not yet reported; the listing ends when this reaches zero.
    int jobs = 0;
    // The shown selection; setKey and setKeys let no null key in.
    std::vector<GpgME::Key> keys;
    // Keys gathered by the listing under way; they replace keys only when every job has reported.
    std::vector<GpgME::Key> tmpKeys;
    // The jobs of the listing under way; a newer choice (another listing, keys set by the
    // application, the user's erase or pick) ends them, so that what they find replaces nothing.
    QList<QPointer<QGpgME::KeyListJob>> runningJobs;

    // Returns early when no listing is under way, so calling it before every new choice is cheap.
    void dropListing(KeyRequester *q)
    {
        if (jobs <= 0 && runningJobs.isEmpty()) {
            return;
        }
        for (const QPointer<QGpgME::KeyListJob> &job : std::as_const(runningJobs)) {
            if (job) {
                // Disconnecting before the cancel keeps a cancelled job's last nextKey or result
                // from reaching this requester.
                QObject::disconnect(job, nullptr, q, nullptr);
                job->slotCancel();
            }
        }
        runningJobs.clear();
        tmpKeys.clear();
        jobs = 0;
        // The buttons come back with the end of the listing that took them, which is now.
        eraseButton->setEnabled(true);
        dialogButton->setEnabled(true);
    }
};

KeyRequester::KeyRequester(unsigned int allowedKeys, bool multipleKeys, QWidget *parent)
    : QWidget(parent), d(new Private)
{
    d->multipleKeys = multipleKeys;

    auto *const layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // Checked only here: the compliance label exists or not for the widget's whole life.
    if (DeVSCompliance::isCompliant()) {
        d->complianceLabel = new QLabel(this);
        d->setComplianceIcon(Formatting::questionIcon(), QString());
        layout->addWidget(d->complianceLabel);
    }

    d->label = new QLabel(this);
    d->label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Key IDs and owners come from key material: never let them be read as rich text.
    d->label->setTextFormat(Qt::PlainText);
    layout->addWidget(d->label, 1);

    d->eraseButton = new QPushButton(this);
    d->eraseButton->setAutoDefault(false);
    d->eraseButton->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum));
    d->eraseButton->setIcon(tvThemeIcon(QApplication::isRightToLeft() ? QStringLiteral("edit-clear-locationbar-ltr")
                                                                      : QStringLiteral("edit-clear-locationbar-rtl")));
    d->eraseButton->setToolTip(tvi18n("Clear"));
    layout->addWidget(d->eraseButton);

    d->dialogButton = new QPushButton(tvi18n("Change..."), this);
    d->dialogButton->setAutoDefault(false);
    layout->addWidget(d->dialogButton);

    connect(d->eraseButton, &QPushButton::clicked, this, &KeyRequester::slotEraseButtonClicked);
    connect(d->dialogButton, &QPushButton::clicked, this, &KeyRequester::slotDialogButtonClicked);

    setSizePolicy(QSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed));
    // With mask 0, as from the parent-only constructor, neither backend is set and fingerprint
    // setters do nothing.
    setAllowedKeys(allowedKeys);
}

KeyRequester::KeyRequester(QWidget *parent) : KeyRequester(0, false, parent) { }

KeyRequester::~KeyRequester() = default;

void KeyRequester::setAllowedKeys(unsigned int mask)
{
    d->keyUsage = mask;
    d->openPGPBackend = (mask & KeySelectionDialog::UseOpenPGP) ? QGpgME::openpgp() : nullptr;
    d->smimeBackend = (mask & KeySelectionDialog::UseSMIME) ? QGpgME::smime() : nullptr;

    // Only a single allowed protocol gets its own caption and message; both or neither get the
    // generic pair.
    if (d->openPGPBackend && !d->smimeBackend) {
        d->dialogCaption = tvi18n("OpenPGP Key Selection");
        d->dialogMessage = tvi18n("Please select an OpenPGP key to use.");
    } else if (!d->openPGPBackend && d->smimeBackend) {
        d->dialogCaption = tvi18n("S/MIME Key Selection");
        d->dialogMessage = tvi18n("Please select an S/MIME key to use.");
    } else {
        d->dialogCaption = tvi18n("Key Selection");
        d->dialogMessage = tvi18n("Please select an (OpenPGP or S/MIME) key to use.");
    }
}

unsigned int KeyRequester::allowedKeys() const
{
    return d->keyUsage;
}

// A null key clears the selection; dropping the listing first keeps a running listing from
// replacing this key later.
void KeyRequester::setKey(const GpgME::Key &key)
{
    d->dropListing(this);
    d->keys.clear();
    if (!key.isNull()) {
        d->keys.push_back(key);
    }
    updateKeys();
}

void KeyRequester::setKeys(const std::vector<GpgME::Key> &keys)
{
    d->dropListing(this);
    d->keys.clear();
    // Null keys are filtered out, so keys() may end up shorter than the input.
    std::copy_if(
        keys.begin(), keys.end(), std::back_inserter(d->keys), [](const GpgME::Key &key) { return !key.isNull(); });
    updateKeys();
}

GpgME::Key KeyRequester::key() const
{
    return d->keys.empty() ? GpgME::Key() : d->keys.front();
}

const std::vector<GpgME::Key> &KeyRequester::keys() const
{
    return d->keys;
}

// The key is not shown at once: it appears only after every started list job has reported.
void KeyRequester::setFingerprint(const QString &fingerprint)
{
    startKeyListJob(QStringList(fingerprint));
}

void KeyRequester::setFingerprints(const QStringList &fingerprints)
{
    startKeyListJob(fingerprints);
}

QString KeyRequester::fingerprint() const
{
    const char *fingerprint = key().primaryFingerprint();
    // A null key or a missing fingerprint gives an empty string.
    return fingerprint ? QString::fromLatin1(fingerprint) : QString();
}

QStringList KeyRequester::fingerprints() const
{
    QStringList result;
    for (const GpgME::Key &key : d->keys) {
        // Keys without a primary fingerprint are skipped, so the list can be shorter than keys().
        if (const char *fingerprint = key.primaryFingerprint()) {
            result.push_back(QString::fromLatin1(fingerprint));
        }
    }
    return result;
}

void KeyRequester::setMultipleKeysEnabled(bool enable)
{
    if (enable == d->multipleKeys) {
        return;
    }
    // Switching to single mode keeps only the first key, e.g. three keys become one.
    if (!enable && d->keys.size() > 1) {
        d->keys.resize(1);
    }
    d->multipleKeys = enable;
    updateKeys();
}

bool KeyRequester::isMultipleKeysEnabled() const
{
    return d->multipleKeys;
}

// The caption, message and query are read only when the dialog button is next clicked.
void KeyRequester::setDialogCaption(const QString &caption)
{
    d->dialogCaption = caption;
}

void KeyRequester::setDialogMessage(const QString &message)
{
    d->dialogMessage = message;
}

void KeyRequester::setInitialQuery(const QString &query)
{
    d->initialQuery = query;
}

QString KeyRequester::initialQuery() const
{
    return d->initialQuery;
}

QPushButton *KeyRequester::dialogButton()
{
    return d->dialogButton;
}

QPushButton *KeyRequester::eraseButton()
{
    return d->eraseButton;
}

void KeyRequester::updateKeys()
{
    // With no keys, the compliance icon shows "unavailable" and label and tooltip are emptied.
    if (d->keys.empty()) {
        if (d->complianceLabel) {
            d->setComplianceIcon(Formatting::unavailableIcon(), QString());
        }
        d->label->clear();
        d->label->setToolTip(QString());
        return;
    }

    // Never turns multiple mode off again; only setMultipleKeysEnabled does that.
    if (d->keys.size() > 1 && !d->multipleKeys) {
        // Several keys were handed in: the requester follows instead of dropping any.
        d->multipleKeys = true;
    }

    QStringList labelTexts;
    QString toolTipText;
    for (const GpgME::Key &key : d->keys) {
        const QString keyID = QString::fromLatin1(key.keyID());
        labelTexts.push_back(keyID);
        // Each key adds one tooltip line "keyID: owner", while the label joins the IDs as "A, B".
        toolTipText += keyID + QLatin1String(": ") + ownerOf(key) + QLatin1Char('\n');
    }

    if (d->complianceLabel) {
        // The success icon needs every key to be compliant; a single non-compliant key shows the
        // warning.
        const bool compliant = std::all_of(d->keys.begin(), d->keys.end(), &DeVSCompliance::keyIsCompliant);
        d->setComplianceIcon(
            compliant ? Formatting::successIcon() : Formatting::warningIcon(), DeVSCompliance::name(compliant));
    }

    d->label->setText(labelTexts.join(QLatin1String(", ")));
    // Owners are text from key material: one that would be taken for rich text is shown escaped.
    if (Qt::mightBeRichText(toolTipText)) {
        // Escaping alone would collapse the line breaks in rich text, so each newline becomes
        // <br/>.
        toolTipText = QLatin1String("<qt>")
            + toolTipText.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>")) + QLatin1String("</qt>");
    }
    d->label->setToolTip(toolTipText);
}

void KeyRequester::startKeyListJob(const QStringList &fingerprints)
{
    d->dropListing(this);
    // Without any backend the current selection stays as it is.
    if (!d->openPGPBackend && !d->smimeBackend) {
        return;
    }
    d->tmpKeys.clear();
    d->jobs = 0;

    // An empty list or one with only blank entries clears the selection instead of listing, as
    // all_of holds on an empty range.
    if (std::all_of(fingerprints.begin(), fingerprints.end(), [](const QString &f) { return f.trimmed().isEmpty(); })) {
        setKey(GpgME::Key());
        return;
    }

    // One row per backend with its message for a backend that offers no list job; rows with a null
    // backend are skipped.
    const struct
    {
        const QGpgME::Protocol *backend;
        const char *missingJobText;
    } backends[] = {
        {d->openPGPBackend, "The OpenPGP backend does not support listing keys. Check your installation."},
        {d->smimeBackend, "The S/MIME backend does not support listing keys. Check your installation."},
    };
    for (const auto &[backend, missingJobText] : backends) {
        if (!backend) {
            continue;
        }
        // The boxes run nested event loops, in which this requester may go away.
        QGpgME::KeyListJob *const job = backend->keyListJob(false, false, false);
        if (!job) {
            // A false result from the guarded box ends the method at once, before any member is
            // touched again.
            if (!ModalRun::guarded(this, [this, missingJobText]() {
                    TvMessageBox::error(this, tvi18n(missingJobText), tvi18n("Key Listing Failed"));
                })) {
                return;
            }
            continue;
        }
        connect(job, &QGpgME::KeyListJob::nextKey, this, &KeyRequester::slotNextKey);
        connect(job, &QGpgME::KeyListJob::result, this, &KeyRequester::slotKeyListResult);
        // The secret-only flag comes from the usage mask, so signing requesters list secret keys.
        const GpgME::Error error = job->start(fingerprints, KeySelectionDialog::isSecretOnly(d->keyUsage));
        // A job that fails to start is neither counted nor tracked; if the error box allows it,
        // the next backend is still tried.
        if (error.code() != 0) {
            if (!Selection::showKeyListingError(this, error)) {
                return;
            }
        } else {
            d->runningJobs << job;
            ++d->jobs;
        }
    }

    // The buttons stay disabled while jobs run; the last result or dropListing enables them again.
    if (d->jobs > 0) {
        d->eraseButton->setEnabled(false);
        d->dialogButton->setEnabled(false);
    }
}

void KeyRequester::slotNextKey(const GpgME::Key &key)
{
    // Null keys from the job are not collected.
    if (!key.isNull()) {
        d->tmpKeys.push_back(key);
    }
}

void KeyRequester::slotKeyListResult(const GpgME::KeyListResult &result)
{
    // Taken before the error box, whose nested event loop may delete the job; the QPointer then
    // reads null.
    const QPointer<QObject> job = sender();
    if (result.error() && !Selection::showKeyListingError(this, result.error())) {
        return;
    }
    // The box ran a nested event loop: a newer choice made meanwhile ended this listing.
    if (job && !d->runningJobs.contains(job.data())) {
        return;
    }
    // With two backends jobs starts at 2: the first result leaves 1 and returns, the second
    // reaches 0 and installs the keys.
    if (--d->jobs > 0) {
        return;
    }
    // Clearing the tracked jobs first makes the dropListing inside setKeys return early;
    // std::exchange leaves tmpKeys empty. No changed() is emitted for a listing result.
    d->runningJobs.clear();
    d->eraseButton->setEnabled(true);
    d->dialogButton->setEnabled(true);
    setKeys(std::exchange(d->tmpKeys, {}));
}

void KeyRequester::slotDialogButtonClicked()
{
    // The dialog may show a box while it is built, and then runs a nested event loop: this
    // requester may go away in either.
    KeySelectionDialog *created = nullptr;
    if (!ModalRun::guarded(this, [this, &created]() {
            // With no keys the dialog starts from the initial query; otherwise it opens with the
            // current keys.
            created = d->keys.empty() ? new KeySelectionDialog(d->dialogCaption, d->dialogMessage, d->initialQuery,
                                            d->keyUsage, d->multipleKeys, false, this, true)
                                      : new KeySelectionDialog(d->dialogCaption, d->dialogMessage, d->keys, d->keyUsage,
                                            d->multipleKeys, false, this, true);
        })) {
        return;
    }
    ModalRun run(created, this);
    const std::optional<int> outcome = run.exec();
    // An empty outcome ends the method without touching any member.
    if (!outcome) {
        return;
    }
    const KeySelectionDialog *const dialog = run.dialog<KeySelectionDialog>();
    // The dialog may be gone after the run; then nothing is taken from it. changed() follows any
    // accept, even one that keeps the same keys.
    if (*outcome == QDialog::Accepted && dialog) {
        if (d->multipleKeys) {
            setKeys(dialog->selectedKeys());
        } else {
            setKey(dialog->selectedKey());
        }
        Q_EMIT changed();
    }
}

void KeyRequester::slotEraseButtonClicked()
{
    d->dropListing(this);
    // changed() is emitted only when there was a selection to clear.
    if (!d->keys.empty()) {
        Q_EMIT changed();
    }
    d->keys.clear();
    updateKeys();
}

EncryptionKeyRequester::EncryptionKeyRequester(
    bool multipleKeys, unsigned int proto, QWidget *parent, bool onlyTrusted, bool onlyValid)
    : KeyRequester(requesterMask(proto, onlyTrusted, onlyValid, encryptionUsage), multipleKeys, parent)
{ }

// Mask 0: no backend and no usage until setAllowedKeys is called.
EncryptionKeyRequester::EncryptionKeyRequester(QWidget *parent) : KeyRequester(0, false, parent) { }

EncryptionKeyRequester::~EncryptionKeyRequester() = default;

// Keeps the encryption usage; only the protocol, trust and validity bits change.
void EncryptionKeyRequester::setAllowedKeys(unsigned int proto, bool onlyTrusted, bool onlyValid)
{
    KeyRequester::setAllowedKeys(requesterMask(proto, onlyTrusted, onlyValid, encryptionUsage));
}

SigningKeyRequester::SigningKeyRequester(
    bool multipleKeys, unsigned int proto, QWidget *parent, bool onlyTrusted, bool onlyValid)
    : KeyRequester(requesterMask(proto, onlyTrusted, onlyValid, signingUsage), multipleKeys, parent)
{ }

SigningKeyRequester::SigningKeyRequester(QWidget *parent) : KeyRequester(0, false, parent) { }

SigningKeyRequester::~SigningKeyRequester() = default;

// Keeps the signing usage; only the protocol, trust and validity bits change.
void SigningKeyRequester::setAllowedKeys(unsigned int proto, bool onlyTrusted, bool onlyValid)
{
    KeyRequester::setAllowedKeys(requesterMask(proto, onlyTrusted, onlyValid, signingUsage));
}
