/*
 * Builds the engine configuration dialog as a tab widget with one scrolled page for each gpgconf
 * component that has groups, each page holding its groups' entry editors in one grid. Components
 * and groups follow fixed orders, with unlisted names after them in alphabetical order, and
 * entries are filtered by level and by an exclusion set. save(), reset() and defaults() pass from
 * the module through the pages and groups to each editor. save() writes the marked editors, syncs
 * the configuration once if anything was written, then lets every editor settle and gathers those
 * whose value was not taken. cancel() drops the configuration's pending changes and reloads every
 * editor.
 */
#include <Vemo/config/cryptoconfigmodule.h>
#include <Vemo/config/cryptoconfigmodule_p.h>

#include <Vemo/config/cryptoconfigentrygui.h>
#include <Vemo/engine/compliance.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvseparator.h>
#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gpg-error.h>

#include <algorithm>

using namespace Vemo;

namespace {

// The tab order of the known components; sortComponentList() puts any other component after these.
const QStringList &componentOrder()
{
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const QStringList &order = *new QStringList {
        QStringLiteral("gpg"),
        QStringLiteral("gpgsm"),
        QStringLiteral("gpg-agent"),
        QStringLiteral("dirmngr"),
        QStringLiteral("pinentry"),
        QStringLiteral("scdaemon"),
    };
    return order;
}

// The group order for each known component; sortGroupList() sorts the groups of any component
// missing here alphabetically and logs a debug message.
const QHash<QString, QStringList> &groupOrder()
{
    static const QHash<QString, QStringList> &order = *new QHash<QString, QStringList> {
        {QStringLiteral("gpg"),
            {QStringLiteral("Keyserver"), QStringLiteral("Configuration"), QStringLiteral("Monitor"),
                QStringLiteral("Debug")}},
        {QStringLiteral("gpgsm"),
            {QStringLiteral("Security"), QStringLiteral("Configuration"), QStringLiteral("Monitor"),
                QStringLiteral("Debug")}},
        {QStringLiteral("gpg-agent"),
            {QStringLiteral("Security"), QStringLiteral("Passphrase policy"), QStringLiteral("Configuration"),
                QStringLiteral("Monitor"), QStringLiteral("Debug")}},
        {QStringLiteral("dirmngr"),
            {QStringLiteral("Keyserver"), QStringLiteral("HTTP"), QStringLiteral("LDAP"), QStringLiteral("OCSP"),
                QStringLiteral("Tor"), QStringLiteral("Enforcement"), QStringLiteral("Configuration"),
                QStringLiteral("Format"), QStringLiteral("Monitor"), QStringLiteral("Debug")}},
        {QStringLiteral("scdaemon"),
            {QStringLiteral("Monitor"), QStringLiteral("Configuration"), QStringLiteral("Security"),
                QStringLiteral("Debug")}},
    };
    return order;
}

// Names of order come first, once each and in order's sequence, if list has them; the rest of list
// follows sorted, keeping any duplicates. Example: order {gpg, gpgsm}, list {x, gpgsm, a} gives
// {gpgsm, a, x}.
QStringList sortListByOrder(const QStringList &order, const QStringList &list)
{
    QStringList result;
    for (const QString &name : order) {
        if (list.contains(name)) {
            result.append(name);
        }
    }
    QStringList others;
    for (const QString &name : list) {
        if (!order.contains(name)) {
            others.append(name);
        }
    }
    // QString's operator< compares UTF-16 code units, so upper case sorts before lower case:
    // "Zeta" comes before "alpha".
    std::sort(others.begin(), others.end());
    return result + others;
}

// Options that the installed engine no longer honours from here, as "component/entry".
QSet<QString> excludedEntries()
{
    // gpg reads its keyserver from dirmngr's configuration.
    QSet<QString> excluded {QStringLiteral("gpg/keyserver")};
    // Since 2.2.34 (and in 2.3 since 2.3.5) gpgsm takes its LDAP servers from dirmngr too.
    if (engineIsVersion(2, 3, 5, GpgME::GpgConfEngine)
        || (engineIsVersion(2, 2, 34, GpgME::GpgConfEngine) && !engineIsVersion(2, 3, 0, GpgME::GpgConfEngine))) {
        excluded.insert(QStringLiteral("gpgsm/keyserver"));
    }
    return excluded;
}

// "component/group/entry" as "component/entry", lower case.
QString entryKey(const QGpgME::CryptoConfigEntry *entry)
{
    // The match is greedy and runs from the first slash to the last, so "gpg/Keyserver/keyserver"
    // becomes "gpg/keyserver". A path with a single slash is left as it is.
    static const QRegularExpression &middle = *new QRegularExpression(QStringLiteral("/.*/"));
    QString key = entry->path();
    key.replace(middle, QStringLiteral("/"));
    return key.toLower();
}

std::vector<QGpgME::CryptoConfigEntry *> filterEntries(
    const QGpgME::CryptoConfigGroup *group, const QSet<QString> &excluded)
{
    // With the compliance mode active, entries above the advanced level are hidden; otherwise the
    // bound is the invisible level.
    const int maxLevel = DeVSCompliance::isActive() ? QGpgME::CryptoConfigEntry::Level_Advanced
                                                    : QGpgME::CryptoConfigEntry::Level_Invisible;
    std::vector<QGpgME::CryptoConfigEntry *> selected;
    for (const QString &name : group->entryList()) {
        QGpgME::CryptoConfigEntry *entry = group->entry(name);
        // A listed name whose lookup gives no entry is skipped without a message.
        if (!entry) {
            continue;
        }
        if (entry->level() <= maxLevel && !excluded.contains(entryKey(entry))) {
            selected.push_back(entry);
        } else {
            qCDebug(vemoUiLogCategory) << "entry" << entry->path() << "too advanced or excluded explicitly, skipping";
        }
    }
    return selected;
}

QIcon loadIcon(const QString &iconName)
{
    // Every character other than an ASCII letter, digit or underscore becomes a hyphen before the
    // theme lookup, for example "document.encrypt" becomes "document-encrypt".
    static const QRegularExpression &unsafe = *new QRegularExpression(QStringLiteral("[^a-zA-Z0-9_]"));
    QString name = iconName;
    name.replace(unsafe, QStringLiteral("-"));
    return QIcon::fromTheme(name);
}

} // namespace

// ---- one group ----

CryptoConfigGroupGUI::CryptoConfigGroupGUI(CryptoConfigModule *module, QGpgME::CryptoConfigGroup *group,
    const std::vector<QGpgME::CryptoConfigEntry *> &entries, QGridLayout *layout, QWidget *parent)
    : QObject(module)
{
    // Taken before any editor adds its rows, so that the icon can span exactly this group's rows.
    const int startRow = layout->rowCount();
    for (QGpgME::CryptoConfigEntry *entry : entries) {
        // A null editor (an entry type without an editor) gets no place in mEntryGUIs and is never
        // saved or loaded.
        CryptoConfigEntryGUI *entryGUI = createEntryGUI(module, entry, entry->name(), layout, parent);
        if (!entryGUI) {
            continue;
        }
        mEntryGUIs.push_back(entryGUI);
        entryGUI->loadValue();
        // Loading goes through the widgets' change signals.
        entryGUI->setChanged(false);
    }
    const int endRow = layout->rowCount() - 1;
    // The icon sits in column 0, left of the labels in column 1, spanning all of the group's rows.
    // Example: startRow 3 and three editors give rowCount 6, endRow 5 and a span of 3.
    if (endRow >= startRow && !mEntryGUIs.empty() && !group->iconName().isEmpty()) {
        auto iconLabel = new QLabel(parent);
        iconLabel->setPixmap(loadIcon(group->iconName()).pixmap(32, 32, QIcon::Normal, QIcon::Off));
        layout->addWidget(iconLabel, startRow, 0, endRow - startRow + 1, 1, Qt::AlignTop);
    }
}

bool CryptoConfigGroupGUI::save()
{
    bool written = false;
    for (CryptoConfigEntryGUI *entryGUI : mEntryGUIs) {
        // The call is placed before the "||" so that short-circuiting never skips an editor once
        // an earlier one has written.
        written = entryGUI->saveIfChanged() == CryptoConfigEntryGUI::SaveResult::Written || written;
    }
    return written;
}

void CryptoConfigGroupGUI::settleSave(std::vector<CryptoConfigEntryGUI *> *refused)
{
    for (CryptoConfigEntryGUI *entryGUI : mEntryGUIs) {
        // A true answer means the value was not stored; the editor is collected for the module's
        // report.
        if (entryGUI->settleSave()) {
            refused->push_back(entryGUI);
        }
    }
}

void CryptoConfigGroupGUI::load()
{
    for (CryptoConfigEntryGUI *entryGUI : mEntryGUIs) {
        // Each editor shows its entry's value again and drops its mark.
        entryGUI->reload();
    }
}

void CryptoConfigGroupGUI::defaults()
{
    for (CryptoConfigEntryGUI *entryGUI : mEntryGUIs) {
        entryGUI->resetToDefault();
    }
}

// ---- one component ----

CryptoConfigComponentGUI::CryptoConfigComponentGUI(CryptoConfigModule *module, QGpgME::CryptoConfigComponent *component,
    const QSet<QString> &excludedEntries, QWidget *parent)
    : QWidget(parent)
{
    auto layout = new QGridLayout(this);
    const QStringList groups = CryptoConfigModule::sortGroupList(component->name(), component->groupList());
    // Group headers, and the reserved width of the icon column, appear only when the component has
    // more than one group.
    const bool withHeaders = groups.size() > 1;
    if (withHeaders) {
        layout->setColumnMinimumWidth(0, 30);
    }
    for (const QString &groupName : groups) {
        QGpgME::CryptoConfigGroup *group = component->group(groupName);
        if (!group) {
            continue;
        }
        const std::vector<QGpgME::CryptoConfigEntry *> entries = filterEntries(group, excludedEntries);
        // A group left with no entries after filtering gets neither a header nor a group GUI.
        if (entries.empty()) {
            continue;
        }
        if (withHeaders) {
            auto header = new QHBoxLayout;
            const QString description = group->description();
            // Shown as plain text, with the group's name as a fallback when it has no description.
            auto title = new QLabel(description.isEmpty() ? groupName : description, this);
            title->setTextFormat(Qt::PlainText);
            header->addWidget(title);
            header->addWidget(new TvSeparator(Qt::Horizontal, this), 1);
            // The header takes its own row across columns 0 to 2, above the group's editors.
            layout->addLayout(header, layout->rowCount(), 0, 1, 3);
        }
        // The group GUI is parented to the module, while its widgets belong to this page.
        mGroupGUIs.push_back(new CryptoConfigGroupGUI(module, group, entries, layout, this));
    }
    // Keeps the rows at the top of the page.
    layout->setRowStretch(layout->rowCount(), 1);
}

bool CryptoConfigComponentGUI::save()
{
    bool written = false;
    for (CryptoConfigGroupGUI *groupGUI : mGroupGUIs) {
        written = groupGUI->save() || written;
    }
    return written;
}

void CryptoConfigComponentGUI::settleSave(std::vector<CryptoConfigEntryGUI *> *refused)
{
    for (CryptoConfigGroupGUI *groupGUI : mGroupGUIs) {
        groupGUI->settleSave(refused);
    }
}

void CryptoConfigComponentGUI::load()
{
    for (CryptoConfigGroupGUI *groupGUI : mGroupGUIs) {
        groupGUI->load();
    }
}

void CryptoConfigComponentGUI::defaults()
{
    for (CryptoConfigGroupGUI *groupGUI : mGroupGUIs) {
        groupGUI->defaults();
    }
}

// ---- the module ----

class CryptoConfigModule::Private
{
public:
    QGpgME::CryptoConfig *config = nullptr;
    std::vector<CryptoConfigComponentGUI *> componentGUIs;
};

CryptoConfigModule::CryptoConfigModule(QGpgME::CryptoConfig *config, QWidget *parent)
    : QTabWidget(parent), d(std::make_unique<Private>())
{
    // config may be null; init() then builds no pages and shows the error label.
    d->config = config;
    init();
}

CryptoConfigModule::~CryptoConfigModule() = default;

void CryptoConfigModule::init()
{
    // The tab widget's own margins are set to zero.
    if (QLayout *l = layout()) {
        l->setContentsMargins(0, 0, 0, 0);
    }
    setDocumentMode(true);

    const QStringList components = d->config ? d->config->componentList() : QStringList();
    const QSet<QString> excluded = excludedEntries();
    for (const QString &name : sortComponentList(components)) {
        QGpgME::CryptoConfigComponent *component = d->config->component(name);
        // Components without groups get no tab.
        if (!component || component->groupList().isEmpty()) {
            continue;
        }
        auto page = new CryptoConfigComponentGUI(this, component, excluded);
        page->setObjectName(name);
        d->componentGUIs.push_back(page);

        auto scrollArea = new QScrollArea(this);
        scrollArea->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        scrollArea->setWidgetResizable(true);
        addTab(scrollArea, component->description());
        scrollArea->setWidget(page);
    }

    // With no pages, a message replaces the tabs. The suggested command depends on whether gpgconf
    // listed any components: if it listed some but none had groups, it suggests listing gpg's
    // options.
    if (d->componentGUIs.empty()) {
        const QString command = components.isEmpty() ? QStringLiteral("gpgconf --list-components")
                                                     : QStringLiteral("gpgconf --list-options gpg");
        auto label = new QLabel(tvi18n("The gpgconf tool used to provide the information for this dialog does not "
                                       "seem to be installed properly. It did not return any components. Try running "
                                       "\"%1\" on the command line for more information.",
                                    command),
            this);
        label->setWordWrap(true);
        label->setMinimumHeight(fontMetrics().lineSpacing() * 5);
        auto vbox = new QVBoxLayout(this);
        vbox->addWidget(label);
    }
}

bool CryptoConfigModule::hasError() const
{
    // True exactly when no page was built, which also covers a null configuration.
    return d->componentGUIs.empty();
}

GpgME::Error CryptoConfigModule::save()
{
    bool written = false;
    for (CryptoConfigComponentGUI *page : d->componentGUIs) {
        // As in the groups, the save is called before the "||" so that every page is saved.
        written = page->save() || written;
    }
    // The configuration is synced only when some editor wrote; otherwise err stays the default,
    // which has no error code.
    const GpgME::Error err = written ? d->config->sync(true) : GpgME::Error();
    // What the engine took is shown as it now holds it (gpgconf trims and unquotes); the rest
    // stays marked with what the user entered.
    std::vector<CryptoConfigEntryGUI *> refused;
    // Settling runs even when the sync failed, so that editors whose change is still pending keep
    // their mark and show that it was not stored.
    for (CryptoConfigComponentGUI *page : d->componentGUIs) {
        page->settleSave(&refused);
    }
    QStringList notTaken;
    for (const CryptoConfigEntryGUI *entryGUI : refused) {
        notTaken.append(entryGUI->entry()->path());
    }
    // A sync failure is returned in place of the refusal result, with the paths that were not
    // taken added to its warning.
    if (err.code() != 0) {
        qCWarning(vemoUiLogCategory) << "CryptoConfigModule::save: writing the configuration failed:" << err
                                     << "not taken:" << notTaken;
        return err;
    }
    for (const QString &path : std::as_const(notTaken)) {
        qCWarning(vemoUiLogCategory) << "CryptoConfigModule::save: the configuration did not take the value of" << path;
    }
    // When the sync succeeded but an entry refused its value or kept it pending, the caller gets
    // GPG_ERR_INV_VALUE.
    return refused.empty() ? GpgME::Error() : GpgME::Error::fromCode(GPG_ERR_INV_VALUE);
}

void CryptoConfigModule::reset()
{
    // Every editor reloads its entry's value and drops its mark.
    for (CryptoConfigComponentGUI *page : d->componentGUIs) {
        page->load();
    }
}

void CryptoConfigModule::defaults()
{
    // Each editor is reset to the engine's default and stays marked until it is saved.
    for (CryptoConfigComponentGUI *page : d->componentGUIs) {
        page->defaults();
    }
}

void CryptoConfigModule::cancel()
{
    if (d->config) {
        // Drops the configuration's pending changes, so that a reload shows the stored values.
        d->config->clear();
    }
    // Otherwise the editors would keep the dropped edits and a later save() would write them.
    reset();
}

QStringList CryptoConfigModule::sortComponentList(const QStringList &components)
{
    return sortListByOrder(componentOrder(), components);
}

QStringList CryptoConfigModule::sortGroupList(const QString &componentName, const QStringList &groups)
{
    const auto it = groupOrder().constFind(componentName);
    // A component without a defined order falls through to a plain alphabetical sort.
    if (it != groupOrder().cend()) {
        return sortListByOrder(*it, groups);
    }
    qCDebug(vemoUiLogCategory).nospace().noquote() << "Configuration groups order is not defined for " << componentName;
    QStringList sorted = groups;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}
