/*
 * Implements the directory services editor: a list model of KeyserverConfig values, shown in a
 * single-selection list view, with an Add menu (Active Directory or LDAP server), an Edit button
 * and a Delete button. Every insert, removal or dataChanged of the model refreshes the buttons and
 * emits changed(), while a selection change only refreshes the buttons. Edits go through a dialog
 * that does not block; when it is accepted, its lambda appends a row (row -1) or replaces the row
 * it was opened for. The read-only flag only gates the buttons and double-click editing;
 * setKeyservers() and clear() still change the list.
 */
#include <Vemo/config/directoryserviceswidget.h>

#include <Vemo/config/editdirectoryservicedialog.h>
#include <Vemo/config/keyserverconfig.h>
#include <Vemo/engine/gnupg.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QAbstractListModel>
#include <QGridLayout>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Vemo;

namespace {

// An Active Directory setting that carries a host is treated as an ordinary server: it is editable
// and shown by its host.
bool isActiveDirectoryWithoutHost(const KeyserverConfig &keyserver)
{
    return keyserver.authentication() == KeyserverAuthentication::ActiveDirectory && keyserver.host().isEmpty();
}

// The Active Directory entry has nothing to edit; a stored string the library cannot read can
// only be kept or deleted.
bool isEditable(const KeyserverConfig &keyserver)
{
    return !keyserver.isUnreadable() && !isActiveDirectoryWithoutHost(keyserver);
}

// One-column model holding KeyserverConfig values by value, with row n being m_items[n]; every
// change is bracketed by begin/end calls, so the widget's connections to rowsInserted, rowsRemoved
// and dataChanged see it.
class KeyserverModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex & = QModelIndex()) const override { return int(m_items.size()); }

    // Display and edit roles give the same text: the stored string with a note for unreadable
    // entries, "Active Directory" for the entry without host, otherwise the host. Other roles and
    // rows out of range give an invalid QVariant.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !contains(index.row())) {
            return {};
        }
        if (role != Qt::DisplayRole && role != Qt::EditRole) {
            return {};
        }
        const KeyserverConfig &keyserver = m_items[index.row()];
        if (keyserver.isUnreadable()) {
            return tvi18nc("@item:inlistbox %1 is a directory service setting as stored in the configuration file",
                "%1 (unreadable, cannot be edited)", keyserver.unreadableServer());
        }
        if (isActiveDirectoryWithoutHost(keyserver)) {
            return tvi18n("Active Directory");
        }
        return keyserver.host();
    }

    bool contains(int row) const { return row >= 0 && row < rowCount(); }

    const std::vector<KeyserverConfig> &keyservers() const { return m_items; }

    // Returns a default-constructed config for a row out of range instead of failing, so a caller
    // with a stale row gets an empty entry.
    KeyserverConfig getKeyserver(int row) const
    {
        if (!contains(row)) {
            qCDebug(vemoUiLogCategory) << "getKeyserver"
                                       << "invalid keyserver id:" << row;
            return {};
        }
        return m_items[row];
    }

    // Appends at the end; the resulting rowsInserted makes the widget emit changed().
    void addKeyserver(const KeyserverConfig &keyserver)
    {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        m_items.push_back(keyserver);
        endInsertRows();
    }

    // Replaces the value in place and signals dataChanged for that one row, even when the new
    // value equals the old, so changed() follows either way.
    void updateKeyserver(int row, const KeyserverConfig &keyserver)
    {
        if (!contains(row)) {
            qCDebug(vemoUiLogCategory) << "updateKeyserver"
                                       << "invalid keyserver id:" << row;
            return;
        }
        m_items[row] = keyserver;
        Q_EMIT dataChanged(index(row), index(row));
    }

    // Removal and insertion are signalled separately. Example: replacing 2 rows with 3 gives
    // rowsRemoved 0..1, then rowsInserted 0..2, so changed() fires twice; an empty input after an
    // empty list fires nothing.
    void setKeyservers(const std::vector<KeyserverConfig> &keyservers)
    {
        clear();
        if (!keyservers.empty()) {
            beginInsertRows({}, 0, int(keyservers.size()) - 1);
            m_items = keyservers;
            endInsertRows();
        }
    }

    void clear()
    {
        // Without this return, an empty list would give beginRemoveRows the range 0..-1.
        if (m_items.empty()) {
            return;
        }
        beginRemoveRows({}, 0, rowCount() - 1);
        m_items.clear();
        endRemoveRows();
    }

    // Expects a valid row; the widget's deleteKeyserver() checks it with contains() first.
    void deleteKeyserver(int row)
    {
        beginRemoveRows({}, row, row);
        m_items.erase(m_items.begin() + row);
        endRemoveRows();
    }

private:
    std::vector<KeyserverConfig> m_items;
};

} // namespace

class DirectoryServicesWidget::Private
{
public:
    explicit Private(DirectoryServicesWidget *qq);

    QModelIndex selectedIndex() const;
    void updateButtons();
    void editKeyserver(const QModelIndex &index = {});
    void showEditDialog(int row, const KeyserverConfig &keyserver, const QString &windowTitle);
    void deleteKeyserver();
    void addActiveDirectory();

    DirectoryServicesWidget *const q;
    KeyserverModel *model = nullptr;
    QListView *list = nullptr;
    QToolButton *addButton = nullptr;
    QAction *activeDirectoryAction = nullptr;
    QAction *ldapServerAction = nullptr;
    QPushButton *editButton = nullptr;
    QPushButton *deleteButton = nullptr;
    bool readOnly = false;
};

// Lays out the list at grid cell (1, 0), which takes the spare width and height, and the button
// column beside it at (1, 1).
DirectoryServicesWidget::Private::Private(DirectoryServicesWidget *qq) : q(qq)
{
    auto mainLayout = new QVBoxLayout(q);
    auto grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);
    mainLayout->addLayout(grid, 1);

    model = new KeyserverModel(q);
    list = new QListView(q);
    list->setObjectName(QStringLiteral("keyserverList"));
    list->setModel(model);
    list->setModelColumn(0);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAccessibleName(tvi18nc("@label", "Directory services"));
    list->setWhatsThis(
        tvi18nc("@info:whatsthis", "This is a list of all directory services that are configured for use with X.509."));
    grid->addWidget(list, 1, 0);

    auto menu = new QMenu(q);
    activeDirectoryAction = menu->addAction(tvi18nc("@action:inmenu", "Active Directory"));
    activeDirectoryAction->setToolTip(tvi18nc("@info:tooltip",
        "Click to use a directory service running on your Active Directory. This works only on Windows and requires "
        "GnuPG 2.2.28 or later."));
    // The same engine check that updateButtons() repeats; there the action is also disabled once
    // the list holds an entry without host.
    activeDirectoryAction->setEnabled(engineIsVersion(2, 2, 28, GpgME::GpgSMEngine));
    ldapServerAction = menu->addAction(tvi18nc("@action:inmenu", "LDAP Server"));
    ldapServerAction->setToolTip(
        tvi18nc("@info:tooltip", "Click to add a directory service provided by an LDAP server."));

    addButton = new QToolButton(q);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setText(tvi18nc("@action:button", "Add"));
    addButton->setToolTip(tvi18nc("@info:tooltip", "Click to add a directory service."));
    addButton->setWhatsThis(tvi18nc("@info:whatsthis",
        "Click this button to add a directory service to the list of services. The change will only take effect "
        "once you acknowledge the configuration dialog."));
    addButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // With InstantPopup, a click on Add opens the menu at once; the button has no action of its
    // own.
    addButton->setPopupMode(QToolButton::InstantPopup);
    addButton->setMenu(menu);
    addButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    editButton = new QPushButton(tvi18nc("@action:button", "Edit"), q);
    editButton->setObjectName(QStringLiteral("editButton"));
    editButton->setToolTip(tvi18nc("@info:tooltip", "Click to edit the selected service."));
    editButton->setWhatsThis(tvi18nc("@info:whatsthis",
        "Click this button to edit the settings of the currently selected directory service. The changes will only "
        "take effect once you acknowledge the configuration dialog."));
    // Edit and Delete start disabled; updateButtons() enables them once a row is selected.
    editButton->setEnabled(false);

    deleteButton = new QPushButton(tvi18nc("@action:button", "Delete"), q);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setToolTip(tvi18nc("@info:tooltip", "Click to remove the selected service."));
    deleteButton->setWhatsThis(tvi18nc("@info:whatsthis",
        "Click this button to remove the currently selected directory service. The change will only take effect "
        "once you acknowledge the configuration dialog."));
    deleteButton->setEnabled(false);

    auto buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(addButton);
    buttonColumn->addWidget(editButton);
    buttonColumn->addWidget(deleteButton);
    buttonColumn->addStretch(1);
    grid->addLayout(buttonColumn, 1, 1);

    // One handler for all three model signals, so the buttons follow the list and the owner learns
    // of every change.
    const auto modelChanged = [this]() {
        updateButtons();
        Q_EMIT q->changed();
    };
    QObject::connect(model, &QAbstractItemModel::dataChanged, q, modelChanged);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, q, modelChanged);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, q, modelChanged);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, q, [this]() { updateButtons(); });
    // Double-click does not pass through the disabled Edit button, so it checks readOnly itself;
    // editKeyserver() still refuses entries that are not editable.
    QObject::connect(list, &QAbstractItemView::doubleClicked, q, [this](const QModelIndex &index) {
        if (!readOnly) {
            editKeyserver(index);
        }
    });
    QObject::connect(editButton, &QPushButton::clicked, q, [this]() { editKeyserver(); });
    QObject::connect(deleteButton, &QPushButton::clicked, q, [this]() { deleteKeyserver(); });
    QObject::connect(activeDirectoryAction, &QAction::triggered, q, [this]() { addActiveDirectory(); });
    // Row -1 tells showEditDialog() that an accepted dialog adds a new entry.
    QObject::connect(ldapServerAction, &QAction::triggered, q,
        [this]() { showEditDialog(-1, {}, tvi18nc("@title:window", "LDAP Directory Service")); });
}

QModelIndex DirectoryServicesWidget::Private::selectedIndex() const
{
    // Single selection, so this gives at most one row; with none, an invalid index.
    const QModelIndexList rows = list->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Add only needs a writable widget. The Active Directory action needs a suitable engine and no
// entry without host in the list, so the menu cannot add a second one. Edit needs a selection, a
// writable widget and an editable entry; Delete also accepts unreadable and Active Directory
// entries.
void DirectoryServicesWidget::Private::updateButtons()
{
    addButton->setEnabled(!readOnly);
    const auto &keyservers = model->keyservers();
    activeDirectoryAction->setEnabled(engineIsVersion(2, 2, 28, GpgME::GpgSMEngine)
        && std::none_of(keyservers.cbegin(), keyservers.cend(), isActiveDirectoryWithoutHost));
    const QModelIndex index = selectedIndex();
    const bool selected = index.isValid();
    editButton->setEnabled(selected && !readOnly && isEditable(model->getKeyserver(index.row())));
    deleteButton->setEnabled(selected && !readOnly);
}

void DirectoryServicesWidget::Private::editKeyserver(const QModelIndex &index)
{
    // An index from a double-click wins; the Edit button passes none and falls back to the
    // selection.
    const QModelIndex target = index.isValid() ? index : selectedIndex();
    if (!target.isValid()) {
        qCDebug(vemoUiLogCategory) << "editKeyserver"
                                   << "selection is empty";
        return;
    }
    const int row = target.row();
    const KeyserverConfig keyserver = model->getKeyserver(row);
    if (!isEditable(keyserver)) {
        qCDebug(vemoUiLogCategory) << "editKeyserver"
                                   << "selected keyserver (id:" << row << ") cannot be modified";
        return;
    }
    showEditDialog(row, keyserver, tvi18nc("@title:window", "LDAP Directory Service"));
}

void DirectoryServicesWidget::Private::showEditDialog(
    int row, const KeyserverConfig &keyserver, const QString &windowTitle)
{
    // WA_DeleteOnClose makes the dialog delete itself once closed, and the QPointer in the lambda
    // turns null then. show() returns at once, so the result arrives later through accepted, with
    // the row and the original entry captured as they were at opening.
    QPointer<EditDirectoryServiceDialog> dialog = new EditDirectoryServiceDialog(q);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(windowTitle);
    dialog->setKeyserver(keyserver);
    QObject::connect(dialog, &QDialog::accepted, q, [this, dialog, row, keyserver]() {
        if (!dialog) {
            return;
        }
        // Confirmed without a change, the row keeps what it stood for: a stored server string
        // stays as it is stored.
        const KeyserverConfig edited = dialog->keyserver();
        const KeyserverConfig &result = edited == keyserver ? keyserver : edited;
        // Row -1 appends; any other row is replaced, which emits changed() even when the result
        // equals the old entry.
        if (row == -1) {
            model->addKeyserver(result);
        } else {
            model->updateKeyserver(row, result);
        }
    });
    dialog->show();
}

// Checks the selection and the range here, because the model's deleteKeyserver() does not.
void DirectoryServicesWidget::Private::deleteKeyserver()
{
    const QModelIndex index = selectedIndex();
    if (!index.isValid()) {
        qCDebug(vemoUiLogCategory) << "deleteKeyserver"
                                   << "selection is empty";
        return;
    }
    if (!model->contains(index.row())) {
        qCDebug(vemoUiLogCategory) << "deleteKeyserver"
                                   << "invalid keyserver id:" << index.row();
        return;
    }
    model->deleteKeyserver(index.row());
}

// A default config with only the authentication set has an empty host, so it counts as the Active
// Directory entry; after it is appended, updateButtons() disables the menu action.
void DirectoryServicesWidget::Private::addActiveDirectory()
{
    KeyserverConfig keyserver;
    keyserver.setAuthentication(KeyserverAuthentication::ActiveDirectory);
    model->addKeyserver(keyserver);
}

// Private's constructor builds every child widget on q, so the QWidget base must be fully built
// first, as it is in this initializer order.
DirectoryServicesWidget::DirectoryServicesWidget(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{ }

// The private part goes before the children; nothing they signal while they are torn down may
// reach it.
DirectoryServicesWidget::~DirectoryServicesWidget()
{
    // These are the senders whose constructor connections, with the widget as context, call
    // updateButtons() or edit through Private.
    d->model->disconnect(this);
    d->list->selectionModel()->disconnect(this);
    d->list->disconnect(this);
}

// Replaces the whole list and emits changed() through the row signals, also when the widget is
// read-only.
void DirectoryServicesWidget::setKeyservers(const std::vector<KeyserverConfig> &keyservers)
{
    d->model->setKeyservers(keyservers);
}

// Returns a copy of the model's vector.
std::vector<KeyserverConfig> DirectoryServicesWidget::keyservers() const
{
    return d->model->keyservers();
}

// Applies the flag to the buttons at once; the list contents are left as they are.
void DirectoryServicesWidget::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
    d->updateButtons();
}

// Emits changed() only when the list held entries.
void DirectoryServicesWidget::clear()
{
    d->model->clear();
}
