/*
 * Builds and drives the editors for the engine's configuration entries. A factory picks an editor
 * for each entry, first by path pattern and then by argument type and list-ness, and each editor
 * puts its label and input into the next row of a grid. The shared base keeps the changed,
 * defaulted and refused flags, plus a quiet-loading mode in which widget change signals are only
 * noted. Saving takes two calls: saveIfChanged() writes the widget's value into the entry through
 * saveValue(), and later settleSave() either marks the input as refused or reloads it.
 * resetToDefault() and reload() refill the widgets through loadQuietly() and emit changed() only
 * when a widget actually moved.
 */
#include <Vemo/config/cryptoconfigentrygui.h>
#include <Vemo/config/cryptoconfigentrygui_p.h>

#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/directoryserviceswidget.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/config/readerportselection.h>
#include <Vemo/platform/tvlineedit.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/widgets/filenamerequester.h>
#include <Vemo/widgets/modalrun_p.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

using namespace Vemo;
using Entry = QGpgME::CryptoConfigEntry;

// State shared by every editor kind; the subclasses reach it only through the base's methods.
class CryptoConfigEntryGUI::Private
{
public:
    // Dereferenced by nearly every method without a check, so it must not be null.
    Entry *entry = nullptr;
    // Shown, quoted, by description() when the entry has no description of its own.
    QString name;
    // Set by slotChanged() and resetToDefault(), cleared only through setChanged(false);
    // saveIfChanged() writes nothing while it is false.
    bool changed = false;
    // Restored to the engine's default by resetToDefault() and not edited since: saving keeps
    // the entry's reset instead of writing the value the widget shows.
    bool defaulted = false;
    // The last saveValue() called refuseSave().
    bool refused = false;
    // Inside loadQuietly(): the widgets' change signals are only noted.
    bool loading = false;
    // Set by slotChanged() when a widget signals during loadQuietly(), so the caller learns
    // whether the shown value moved.
    bool loadAltered = false;
    // The widget that carries the refusal mark. It stays null for the check box, debug-level and
    // reader-port editors, which never call setInput(), so showRefused() does nothing for them.
    QWidget *input = nullptr;
    // Non-null exactly while a refusal is shown; showRefused() uses that to tell the current
    // state.
    QAction *refusedMark = nullptr;

    void showRefused(bool refused);
};

// Shows or clears the refusal as tooltip, accessible description and error icon, so it can be
// noticed without hovering.
void CryptoConfigEntryGUI::Private::showRefused(bool refused)
{
    // Nothing to do when there is no input or the wanted state is already shown; this keeps
    // repeated calls from stacking icons.
    if (!input || refused == (refusedMark != nullptr)) {
        return;
    }
    if (!refused) {
        input->setToolTip({});
        input->setAccessibleDescription({});
        // Deleting the action takes its icon off the widget, and the exchange leaves the pointer
        // null so the next call sees "not shown".
        delete std::exchange(refusedMark, nullptr);
        return;
    }
    // A line edit gets the longer text, because only free text can be refused for the reasons it
    // lists.
    auto edit = qobject_cast<QLineEdit *>(input);
    const QString text = edit ? tvi18n("The engine did not take this value, so it is not stored. A text that is only "
                                       "blanks or quotes, or that holds a line break, cannot be stored; an empty "
                                       "field removes the option.")
                              : tvi18n("The engine did not take this value, so it is not stored.");
    input->setToolTip(text);
    input->setAccessibleDescription(text);
    // Parented to the input, so the action goes away together with the widget.
    refusedMark = new QAction(QIcon::fromTheme(QStringLiteral("dialog-error")), text, input);
    refusedMark->setToolTip(text);
    if (edit) {
        edit->addAction(refusedMark, QLineEdit::TrailingPosition);
    } else {
        input->addAction(refusedMark);
    }
}

// The module becomes the QObject parent and receives every changed() signal. With a null module
// the editor has no parent and its changes reach no one.
CryptoConfigEntryGUI::CryptoConfigEntryGUI(CryptoConfigModule *module, Entry *entry, const QString &entryName)
    : QObject(module), d(std::make_unique<Private>())
{
    d->entry = entry;
    d->name = entryName;
    if (module) {
        connect(this, &CryptoConfigEntryGUI::changed, module, &CryptoConfigModule::changed);
    }
}

CryptoConfigEntryGUI::~CryptoConfigEntryGUI() = default;

// Read-only entries are only redisplayed and marked unchanged. Other entries are reset in the
// engine first, so that the quiet reload shows the default. The flags are set after the reload
// because slotChanged() leaves them alone while loading. With defaulted set, saveIfChanged() keeps
// the entry's reset instead of writing the widget's value.
void CryptoConfigEntryGUI::resetToDefault()
{
    if (d->entry->isReadOnly()) {
        loadValue();
        setChanged(false);
        return;
    }
    d->entry->resetToDefault();
    d->showRefused(false);
    const bool altered = loadQuietly();
    d->changed = true;
    d->defaulted = true;
    if (altered) {
        Q_EMIT changed();
    }
}

// Discards unsaved edits by refilling from the entry. changed() still fires when the widget moved,
// so the module can update.
void CryptoConfigEntryGUI::reload()
{
    d->showRefused(false);
    const bool altered = loadQuietly();
    setChanged(false);
    if (altered) {
        Q_EMIT changed();
    }
}

// Brackets loadValue() so that slotChanged() only records a change. It returns true only if at
// least one widget change signal fired during the load.
bool CryptoConfigEntryGUI::loadQuietly()
{
    d->loading = true;
    d->loadAltered = false;
    loadValue();
    d->loading = false;
    return d->loadAltered;
}

// Falls back to the quoted entry name when there is no description, which also keeps text[0] below
// away from an empty string. For example, "use the agent" becomes "Use the agent" when the
// translators answer "yes".
QString CryptoConfigEntryGUI::description() const
{
    QString text = d->entry->description();
    if (text.isEmpty()) {
        return tvi18n("\"%1\"", d->name);
    }
    // Engine descriptions often start in lower case; whether a label starts with a capital is
    // the translators' call.
    if (tvi18nc("Answer 'yes' or 'no', in English: do labels in your language start with a capital letter "
                "(sentence-style capitalisation)? The engine's option descriptions often start in lower case; "
                "with 'yes' their first letter is shown in upper case.",
            "yes")
        == QLatin1String("yes")) {
        text[0] = text.at(0).toUpper();
    }
    return text;
}

Entry *CryptoConfigEntryGUI::entry() const
{
    return d->entry;
}

QString CryptoConfigEntryGUI::entryName() const
{
    return d->name;
}

bool CryptoConfigEntryGUI::isChanged() const
{
    return d->changed;
}

// Clearing also drops defaulted, so a later edit is written through saveValue() again.
void CryptoConfigEntryGUI::setChanged(bool changed)
{
    d->changed = changed;
    if (!changed) {
        d->defaulted = false;
    }
}

// The slot every editor connects to its widget's change signal. Outside loading, a user edit
// counts as a change, overrides a pending reset, and clears any refusal mark, because the refused
// value is gone.
void CryptoConfigEntryGUI::slotChanged()
{
    if (d->loading) {
        d->loadAltered = true;
        return;
    }
    d->changed = true;
    d->defaulted = false;
    d->showRefused(false);
    Q_EMIT changed();
}

// Called from saveValue() implementations when the entry did not take the value; saveIfChanged()
// reads the flag right after.
void CryptoConfigEntryGUI::refuseSave()
{
    d->refused = true;
}

void CryptoConfigEntryGUI::setInput(QWidget *input)
{
    d->input = input;
}

// refused is cleared before anything else so a refusal from an earlier save cannot leak into this
// result. A defaulted entry skips saveValue() and still reports Written, because the reset itself
// is the change.
CryptoConfigEntryGUI::SaveResult CryptoConfigEntryGUI::saveIfChanged()
{
    d->refused = false;
    if (!d->changed) {
        return SaveResult::Unchanged;
    }
    if (!d->defaulted) {
        saveValue();
    }
    return d->refused ? SaveResult::Refused : SaveResult::Written;
}

// Runs after the engine has had the entries. An edit that was refused, or whose entry is still
// dirty, keeps changed set and shows the mark, and the call answers true. Otherwise the widget is
// reloaded from what the engine now holds and marked unchanged. Unchanged editors answer false
// without touching anything.
bool CryptoConfigEntryGUI::settleSave()
{
    if (!d->changed) {
        return false;
    }
    if (d->refused || d->entry->isDirty()) {
        d->showRefused(true);
        return true;
    }
    reload();
    return false;
}

namespace {

// Engine descriptions are plain text, whatever characters they hold. A label with a buddy and a
// check box take an "&" for a shortcut and hide it; doubled, it shows as written.
QString withoutShortcut(const QString &text)
{
    // For example, "Save & quit" becomes "Save && quit", which the label then shows as "Save &
    // quit".
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A label for input: the text as written, the input its buddy.
QLabel *plainLabel(const QString &text, QWidget *input, QWidget *parent)
{
    // Plain text format keeps descriptions that look like markup from being rendered as rich text.
    auto label = new QLabel(withoutShortcut(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(input);
    return label;
}

// Puts label (when there is one) and input into the layout's next free row.
int addRow(QGridLayout *layout, QLabel *label, QWidget *input)
{
    // Labels go in column 1 and inputs in column 2; the check box spans both.
    const int row = layout->rowCount();
    if (label) {
        layout->addWidget(label, row, 1);
    }
    layout->addWidget(input, row, 2);
    return row;
}

// A read-only entry gets disabled widgets and never records a change; a writable one connects
// its input's change signal (answer false).
bool disabledAsReadOnly(const Entry *entry, QLabel *label, QWidget *input)
{
    // Callers connect their change signal only when this answers false, so a read-only input can
    // never mark the editor changed.
    if (!entry->isReadOnly()) {
        return false;
    }
    if (label) {
        label->setEnabled(false);
    }
    input->setEnabled(false);
    return true;
}

// label is what the combo box shows; value is the string written to the entry.
struct DebugLevel
{
    TvI18nNoop label;
    const char *value;
};

// The combo box items are added in this order, so an item's index is its position here and load
// and save map through it. For example, "expert" loads as index 3, "3 - More Verbose", and the
// fifth item writes "10".
constexpr std::array<DebugLevel, 5> debugLevels {{
    {tvI18nNoop("0 - None"), "none"},
    {tvI18nNoop("1 - Basic"), "basic"},
    {tvI18nNoop("2 - Verbose"), "advanced"},
    {tvI18nNoop("3 - More Verbose"), "expert"},
    {tvI18nNoop("4 - All"), "10"},
}};

} // namespace

// ---- line edit ----

CryptoConfigEntryLineEdit::CryptoConfigEntryLineEdit(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // Free text; the entry itself parses it when the option is a number list.
    mLineEdit = new TvLineEdit(widget);
    QLabel *label = plainLabel(description(), mLineEdit, widget);
    addRow(layout, label, mLineEdit);
    setInput(mLineEdit);
    if (!disabledAsReadOnly(entry, label, mLineEdit)) {
        connect(mLineEdit, &TvLineEdit::textChanged, this, &CryptoConfigEntryLineEdit::slotChanged);
    }
}

// An unchanged text leaves the entry clean as well, so the comparison with the stored string is
// what tells an equal value apart from a rejection.
void CryptoConfigEntryLineEdit::saveValue()
{
    const QString text = mLineEdit->text();
    entry()->setStringValue(text);
    // A text the entry could not read (a number list that is none) leaves it as it was.
    if (!entry()->isDirty() && text != entry()->stringValue()) {
        refuseSave();
    }
}

void CryptoConfigEntryLineEdit::loadValue()
{
    mLineEdit->setText(entry()->stringValue());
}

// ---- debug level ----

CryptoConfigEntryDebugLevel::CryptoConfigEntryDebugLevel(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // Items come from debugLevels in table order.
    mComboBox = new QComboBox(widget);
    for (const DebugLevel &level : debugLevels) {
        mComboBox->addItem(level.label.translated());
    }
    QLabel *label = plainLabel(tvi18nc("@label:textbox", "Set the debugging level to"), mComboBox, widget);
    addRow(layout, label, mComboBox);
    if (!disabledAsReadOnly(entry, label, mComboBox)) {
        connect(mComboBox, &QComboBox::currentIndexChanged, this, &CryptoConfigEntryDebugLevel::slotChanged);
    }
}

// With no current item (index -1) an empty string is written.
void CryptoConfigEntryDebugLevel::saveValue()
{
    const int index = mComboBox->currentIndex();
    if (index < 0 || index >= int(debugLevels.size())) {
        entry()->setStringValue(QString());
        return;
    }
    entry()->setStringValue(QString::fromLatin1(debugLevels[index].value));
}

// Any stored string that is not in the table, the empty string included, shows the first item.
void CryptoConfigEntryDebugLevel::loadValue()
{
    const QString value = entry()->stringValue();
    int index = 0;
    for (int i = 0; i < int(debugLevels.size()); ++i) {
        if (value == QLatin1String(debugLevels[i].value)) {
            index = i;
            break;
        }
    }
    mComboBox->setCurrentIndex(index);
}

// ---- file and directory paths ----

namespace {
// Builds the requester and its label in a new row. The label comes back through labelOut so the
// caller can disable it for a read-only entry.
FileNameRequester *addPathRow(
    CryptoConfigEntryGUI *editor, QDir::Filters filter, QGridLayout *layout, QWidget *widget, QLabel **labelOut)
{
    auto requester = new FileNameRequester(filter, widget);
    QLabel *label = plainLabel(editor->description(), requester, widget);
    addRow(layout, label, requester);
    *labelOut = label;
    return requester;
}

// Both editors write what is shown as a local file.
void savePath(Entry *entry, const FileNameRequester *requester)
{
    entry->setURLValue(QUrl::fromLocalFile(requester->fileName()));
}
} // namespace

// Any file name is accepted, including one that does not exist yet.
CryptoConfigEntryPath::CryptoConfigEntryPath(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    QLabel *label = nullptr;
    mFileNameRequester = addPathRow(this, QDir::Files, layout, widget, &label);
    setInput(mFileNameRequester);
    mFileNameRequester->setExistingOnly(false);
    if (!disabledAsReadOnly(entry, label, mFileNameRequester)) {
        connect(mFileNameRequester, &FileNameRequester::fileNameChanged, this, &CryptoConfigEntryPath::slotChanged);
    }
}

void CryptoConfigEntryPath::saveValue()
{
    savePath(entry(), mFileNameRequester);
}

// A URL that is not a local file is shown as its full string instead of an empty field.
void CryptoConfigEntryPath::loadValue()
{
    const QUrl url = entry()->urlValue();
    mFileNameRequester->setFileName(url.isLocalFile() ? url.toLocalFile() : url.toString());
}

CryptoConfigEntryDirPath::CryptoConfigEntryDirPath(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    QLabel *label = nullptr;
    mFileNameRequester = addPathRow(this, QDir::Dirs, layout, widget, &label);
    setInput(mFileNameRequester);
    if (!disabledAsReadOnly(entry, label, mFileNameRequester)) {
        connect(mFileNameRequester, &FileNameRequester::fileNameChanged, this, &CryptoConfigEntryDirPath::slotChanged);
    }
}

void CryptoConfigEntryDirPath::saveValue()
{
    savePath(entry(), mFileNameRequester);
}

void CryptoConfigEntryDirPath::loadValue()
{
    mFileNameRequester->setFileName(entry()->urlValue().toLocalFile());
}

// ---- spin box ----

CryptoConfigEntrySpinBox::CryptoConfigEntrySpinBox(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // A list of the none type counts how often a flag is set. Any other type reaching this editor
    // is treated as a signed int.
    if (entry->argType() == Entry::ArgType_None && entry->isList()) {
        mKind = ListOfNone;
    } else if (entry->argType() == Entry::ArgType_UInt) {
        mKind = UInt;
    } else {
        mKind = Int;
    }
    // A double spin box with no decimals is used because it can hold the whole unsigned range,
    // which an int-based spin box cannot.
    mNumInput = new QDoubleSpinBox(widget);
    mNumInput->setDecimals(0);
    switch (mKind) {
    case Int:
        mNumInput->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        break;
    case UInt:
        mNumInput->setRange(0, std::numeric_limits<unsigned int>::max());
        break;
    case ListOfNone:
        // Each repetition is a line that gpgconf writes and reads back on every save.
        mNumInput->setRange(0, Entry::maxNumberOfTimesSet);
        break;
    }
    QLabel *label = plainLabel(description(), mNumInput, widget);
    addRow(layout, label, mNumInput);
    setInput(mNumInput);
    // Connected before slotChanged(), so the range is narrowed before the change is recorded. If
    // the bound were 10 and 12 were stored, stepping down to 11 lowers the maximum to 10, and the
    // spin box clamps the value to 10.
    if (mKind == ListOfNone) {
        // A stored count above the bound is shown as stored (loadValue() widens the range to it);
        // once the user moves off it, only counts up to the bound can be set.
        connect(mNumInput, &QDoubleSpinBox::valueChanged, this, [this](double value) {
            if (mNumInput->maximum() > Entry::maxNumberOfTimesSet && value < mNumInput->maximum()) {
                mNumInput->setMaximum(Entry::maxNumberOfTimesSet);
            }
        });
    }
    if (!disabledAsReadOnly(entry, label, mNumInput)) {
        connect(mNumInput, &QDoubleSpinBox::valueChanged, this, &CryptoConfigEntrySpinBox::slotChanged);
    }
}

// The range set in the constructor keeps the rounded value inside the target type, so the casts do
// not overflow.
void CryptoConfigEntrySpinBox::saveValue()
{
    const double value = std::round(mNumInput->value());
    switch (mKind) {
    case Int:
        entry()->setIntValue(static_cast<int>(value));
        break;
    case UInt:
        entry()->setUIntValue(static_cast<unsigned int>(value));
        break;
    case ListOfNone:
        entry()->setNumberOfTimesSet(static_cast<unsigned int>(value));
        break;
    }
}

// For a count, the maximum is widened to the stored count before setting the value, so a count
// above the bound is shown as stored and not clamped.
void CryptoConfigEntrySpinBox::loadValue()
{
    switch (mKind) {
    case Int:
        mNumInput->setValue(entry()->intValue());
        break;
    case UInt:
        mNumInput->setValue(entry()->uintValue());
        break;
    case ListOfNone:
        mNumInput->setMaximum(std::max<double>(entry()->numberOfTimesSet(), Entry::maxNumberOfTimesSet));
        mNumInput->setValue(entry()->numberOfTimesSet());
        break;
    }
}

// ---- check box ----

CryptoConfigEntryCheckBox::CryptoConfigEntryCheckBox(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // No separate label: the description is the box's own text, spanning both columns. Without
    // setInput() a refusal is never marked on it.
    mCheckBox = new QCheckBox(widget);
    mCheckBox->setText(withoutShortcut(description()));
    layout->addWidget(mCheckBox, layout->rowCount(), 1, 1, 2);
    if (!disabledAsReadOnly(entry, nullptr, mCheckBox)) {
        connect(mCheckBox, &QCheckBox::toggled, this, &CryptoConfigEntryCheckBox::slotChanged);
    }
}

void CryptoConfigEntryCheckBox::saveValue()
{
    entry()->setBoolValue(mCheckBox->isChecked());
}

void CryptoConfigEntryCheckBox::loadValue()
{
    mCheckBox->setChecked(entry()->boolValue());
}

// ---- LDAP server list ----

CryptoConfigEntryLDAPURL::CryptoConfigEntryLDAPURL(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // The label summarises the held list and the button opens the dialog. A read-only entry gets
    // "Show..." and the button stays enabled.
    mLabel = new QLabel(widget);
    mPushButton = new QPushButton(entry->isReadOnly() ? tvi18n("Show...") : tvi18n("Edit..."), widget);

    QLabel *label = plainLabel(description(), mPushButton, widget);
    const int row = layout->rowCount();
    layout->addWidget(label, row, 1);
    auto hbox = new QHBoxLayout;
    hbox->addWidget(mLabel, 1);
    hbox->addWidget(mPushButton, 0);
    layout->addLayout(hbox, row, 2);

    // The button stays usable for a read-only list: it then only shows the servers.
    if (entry->isReadOnly()) {
        mLabel->setEnabled(false);
    }
    // The button is not a line edit, so a refusal mark is only added to its action list.
    setInput(mPushButton);
    connect(mPushButton, &QPushButton::clicked, this, &CryptoConfigEntryLDAPURL::slotOpenDialog);
}

// The entry reports through its return value whether it took the list.
void CryptoConfigEntryLDAPURL::saveValue()
{
    if (!entry()->setURLValueList(mURLList)) {
        refuseSave();
    }
}

// mURLList holds what the editor shows, so comparing it with the entry's list tells whether this
// load moved anything. Inside loadQuietly() the slotChanged() call only sets loadAltered.
void CryptoConfigEntryLDAPURL::loadValue()
{
    const QList<QUrl> urls = entry()->urlValueList();
    const bool altered = urls != mURLList;
    setURLList(urls);
    // No widget reports the new list, so the editor does, as the other editors' widgets do.
    if (altered && !entry()->isReadOnly()) {
        slotChanged();
    }
}

// For example, three URLs give "3 servers configured".
void CryptoConfigEntryLDAPURL::setURLList(const QList<QUrl> &urls)
{
    mURLList = urls;
    mLabel->setText(urls.isEmpty() ? tvi18n("None configured")
                                   : tvi18np("1 server configured", "%1 servers configured", urls.size()));
}

// The dialog edits a copy of mURLList. A read-only entry gets only an OK button and never writes
// back. Restore Defaults only empties the list in the dialog; the entry changes only when the
// result is saved later.
void CryptoConfigEntryLDAPURL::slotOpenDialog()
{
    const bool readOnly = entry()->isReadOnly();
    // On the heap and watched: the page, the module or their window may go while it runs.
    ModalRun run(new QDialog(mPushButton->parentWidget()), this);
    QDialog *const dialog = run.dialog();
    dialog->setWindowTitle(tvi18nc("@title:window", "Configure Directory Services"));

    auto layout = new QVBoxLayout(dialog);
    auto dirserv = new DirectoryServicesWidget(dialog);
    layout->addWidget(dirserv);

    auto buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    if (!readOnly) {
        buttonBox->addButton(QDialogButtonBox::Cancel);
        QPushButton *defaults = buttonBox->addButton(QDialogButtonBox::RestoreDefaults);
        connect(defaults, &QPushButton::clicked, dirserv, &DirectoryServicesWidget::clear);
        connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
    connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttonBox);

    dirserv->setReadOnly(readOnly);
    // Each held URL is turned into a server configuration for the dialog and turned back into a
    // URL on acceptance.
    std::vector<KeyserverConfig> servers;
    servers.reserve(mURLList.size());
    for (const QUrl &url : std::as_const(mURLList)) {
        servers.push_back(KeyserverConfig::fromUrl(url));
    }
    dirserv->setKeyservers(servers);

    const std::optional<int> outcome = run.exec();
    // Without the editor nothing is left to change; without the dialog nothing was confirmed.
    if (!outcome || *outcome != QDialog::Accepted || readOnly || !run.dialog()) {
        return;
    }
    // The accepted list replaces the held one and marks the editor changed; the entry is written
    // only by the next save.
    QList<QUrl> urls;
    for (const KeyserverConfig &server : dirserv->keyservers()) {
        urls.append(server.toUrl());
    }
    setURLList(urls);
    slotChanged();
}

// ---- smart-card reader ----

CryptoConfigEntryReaderPort::CryptoConfigEntryReaderPort(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
    : CryptoConfigEntryGUI(module, entry, entryName)
{
    // No setInput(): a refusal is never marked on this selector.
    mReaderPort = new ReaderPortSelection(widget);
    QLabel *label
        = plainLabel(tvi18nc("@label:listbox Reader for smart cards", "Reader to connect to"), mReaderPort, widget);
    addRow(layout, label, mReaderPort);
    if (!disabledAsReadOnly(entry, label, mReaderPort)) {
        connect(mReaderPort, &ReaderPortSelection::valueChanged, this, &CryptoConfigEntryReaderPort::slotChanged);
    }
}

// Read-only entries are skipped.
void CryptoConfigEntryReaderPort::saveValue()
{
    if (entry()->isReadOnly()) {
        return;
    }
    entry()->setStringValue(mReaderPort->value());
}

void CryptoConfigEntryReaderPort::loadValue()
{
    mReaderPort->setValue(entry()->stringValue());
}

// ---- the factory ----

namespace {

using Creator = CryptoConfigEntryGUI *(*)(CryptoConfigModule *, Entry *, const QString &, QGridLayout *, QWidget *);

// All editor constructors share this signature, so one instantiation per editor type fills the
// tables.
template<typename Editor>
CryptoConfigEntryGUI *create(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
{
    return new Editor(module, entry, entryName, layout, widget);
}

// pattern is a wildcard over the entry's path; creator is used when it matches.
struct PathCreator
{
    const char *pattern;
    Creator creator;
};

// Tried in order and the first match wins. For example, "a/b/debug-level" matches the first row,
// while a reader-port option matches the second only under scdaemon.
const std::array<PathCreator, 2> creatorsByPath {{
    {"*/*/debug-level", &create<CryptoConfigEntryDebugLevel>},
    {"scdaemon/*/reader-port", &create<CryptoConfigEntryReaderPort>},
}};

// Indexed by Entry::ArgType.
constexpr std::array<Creator, Entry::NumArgType> scalarCreatorsByType {{
    &create<CryptoConfigEntryCheckBox>, // None
    &create<CryptoConfigEntryLineEdit>, // String
    &create<CryptoConfigEntrySpinBox>, // Int
    &create<CryptoConfigEntrySpinBox>, // UInt
    &create<CryptoConfigEntryPath>, // Path
    nullptr, // URL
    nullptr, // LDAPURL
    &create<CryptoConfigEntryDirPath>, // DirPath
}};

// Int and UInt lists are edited as comma-separated text, and a list of the none type as a count in
// the spin box.
constexpr std::array<Creator, Entry::NumArgType> listCreatorsByType {{
    &create<CryptoConfigEntrySpinBox>, // None: how often the option is set
    nullptr, // String
    &create<CryptoConfigEntryLineEdit>, // Int: "1,2,3"
    &create<CryptoConfigEntryLineEdit>, // UInt
    nullptr, // Path
    nullptr, // URL
    &create<CryptoConfigEntryLDAPURL>, // LDAPURL
    nullptr, // DirPath
}};

// Case-sensitive and anchored to the whole path; "*" stops at "/".
const std::vector<QRegularExpression> &pathPatterns()
{
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const std::vector<QRegularExpression> &patterns = *new std::vector<QRegularExpression>([] {
        // Built in creatorsByPath order, so pattern i belongs to row i; createEntryGUI() relies on
        // that pairing.
        std::vector<QRegularExpression> out;
        for (const PathCreator &row : creatorsByPath) {
            out.emplace_back(QRegularExpression::wildcardToRegularExpression(QLatin1String(row.pattern)));
        }
        return out;
    }());
    return patterns;
}

// An option without an editor is reported as a warning the first time its kind is met in the
// process, later at debug level: the pages are built again each time they open, and an engine
// option that is deliberately left without an editor (gpg's "group") would otherwise warn on
// every opening. GUI thread only.
void reportNoEditor(bool isList, int type)
{
    // Keyed by list-ness and type, so a scalar and a list of the same type are each reported as a
    // warning once. For example, the first string list warns and every later one logs at debug
    // level.
    static QSet<QPair<bool, int>> &reported = *new QSet<QPair<bool, int>>;
    const bool first = !reported.contains({isList, type});
    reported.insert({isList, type});
    const char *text = isList ? "No widget implemented for list of type" : "No widget implemented for type";
    if (first) {
        qCWarning(vemoUiLogCategory) << text << type;
    } else {
        qCDebug(vemoUiLogCategory) << text << type;
    }
}

} // namespace

// Path patterns take precedence over the type tables. When no editor fits, the function reports
// the kind and returns null, and the caller must handle that. A created editor is owned by the
// module through its QObject parent.
CryptoConfigEntryGUI *Vemo::createEntryGUI(
    CryptoConfigModule *module, Entry *entry, const QString &entryName, QGridLayout *layout, QWidget *widget)
{
    const QString path = entry->path();
    const std::vector<QRegularExpression> &patterns = pathPatterns();
    // The index of the matching pattern also picks the creator row.
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (patterns[i].match(path).hasMatch()) {
            return creatorsByPath[i].creator(module, entry, entryName, layout, widget);
        }
    }
    const int type = entry->argType();
    // Types outside the tables are treated like empty slots, which keeps the indexing below in
    // range.
    const bool inRange = type >= 0 && type < Entry::NumArgType;
    if (entry->isList()) {
        if (const Creator creator = inRange ? listCreatorsByType[type] : nullptr) {
            return creator(module, entry, entryName, layout, widget);
        }
        reportNoEditor(true, type);
        return nullptr;
    }
    if (const Creator creator = inRange ? scalarCreatorsByType[type] : nullptr) {
        return creator(module, entry, entryName, layout, widget);
    }
    reportNoEditor(false, type);
    return nullptr;
}
