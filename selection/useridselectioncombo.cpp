/*
 * Builds a widget that pairs a combo box of user IDs with a button that only emits
 * certificateSelectionRequested. The constructor puts a UserIDProxyModel over a flat key list
 * model, lets ComboState stack its proxies on that, and has the combo show the top one,
 * customProxy. Around every row insert, row removal or reset of customProxy, the current user ID
 * or custom item data is saved before and selected again after. Set-up ends in init, which runs
 * from the event loop, and most setters then pick a row through ComboState's default-key logic.
 */
#include <Vemo/selection/useridselectioncombo.h>

#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/models/useridproxymodel.h>
#include <Vemo/platform/tvicon_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/selection/selectioncombo_p.h>

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

using namespace Vemo;
using namespace Vemo::Selection;

// ComboState with user-ID rows, plus the button, the saved selection and q, so the restore step
// can reach the public setCurrentUserID.
class UserIDSelectionCombo::Private : public ComboState
{
public:
    Private(UserIDSelectionCombo *qq, bool secretOnly, KeyUsage::Flags usage)
        : ComboState(Rows::UserIDs, secretOnly, usage), q(qq)
    { }

    void storeCurrentSelectionBeforeModelChange();
    void restoreCurrentSelectionAfterModelChange();

    UserIDProxyModel *userIDProxy = nullptr;
    QToolButton *button = nullptr;
    GpgME::UserID savedUserID;
    UserIDSelectionCombo *const q;
};

void UserIDSelectionCombo::Private::storeCurrentSelectionBeforeModelChange()
{
    // Both values are saved because a key row yields a user ID while a custom item yields only its
    // Qt::UserRole data, and restoring tries the user ID first.
    savedUserID = combo->currentData(UserIDRole).value<GpgME::UserID>();
    savedCustomData = combo->currentData(Qt::UserRole);
}

void UserIDSelectionCombo::Private::restoreCurrentSelectionAfterModelChange()
{
    // If neither value was saved, for example because the combo was empty, the combo keeps
    // whatever index the model change left it on.
    if (!savedUserID.isNull()) {
        q->setCurrentUserID(savedUserID);
    } else if (savedCustomData.isValid()) {
        // findData searches Qt::UserRole, the role saved above. If the custom item was removed
        // this gives -1, and the default key is chosen instead.
        const int row = combo->findData(savedCustomData);
        if (row >= 0) {
            combo->setCurrentIndex(row);
        } else {
            updateWithDefaultKey(q);
        }
    }
}

// The parameterless constructor lists secret keys only, with no usage. The usage-only overloads
// list all keys.
UserIDSelectionCombo::UserIDSelectionCombo(QWidget *parent) : UserIDSelectionCombo(true, KeyUsage::None, parent) { }

UserIDSelectionCombo::UserIDSelectionCombo(bool secretOnly, QWidget *parent)
    : UserIDSelectionCombo(secretOnly, KeyUsage::None, parent)
{ }

UserIDSelectionCombo::UserIDSelectionCombo(KeyUsage::Flags usage, QWidget *parent)
    : UserIDSelectionCombo(false, usage, parent)
{ }

UserIDSelectionCombo::UserIDSelectionCombo(KeyUsage::Flag usage, QWidget *parent)
    : UserIDSelectionCombo(false, KeyUsage::Flags(usage), parent)
{ }

UserIDSelectionCombo::UserIDSelectionCombo(bool secretOnly, KeyUsage::Flags usage, QWidget *parent)
    : QWidget(parent), d(new Private(this, secretOnly, usage))
{
    setAccessibleDescription(QStringLiteral(" "));

    d->model = AbstractKeyListModel::createFlatKeyListModel(this);
    d->userIDProxy = new UserIDProxyModel(this);
    d->userIDProxy->setSourceModel(d->model);
    d->stackProxies(this, d->userIDProxy);
    d->widget = this;

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->combo = new QComboBox(this);
    // The combo shows the top of the proxy stack, so its row numbers include custom items.
    d->combo->setModel(d->customProxy);
    layout->addWidget(d->combo);
    d->button = new QToolButton(this);
    d->button->setIcon(tvThemeIcon(QStringLiteral("resource-group-new")));
    d->button->setToolTip(tvi18n("Show certificate list"));
    d->button->setAccessibleName(tvi18n("Show certificate list"));
    layout->addWidget(d->button);

    connect(d->button, &QToolButton::clicked, this, &UserIDSelectionCombo::certificateSelectionRequested);
    connect(d->combo, &QComboBox::currentIndexChanged, this, [this](int row) { d->reportCurrentItem(this, row); });

    const auto store = [this]() { d->storeCurrentSelectionBeforeModelChange(); };
    const auto restore = [this]() { d->restoreCurrentSelectionAfterModelChange(); };
    // Each about-to signal saves the selection and the matching finished signal restores it.
    // Without this, inserting a row above the current one would shift the combo to another entry.
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeInserted, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, store);
    connect(d->customProxy, &QAbstractItemModel::modelAboutToBeReset, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsInserted, this, restore);
    connect(d->customProxy, &QAbstractItemModel::rowsRemoved, this, restore);
    connect(d->customProxy, &QAbstractItemModel::modelReset, this, restore);

    // A zero timer defers init to the event loop, after construction is complete. This means an
    // override of the virtual init is the one that runs.
    QTimer::singleShot(0, this, &UserIDSelectionCombo::init);
}

UserIDSelectionCombo::~UserIDSelectionCombo()
{
    // From the top of the stack down, so that no model announces its end to the ones above it
    // (and to this widget's handlers) after the private data is gone.
    delete d->combo;
    delete d->customProxy;
    delete d->sortProxy;
    delete d->filterProxy;
    delete d->userIDProxy;
    delete d->model;
}

void UserIDSelectionCombo::init()
{
    d->init(this);
}

void UserIDSelectionCombo::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    d->filterProxy->setKeyFilter(filter);
    // The new filter changes which rows exist, so the current row is chosen again through the
    // default key.
    d->updateWithDefaultKey(this);
}

std::shared_ptr<const KeyFilter> UserIDSelectionCombo::keyFilter() const
{
    return d->filterProxy->keyFilter();
}

void UserIDSelectionCombo::setIdFilter(const QString &id)
{
    d->setIdFilter(id);
    d->updateWithDefaultKey(this);
}

QString UserIDSelectionCombo::idFilter() const
{
    return d->perfectMatchMbox;
}

GpgME::Key UserIDSelectionCombo::currentKey() const
{
    return d->combo->currentData(KeyRole).value<GpgME::Key>();
}

void UserIDSelectionCombo::setCurrentKey(const GpgME::Key &key)
{
    d->setCurrentKey(this, key);
}

void UserIDSelectionCombo::setCurrentKey(const QString &fingerprint)
{
    d->setCurrentKey(this, fingerprint);
}

GpgME::UserID UserIDSelectionCombo::currentUserID() const
{
    return d->combo->currentData(UserIDRole).value<GpgME::UserID>();
}

void UserIDSelectionCombo::setCurrentUserID(const GpgME::UserID &userID)
{
    // A row matches when its user-ID text and its owning key's primary fingerprint both match.
    // Example: "A <a@x>" on keys F1 and F2 matches only the row on the key whose fingerprint
    // equals userID.parent()'s.
    for (int row = 0; row < d->combo->count(); ++row) {
        const auto other = d->combo->itemData(row, UserIDRole).value<GpgME::UserID>();
        if (qstrcmp(other.id(), userID.id()) == 0
            && qstrcmp(other.parent().primaryFingerprint(), userID.parent().primaryFingerprint()) == 0) {
            d->combo->setCurrentIndex(row);
            d->updateToolTip();
            return;
        }
    }
    // When no row matches, the perfect id match is tried first. Only if it selects nothing does
    // the default key decide.
    if (!d->selectPerfectIdMatch()) {
        d->updateWithDefaultKey(this);
        d->updateToolTip();
    }
}

int UserIDSelectionCombo::findUserId(const GpgME::UserID &userID) const
{
    // This walks the combo's own model, so the returned row is a valid combo index. Equality here
    // comes from userIDsAreEqual, not from the text-and-fingerprint test of setCurrentUserID.
    const QAbstractItemModel *model = d->combo->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto other = model->index(row, 0).data(UserIDRole).value<GpgME::UserID>();
        if (userIDsAreEqual(other, userID)) {
            return row;
        }
    }
    return -1;
}

QComboBox *UserIDSelectionCombo::combo() const
{
    return d->combo;
}

void UserIDSelectionCombo::prependCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    // A true first argument to addCustomItem puts the item before the key rows; false puts it
    // after them. An empty tooltip is passed when none is given.
    d->addCustomItem(true, icon, text, data, QString());
}

void UserIDSelectionCombo::prependCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->addCustomItem(true, icon, text, data, toolTip);
}

void UserIDSelectionCombo::appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    d->addCustomItem(false, icon, text, data, QString());
}

void UserIDSelectionCombo::appendCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->addCustomItem(false, icon, text, data, toolTip);
}

void UserIDSelectionCombo::removeCustomItem(const QVariant &data)
{
    // Custom items are found by their data, so that data names the item to remove.
    d->customProxy->removeItem(data);
}

void UserIDSelectionCombo::setDefaultKey(const QString &fingerprint, GpgME::Protocol protocol)
{
    // Default fingerprints are kept per protocol, and the current row is picked again at once.
    d->defaultKeys.insert(protocol, fingerprint);
    d->updateWithDefaultKey(this);
}

void UserIDSelectionCombo::setDefaultKey(const QString &fingerprint)
{
    // The overloads without a protocol read and write the entry stored under
    // GpgME::UnknownProtocol.
    setDefaultKey(fingerprint, GpgME::UnknownProtocol);
}

QString UserIDSelectionCombo::defaultKey(GpgME::Protocol protocol) const
{
    return d->defaultKeys.value(protocol);
}

QString UserIDSelectionCombo::defaultKey() const
{
    return defaultKey(GpgME::UnknownProtocol);
}

void UserIDSelectionCombo::refreshKeys()
{
    d->refreshKeys(this);
}
