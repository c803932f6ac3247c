#include <Vemo/selection/keyselectiondialog.h>

#include <Vemo/filters/formatting.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvmessagebox.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/selection/keylistingerror_p.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/selection/keyselectioncolumns_p.h>
#include <Vemo/widgets/modalrun_p.h>
#include <Vemo/widgets/progressdialog.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <gpgme++/keylistresult.h>

#include <algorithm>

using namespace Vemo;

namespace {

const char stateGroupName[] = "Key Selection Dialog";

bool isValidated(const GpgME::Key &key)
{
    return key.keyListMode() & GpgME::Validate;
}

QByteArray fingerprintOf(const GpgME::Key &key)
{
    const char *fingerprint = key.primaryFingerprint();
    return fingerprint ? QByteArray(fingerprint) : QByteArray();
}

QStringList fingerprintsOf(const std::vector<GpgME::Key> &keys, bool (*wanted)(const GpgME::Key &))
{
    QStringList result;
    for (const GpgME::Key &key : keys) {
        const char *fingerprint = key.primaryFingerprint();
        if (fingerprint && (!wanted || wanted(key))) {
            result.push_back(QString::fromLatin1(fingerprint));
        }
    }
    return result;
}

// The column-0 text without the grouping blanks, as typed IDs compare against it.
QString keyIdText(const QTreeWidgetItem *item)
{
    return item->text(0).remove(QLatin1Char(' ')).toUpper();
}

// Letters, digits, combining marks and connector punctuation make up words in every script.
bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || QChar::category(c) == QChar::Punctuation_Connector;
}

char32_t codePointAt(const QString &text, qsizetype pos)
{
    if (text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(text.at(pos), text.at(pos + 1));
    }
    return text.at(pos).unicode();
}

char32_t codePointBefore(const QString &text, qsizetype pos)
{
    if (text.at(pos - 1).isLowSurrogate() && pos >= 2 && text.at(pos - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(pos - 2), text.at(pos - 1));
    }
    return text.at(pos - 1).unicode();
}

// The one form typed text and user IDs are compared in, so that letter case does not count:
// upper case, where "ß" meets "SS" and the dotless "ı" meets "I" (a case fold alone would keep
// "ı" apart from "i"). The form may be longer than the text, so word starts are looked for in it.
QString searchForm(const QString &text)
{
    return text.toUpper();
}

// Whether search begins at a word boundary somewhere in text, both in the search form. The search
// is plain text, matched as typed (or pasted), whatever its characters and its length.
bool beginsAtWordBoundary(const QString &text, const QString &search)
{
    for (qsizetype pos = text.indexOf(search); pos >= 0; pos = text.indexOf(search, pos + 1)) {
        const bool wordBefore = pos > 0 && isWordCharacter(codePointBefore(text, pos));
        if (wordBefore != isWordCharacter(codePointAt(text, pos))) {
            return true;
        }
    }
    return false;
}

// Whether a user ID of key has a word that begins with search, given in the search form.
bool anyUserIdMatches(const GpgME::Key &key, const QString &search)
{
    const std::vector<GpgME::UserID> userIds = key.userIDs();
    return std::any_of(userIds.begin(), userIds.end(), [&search](const GpgME::UserID &uid) {
        const char *text = uid.id();
        return text && *text && beginsAtWordBoundary(searchForm(QString::fromUtf8(text)), search);
    });
}

// A label's mnemonic is a shortcut in the application's shortcut map, which the label leaves when it
// goes. A dialog kept past the application object would leave a map that has gone: its labels let go
// of their buddies (and so of the shortcuts) while the application is still whole.
void releaseMnemonics()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *const label = qobject_cast<QLabel *>(widget);
        if (label && label->buddy() && qobject_cast<KeySelectionDialog *>(label->window())) {
            label->setBuddy(nullptr);
        }
    }
}

// Once for each application object: Qt forgets its post routines when one is destroyed.
void releaseMnemonicsWithApplication()
{
    qRemovePostRoutine(&releaseMnemonics);
    qAddPostRoutine(&releaseMnemonics);
}

} // namespace

class KeySelectionDialog::Private
{
public:
    explicit Private(KeySelectionDialog *qq) : q(qq) { }

    void init(bool rememberChoice, bool extendedSelection, const QString &text, const QString &initialQuery);
    void setUpUI(Options options, const QString &initialQuery);
    void connectSignals();
    void disconnectSignals();
    // False when the dialog went away while an error box ran: the caller returns at once.
    [[nodiscard]] bool startKeyListJobForBackend(
        const QGpgME::Protocol *backend, const std::vector<GpgME::Key> &keys, bool validate);
    void startValidatingKeyListing();
    void beginListing();
    void endListing();
    void showAllItems();
    void filterByKeyID(const QString &keyId);
    void filterByKeyIDOrUID(const QString &text);
    void filterByUID(const QString &text);
    template<typename Shown>
    void filterItems(Shown shown);

    void takeSelectionFromList();
    bool selectionAcceptable() const;
    void updateOkButton();
    void acceptIfAcceptable();

    KeySelectionDialog *const q;
    QVBoxLayout *topLayout = nullptr;
    QLabel *textLabel = nullptr;
    KeyListView *keyListView = nullptr;
    KeyListViewItem *currentContextMenuItem = nullptr;
    QCheckBox *rememberCB = nullptr;
    QPushButton *okButton = nullptr;
    const QGpgME::Protocol *openPGPBackend = nullptr;
    const QGpgME::Protocol *smimeBackend = nullptr;
    std::vector<GpgME::Key> selectedKeys;
    std::vector<GpgME::Key> keysToCheck;
    unsigned int keyUsage = AllKeys;
    QTimer *checkSelectionTimer = nullptr;
    QTimer *startSearchTimer = nullptr;
    QString searchText;
    QString initialQuery;
    int mTruncated = 0;
    int listJobCount = 0;
    int mSavedOffsetY = 0;

    // Between the constructor and the start of its listing nothing has been listed or checked.
    bool firstListingPending = false;
    QMetaObject::Connection selectionConnection;
    // Keys that have been through a validating listing since the last re-read. A key that is
    // still unvalidated afterwards (a key the caller gave that the engine does not return, or one
    // no back-end can list) is judged as it is instead of being sent to the engine again and again.
    QSet<QByteArray> validationTried;
    // The jobs of the listing under way; a new listing ends them, so that their keys and results
    // do not mix with its own.
    QList<QPointer<QGpgME::KeyListJob>> runningJobs;
};

KeySelectionDialog::KeySelectionDialog(QWidget *parent, Options options) : QDialog(parent), d(new Private(this))
{
    qCDebug(vemoUiLogCategory) << "mTruncated:" << d->mTruncated << "mSavedOffsetY:" << d->mSavedOffsetY;
    d->openPGPBackend = QGpgME::openpgp();
    d->smimeBackend = QGpgME::smime();
    d->setUpUI(options, QString());
    // Nothing has been checked yet, so nothing may be accepted yet.
    d->updateOkButton();
}

KeySelectionDialog::KeySelectionDialog(const QString &title, const QString &text,
    const std::vector<GpgME::Key> &selectedKeys, unsigned int keyUsage, bool extendedSelection, bool rememberChoice,
    QWidget *parent, bool modal)
    : KeySelectionDialog(
          title, text, QString(), selectedKeys, keyUsage, extendedSelection, rememberChoice, parent, modal)
{ }

KeySelectionDialog::KeySelectionDialog(const QString &title, const QString &text, const QString &initialQuery,
    const std::vector<GpgME::Key> &selectedKeys, unsigned int keyUsage, bool extendedSelection, bool rememberChoice,
    QWidget *parent, bool modal)
    : QDialog(parent), d(new Private(this))
{
    setWindowTitle(title);
    setModal(modal);
    d->selectedKeys = selectedKeys;
    d->keyUsage = keyUsage;
    d->searchText = initialQuery;
    d->initialQuery = initialQuery;
    d->init(rememberChoice, extendedSelection, text, initialQuery);
}

KeySelectionDialog::KeySelectionDialog(const QString &title, const QString &text, const QString &initialQuery,
    unsigned int keyUsage, bool extendedSelection, bool rememberChoice, QWidget *parent, bool modal)
    : KeySelectionDialog(title, text, initialQuery, {}, keyUsage, extendedSelection, rememberChoice, parent, modal)
{ }

KeySelectionDialog::~KeySelectionDialog()
{
    d->disconnectSignals();
    TvSharedConfig::Ptr config = TvSharedConfig::openStateConfig();
    TvConfigGroup group = config->group(QLatin1String(stateGroupName));
    group.writeEntry("Dialog size", size(), TvConfigBase::Persistent);
    group.writeEntry("header", d->keyListView->header()->saveState(), TvConfigBase::Persistent);
    group.sync();
}

void KeySelectionDialog::Private::init(
    bool rememberChoice, bool extendedSelection, const QString &text, const QString &initialQuery)
{
    Options options = RereadKeysButton | CertManagerButton;
    if (extendedSelection) {
        options |= MultiSelection;
    }
    if (rememberChoice) {
        options |= RememberChoiceBox;
    }
    setUpUI(options, initialQuery);
    q->setText(text);
    if (keyUsage & UseOpenPGP) {
        openPGPBackend = QGpgME::openpgp();
    }
    if (keyUsage & UseSMIME) {
        smimeBackend = QGpgME::smime();
    }
    // The first listing starts from the event loop, as the combo boxes start theirs: a box it
    // shows (no back-end, a listing that cannot start) runs where the dialog's guards apply, never
    // inside the constructor, whose caller would get a dialog deleted with its parent meanwhile.
    firstListingPending = true;
    beginListing();
    QTimer::singleShot(0, q, &KeySelectionDialog::slotRereadKeys);
}

void KeySelectionDialog::Private::setUpUI(Options options, const QString &initialQuery)
{
    auto *const mainLayout = new QVBoxLayout(q);
    auto *const page = new QFrame(q);
    auto *const buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, q);
    mainLayout->addWidget(page);
    mainLayout->addWidget(buttonBox);

    okButton = buttonBox->button(QDialogButtonBox::Ok);
    okButton->setDefault(true);
    okButton->setShortcut(Qt::CTRL | Qt::Key_Return);
    QPushButton *const cancelButton = buttonBox->button(QDialogButtonBox::Cancel);

    checkSelectionTimer = new QTimer(q);
    checkSelectionTimer->setInterval(250);
    startSearchTimer = new QTimer(q);
    startSearchTimer->setSingleShot(true);
    startSearchTimer->setInterval(250);

    topLayout = new QVBoxLayout(page);
    topLayout->setContentsMargins(0, 0, 0, 0);

    textLabel = new QLabel(page);
    textLabel->setWordWrap(true);
    textLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // A link in the caller's text only ever becomes the search of the certificate manager.
    connect(textLabel, &QLabel::linkActivated, q,
        qOverload<const QString &>(&KeySelectionDialog::slotStartCertificateManager));
    topLayout->addWidget(textLabel);
    textLabel->hide();

    auto *const searchExternalPB = new QPushButton(tvi18n("Search for &External Certificates"), page);
    topLayout->addWidget(searchExternalPB, 0, Qt::AlignLeft);
    connect(searchExternalPB, &QPushButton::clicked, q, &KeySelectionDialog::slotStartSearchForExternalCertificates);
    if (initialQuery.isEmpty()) {
        searchExternalPB->hide();
    }

    auto *const searchRow = new QHBoxLayout();
    auto *const searchLabel = new QLabel(tvi18n("&Search for:"), page);
    auto *const searchField = new QLineEdit(initialQuery, page);
    searchField->setClearButtonEnabled(true);
    searchLabel->setBuddy(searchField);
    releaseMnemonicsWithApplication();
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(searchField, 1);
    topLayout->addLayout(searchRow);
    searchField->setFocus();
    connect(searchField, &QLineEdit::textChanged, q, qOverload<const QString &>(&KeySelectionDialog::slotSearch));

    keyListView = new KeyListView(Selection::newKeyUsageColumnStrategy(keyUsage), nullptr, page);
    keyListView->setObjectName(QStringLiteral("mKeyListView"));
    keyListView->header()->setSortIndicator(1, Qt::AscendingOrder);
    keyListView->header()->setSortIndicatorShown(true);
    keyListView->setSortingEnabled(true);
    keyListView->setRootIsDecorated(true);
    if (options & MultiSelection) {
        keyListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    topLayout->addWidget(keyListView, 10);

    if (options & RememberChoiceBox) {
        rememberCB = new QCheckBox(tvi18n("&Remember choice"), page);
        topLayout->addWidget(rememberCB);
        rememberCB->setWhatsThis(tvi18n(
            "<qt><p>If you check this box your choice will be stored and you will not be asked again.</p></qt>"));
    }

    connect(startSearchTimer, &QTimer::timeout, q, &KeySelectionDialog::slotFilter);
    connect(checkSelectionTimer, &QTimer::timeout, q, qOverload<>(&KeySelectionDialog::slotCheckSelection));
    connectSignals();
    connect(keyListView, &KeyListView::doubleClicked, q, &KeySelectionDialog::slotTryOk);
    connect(keyListView, &KeyListView::contextMenu, q, &KeySelectionDialog::slotRMB);

    if (options & RereadKeysButton) {
        QPushButton *const reread = buttonBox->addButton(tvi18n("&Reread Keys"), QDialogButtonBox::ActionRole);
        connect(reread, &QPushButton::clicked, q, &KeySelectionDialog::slotRereadKeys);
    }
    if (options & CertManagerButton) {
        QPushButton *const start
            = buttonBox->addButton(tvi18n("&Start Certificate Manager"), QDialogButtonBox::ActionRole);
        connect(start, &QPushButton::clicked, q, qOverload<>(&KeySelectionDialog::slotStartCertificateManager));
    }
    connect(okButton, &QPushButton::clicked, q, &KeySelectionDialog::slotOk);
    connect(cancelButton, &QPushButton::clicked, q, &KeySelectionDialog::slotCancel);

    topLayout->activate();

    if (QCoreApplication::instance()) {
        TvSharedConfig::Ptr config = TvSharedConfig::openStateConfig();
        const TvConfigGroup group = config->group(QLatin1String(stateGroupName));
        const QSize dialogSize = group.readEntry("Dialog size", q->sizeHint());
        const QByteArray headerState = group.readEntry("header", QByteArray());
        if (!headerState.isEmpty()) {
            keyListView->header()->restoreState(headerState);
        }
        q->resize(dialogSize);
    }
}

void KeySelectionDialog::Private::connectSignals()
{
    if (selectionConnection) {
        return;
    }
    if (keyListView->isMultiSelection()) {
        selectionConnection
            = connect(keyListView, &QTreeWidget::itemSelectionChanged, q, &KeySelectionDialog::slotSelectionChanged);
    } else {
        selectionConnection = connect(keyListView, &KeyListView::selectionChanged, q,
            qOverload<KeyListViewItem *>(&KeySelectionDialog::slotCheckSelection));
    }
}

void KeySelectionDialog::Private::disconnectSignals()
{
    if (selectionConnection) {
        QObject::disconnect(selectionConnection);
        selectionConnection = {};
    }
}

// Refilling the list must not run selection checks, and the user must not pick from a list
// that is still changing.
void KeySelectionDialog::Private::beginListing()
{
    for (const QPointer<QGpgME::KeyListJob> &job : std::as_const(runningJobs)) {
        if (job) {
            QObject::disconnect(job, nullptr, q, nullptr);
            QObject::disconnect(job, nullptr, keyListView, nullptr);
            job->slotCancel();
        }
    }
    runningJobs.clear();
    // A check now would judge the list while it is being refilled.
    checkSelectionTimer->stop();
    mTruncated = 0;
    listJobCount = 0;
    mSavedOffsetY = keyListView->verticalScrollBar()->value();
    disconnectSignals();
    keyListView->setEnabled(false);
    updateOkButton();
}

void KeySelectionDialog::Private::endListing()
{
    keyListView->setEnabled(true);
    connectSignals();
}

void KeySelectionDialog::slotRereadKeys()
{
    d->firstListingPending = false;
    // The keys come back with their own rows: what is selected now is selected again then, by
    // fingerprint. Before the first listing and while one runs, the keys it is to select are kept.
    if (d->listJobCount == 0 && d->keyListView->topLevelItemCount() > 0) {
        d->takeSelectionFromList();
    }
    // Clearing the list must not count as the user's choice of nothing.
    d->disconnectSignals();
    d->keyListView->clear();
    d->currentContextMenuItem = nullptr;
    d->validationTried.clear();
    d->beginListing();

    if (d->openPGPBackend && !d->startKeyListJobForBackend(d->openPGPBackend, {}, false)) {
        return;
    }
    if (d->smimeBackend && !d->startKeyListJobForBackend(d->smimeBackend, {}, false)) {
        return;
    }

    if (d->listJobCount == 0) {
        d->endListing();
        d->updateOkButton();
        TvMessageBox::information(
            this, tvi18n("No backends found for listing keys. Check your installation."), tvi18n("Key Listing Failed"));
    }
}

bool KeySelectionDialog::Private::startKeyListJobForBackend(
    const QGpgME::Protocol *backend, const std::vector<GpgME::Key> &keys, bool validate)
{
    QGpgME::KeyListJob *const job = backend->keyListJob(false, false, validate);
    if (!job) {
        return true;
    }
    connect(job, &QGpgME::KeyListJob::result, q, &KeySelectionDialog::slotKeyListResult);
    if (validate) {
        connect(job, &QGpgME::KeyListJob::nextKey, keyListView, &KeyListView::slotRefreshKey);
    } else {
        connect(job, &QGpgME::KeyListJob::nextKey, keyListView, &KeyListView::slotAddKey);
    }

    const GpgME::Error error = job->start(fingerprintsOf(keys, nullptr), KeySelectionKeyUsage::isSecretOnly(keyUsage));
    if (error.code() != 0) {
        // A job that failed to start deletes itself without a result.
        return Selection::showKeyListingError(q, error);
    }
    new ProgressDialog(job, validate ? tvi18n("Checking selected keys...") : tvi18n("Fetching keys..."), q);
    runningJobs << job;
    ++listJobCount;
    // OK was judged before any job ran; while this one runs a click on it would do nothing.
    updateOkButton();
    return true;
}

void KeySelectionDialog::slotKeyListResult(const GpgME::KeyListResult &result)
{
    // The boxes run nested event loops, in which this dialog may go away.
    if (result.error()) {
        if (!Selection::showKeyListingError(this, result.error())) {
            return;
        }
    } else if (result.isTruncated()) {
        ++d->mTruncated;
    }

    if (--d->listJobCount > 0) {
        return;
    }

    if (d->mTruncated > 0) {
        const QString text = tvi18np(
            "<qt>One backend returned truncated output.<p>Not all available keys are shown</p></qt>",
            "<qt>%1 backends returned truncated output.<p>Not all available keys are shown</p></qt>", d->mTruncated);
        if (!ModalRun::guarded(
                this, [this, &text]() { TvMessageBox::information(this, text, tvi18n("Key List Result")); })) {
            return;
        }
    }

    d->keyListView->slotUpdateTimeout();
    d->keyListView->setEnabled(true);
    d->mTruncated = 0;
    d->listJobCount = 0;
    d->keysToCheck.clear();

    d->keyListView->clearSelection();
    for (const GpgME::Key &key : std::as_const(d->selectedKeys)) {
        if (KeyListViewItem *const item = d->keyListView->itemByFingerprint(fingerprintOf(key))) {
            item->setSelected(true);
        }
    }

    slotFilter();
    d->connectSignals();
    slotSelectionChanged();
    d->keyListView->verticalScrollBar()->setValue(d->mSavedOffsetY);
    d->mSavedOffsetY = 0;
}

void KeySelectionDialog::slotSelectionChanged()
{
    qCDebug(vemoUiLogCategory) << "KeySelectionDialog::slotSelectionChanged()";
    d->checkSelectionTimer->start(250);
    d->updateOkButton();
}

void KeySelectionDialog::slotCheckSelection()
{
    slotCheckSelection(nullptr);
}

void KeySelectionDialog::slotCheckSelection(KeyListViewItem *)
{
    qCDebug(vemoUiLogCategory) << "KeySelectionDialog::slotCheckSelection()";
    d->checkSelectionTimer->stop();

    d->takeSelectionFromList();

    d->keysToCheck.clear();
    for (const GpgME::Key &key : std::as_const(d->selectedKeys)) {
        if (!isValidated(key) && !d->validationTried.contains(fingerprintOf(key))) {
            d->keysToCheck.push_back(key);
        }
    }

    if (!d->keysToCheck.empty()) {
        d->startValidatingKeyListing();
        return;
    }
    d->updateOkButton();
}

void KeySelectionDialog::Private::takeSelectionFromList()
{
    // Selected top-level items in list order, a key shown in two rows counted once.
    selectedKeys.clear();
    QSet<QByteArray> seen;
    for (int i = 0; i < keyListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *const item = keyListView->topLevelItem(i);
        if (item->type() != KeyListViewItem::RTTI || !item->isSelected()) {
            continue;
        }
        const GpgME::Key key = static_cast<KeyListViewItem *>(item)->key();
        const QByteArray fingerprint = fingerprintOf(key);
        if (!fingerprint.isEmpty() && seen.contains(fingerprint)) {
            continue;
        }
        seen.insert(fingerprint);
        selectedKeys.push_back(key);
    }
}

bool KeySelectionDialog::Private::selectionAcceptable() const
{
    if (firstListingPending || listJobCount > 0 || checkSelectionTimer->isActive() || !keysToCheck.empty()
        || selectedKeys.empty()) {
        return false;
    }
    return std::all_of(selectedKeys.begin(), selectedKeys.end(), [this](const GpgME::Key &key) {
        return (isValidated(key) || validationTried.contains(fingerprintOf(key))) && checkKeyUsage(key, keyUsage);
    });
}

void KeySelectionDialog::Private::updateOkButton()
{
    okButton->setEnabled(selectionAcceptable());
}

void KeySelectionDialog::Private::startValidatingKeyListing()
{
    if (keysToCheck.empty()) {
        return;
    }
    beginListing();

    std::vector<GpgME::Key> openPGPKeys;
    std::vector<GpgME::Key> otherKeys;
    for (const GpgME::Key &key : std::as_const(keysToCheck)) {
        validationTried.insert(fingerprintOf(key));
        (key.protocol() == GpgME::OpenPGP ? openPGPKeys : otherKeys).push_back(key);
    }
    if (!openPGPKeys.empty() && openPGPBackend && !startKeyListJobForBackend(openPGPBackend, openPGPKeys, true)) {
        return;
    }
    if (!otherKeys.empty() && smimeBackend && !startKeyListJobForBackend(smimeBackend, otherKeys, true)) {
        return;
    }

    if (listJobCount == 0) {
        // Nothing will end this listing: give the list back. The keys stay unvalidated and so
        // cannot be accepted.
        keysToCheck.clear();
        endListing();
        updateOkButton();
    }
}

void KeySelectionDialog::slotRMB(KeyListViewItem *item, const QPoint &pos)
{
    if (!item) {
        return;
    }
    d->currentContextMenuItem = item;
    QMenu menu;
    menu.addAction(tvi18n("Recheck Key"), this, &KeySelectionDialog::slotRecheckKey);
    menu.exec(pos);
}

void KeySelectionDialog::slotRecheckKey()
{
    if (!d->currentContextMenuItem || d->currentContextMenuItem->key().isNull()) {
        return;
    }
    d->keysToCheck = {d->currentContextMenuItem->key()};
    d->startValidatingKeyListing();
}

void KeySelectionDialog::Private::acceptIfAcceptable()
{
    // The check may start a listing whose error box runs a nested event loop.
    if (checkSelectionTimer->isActive() && !ModalRun::guarded(q, [this]() { q->slotCheckSelection(); })) {
        return;
    }
    if (!selectionAcceptable()) {
        return;
    }
    startSearchTimer->stop();
    q->accept();
}

void KeySelectionDialog::slotTryOk()
{
    d->acceptIfAcceptable();
}

void KeySelectionDialog::slotOk()
{
    d->acceptIfAcceptable();
}

void KeySelectionDialog::slotCancel()
{
    d->checkSelectionTimer->stop();
    d->startSearchTimer->stop();
    reject();
}

void KeySelectionDialog::slotSearch(const QString &text)
{
    d->searchText = searchForm(text.trimmed());
    slotSearch();
}

void KeySelectionDialog::slotSearch()
{
    d->startSearchTimer->setSingleShot(true);
    d->startSearchTimer->start(250);
}

void KeySelectionDialog::slotFilter()
{
    const QString &text = d->searchText;
    // The length only: the text may have been pasted by mistake and hold anything.
    qCDebug(vemoUiLogCategory) << "KeySelectionDialog::slotFilter(): searching for" << text.size() << "characters";
    if (text.isEmpty()) {
        d->showAllItems();
        return;
    }
    // Never destroyed: objects that go at the end of the process may still need it.
    static const QRegularExpression &keyIdPattern
        = *new QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("(?:0x)?[A-F0-9]{1,16}")),
            QRegularExpression::CaseInsensitiveOption);
    if (keyIdPattern.match(text).hasMatch()) {
        if (text.startsWith(QLatin1String("0X"))) {
            d->filterByKeyID(text.mid(2));
        } else {
            d->filterByKeyIDOrUID(text);
        }
    } else {
        d->filterByUID(text);
    }
}

template<typename Shown>
void KeySelectionDialog::Private::filterItems(Shown shown)
{
    for (int i = 0; i < keyListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *const item = keyListView->topLevelItem(i);
        const GpgME::Key key
            = item->type() == KeyListViewItem::RTTI ? static_cast<KeyListViewItem *>(item)->key() : GpgME::Key();
        item->setHidden(!shown(item, key));
    }
}

void KeySelectionDialog::Private::showAllItems()
{
    filterItems([](const QTreeWidgetItem *, const GpgME::Key &) { return true; });
}

void KeySelectionDialog::Private::filterByKeyID(const QString &keyId)
{
    if (keyId.isEmpty()) {
        showAllItems();
        return;
    }
    filterItems(
        [&keyId](const QTreeWidgetItem *item, const GpgME::Key &) { return keyIdText(item).startsWith(keyId); });
}

void KeySelectionDialog::Private::filterByKeyIDOrUID(const QString &text)
{
    // The caller's query comes as written: only the user IDs are compared in the search form.
    const QString search = searchForm(text);
    filterItems([&text, &search](const QTreeWidgetItem *item, const GpgME::Key &key) {
        return keyIdText(item).startsWith(text) || anyUserIdMatches(key, search);
    });
}

void KeySelectionDialog::Private::filterByUID(const QString &text)
{
    const QString search = searchForm(text);
    filterItems([&search](const QTreeWidgetItem *, const GpgME::Key &key) { return anyUserIdMatches(key, search); });
}

void KeySelectionDialog::slotStartCertificateManager(const QString &query)
{
    QStringList args;
    if (!query.isEmpty()) {
        // One argument, never through a shell: the query is text the user or a mail supplied.
        args << QStringLiteral("--search") << query;
    }
    const QString executable = QStandardPaths::findExecutable(QStringLiteral("vemora"));
    if (executable.isEmpty()) {
        qCWarning(vemoUiLogCategory) << "Could not find vemora executable in PATH";
        TvMessageBox::error(this, tvi18n("Could not start certificate manager; please check your installation."),
            tvi18n("Certificate Manager Error"));
        return;
    }
    QProcess::startDetached(executable, args);
    qCDebug(vemoUiLogCategory) << "\nslotStartCertManager(): certificate manager started.";
}

void KeySelectionDialog::slotStartCertificateManager()
{
    slotStartCertificateManager(QString());
}

void KeySelectionDialog::slotStartSearchForExternalCertificates()
{
    slotStartCertificateManager(d->initialQuery);
}

void KeySelectionDialog::setText(const QString &text)
{
    d->textLabel->setText(text);
    d->textLabel->setVisible(!text.isEmpty());
}

void KeySelectionDialog::setKeys(const std::vector<GpgME::Key> &keys)
{
    for (const GpgME::Key &key : keys) {
        d->keyListView->slotAddKey(key);
    }
}

const std::vector<GpgME::Key> &KeySelectionDialog::selectedKeys() const
{
    return d->selectedKeys;
}

GpgME::Key KeySelectionDialog::selectedKey() const
{
    if (d->keyListView->isMultiSelection()) {
        return GpgME::Key();
    }
    KeyListViewItem *const item = d->keyListView->selectedItem();
    return item ? item->key() : GpgME::Key();
}

QString KeySelectionDialog::fingerprint() const
{
    return QString::fromLatin1(fingerprintOf(selectedKey()));
}

QStringList KeySelectionDialog::fingerprints() const
{
    return fingerprintsOf(d->selectedKeys, nullptr);
}

QStringList KeySelectionDialog::pgpKeyFingerprints() const
{
    return fingerprintsOf(d->selectedKeys, [](const GpgME::Key &key) { return key.protocol() == GpgME::OpenPGP; });
}

QStringList KeySelectionDialog::smimeFingerprints() const
{
    return fingerprintsOf(d->selectedKeys, [](const GpgME::Key &key) { return key.protocol() == GpgME::CMS; });
}

bool KeySelectionDialog::rememberSelection() const
{
    return d->rememberCB && d->rememberCB->isChecked();
}
