#include <Vemo/selection/useridselectioncombo.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylist.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/models/useridproxymodel.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyselectioncombo_p.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QMap>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <gpgme++/key.h>

using namespace Vemo;
using namespace Vemo::Selection;

class UserIDSelectionCombo::Private
{
public:
    Private(UserIDSelectionCombo *qq, bool secretOnly, KeyUsage::Flags usage)
        : secretOnly(secretOnly), usage(usage), q(qq)
    { }

    void updateWithDefaultKey();
    bool selectPerfectIdMatch() const;
    void storeCurrentSelectionBeforeModelChange();
    void restoreCurrentSelectionAfterModelChange();
    void reportCurrentItem(int row);
    void updateToolTip();
    void listingDone();
    void useKeyCache();

    AbstractKeyListModel *model = nullptr;
    UserIDProxyModel *userIDProxy = nullptr;
    SortFilterProxyModel *filterProxy = nullptr;
    SortAndFormatCertificatesProxyModel *sortProxy = nullptr;
    CustomItemsProxyModel *customProxy = nullptr;
    QComboBox *combo = nullptr;
    QToolButton *button = nullptr;
    std::shared_ptr<KeyCache> cache;
    QMap<GpgME::Protocol, QString> defaultKeys;
    bool enabledToRestore = true;
    bool enabledPending = false;
    bool secretOnly;
    bool initialListingDone = false;
    QString perfectMatchMbox;
    GpgME::UserID savedUserID;
    QVariant savedCustomData;
    KeyUsage::Flags usage;
    UserIDSelectionCombo *const q;
};

void UserIDSelectionCombo::Private::useKeyCache()
{
    model->useKeyCache(true, secretOnly ? KeyList::SecretKeysOnly : KeyList::AllCachedKeys);
}

void UserIDSelectionCombo::Private::updateWithDefaultKey()
{
    q->setCurrentKey(filterProxy->acceptDefaultKey(defaultKeys));
}

bool UserIDSelectionCombo::Private::selectPerfectIdMatch() const
{
    if (perfectMatchMbox.isEmpty()) {
        return false;
    }
    for (int row = 0; row < customProxy->rowCount(); ++row) {
        // Only the entry's own user ID counts, not the other user IDs of its key.
        const auto userID = customProxy->index(row, 0).data(UserIDRole).value<GpgME::UserID>();
        if (userID.isNull()) {
            continue;
        }
        // Addresses are compared as the filter found them: without regard to letter case.
        if (QString::fromUtf8(userID.addrSpec().c_str()).compare(perfectMatchMbox, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

void UserIDSelectionCombo::Private::storeCurrentSelectionBeforeModelChange()
{
    savedUserID = combo->currentData(UserIDRole).value<GpgME::UserID>();
    savedCustomData = combo->currentData(Qt::UserRole);
}

void UserIDSelectionCombo::Private::restoreCurrentSelectionAfterModelChange()
{
    if (!savedUserID.isNull()) {
        q->setCurrentUserID(savedUserID);
    } else if (savedCustomData.isValid()) {
        const int row = combo->findData(savedCustomData);
        if (row >= 0) {
            combo->setCurrentIndex(row);
        } else {
            updateWithDefaultKey();
        }
    }
}

void UserIDSelectionCombo::Private::reportCurrentItem(int row)
{
    if (row < 0 || row >= customProxy->rowCount()) {
        return;
    }
    const int leading = customProxy->leadingCount();
    if (row >= leading && row < leading + customProxy->sourceCount()) {
        Q_EMIT q->currentKeyChanged(combo->currentData(KeyRole).value<GpgME::Key>());
    } else {
        Q_EMIT q->customItemSelected(combo->currentData(Qt::UserRole));
    }
}

void UserIDSelectionCombo::Private::updateToolTip()
{
    q->setToolTip(combo->currentData(Qt::ToolTipRole).toString());
}

void UserIDSelectionCombo::Private::listingDone()
{
    if (!initialListingDone) {
        useKeyCache();
        // Settled now, so that the filters do not change again while the removal below is
        // still being announced to the views.
        filterProxy->acceptDefaultKey(defaultKeys);
    }
    customProxy->removeItem(loadingKeysData);
    if (enabledPending) {
        q->setEnabled(enabledToRestore);
        enabledPending = false;
    }
    Q_EMIT q->keyListingFinished();
}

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
    d->filterProxy = new SortFilterProxyModel(this);
    d->filterProxy->setSourceModel(d->userIDProxy);
    d->sortProxy = new SortAndFormatCertificatesProxyModel(Rows::UserIDs, usage, this);
    d->sortProxy->setSourceModel(d->filterProxy);
    d->sortProxy->sort(0, Qt::AscendingOrder);
    d->customProxy = new CustomItemsProxyModel(Rows::UserIDs, this);
    d->customProxy->setSourceModel(d->sortProxy);

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->combo = new QComboBox(this);
    d->combo->setModel(d->customProxy);
    layout->addWidget(d->combo);
    d->button = new QToolButton(this);
    d->button->setIcon(QIcon::fromTheme(QStringLiteral("resource-group-new")));
    d->button->setToolTip(tvi18n("Show certificate list"));
    d->button->setAccessibleName(tvi18n("Show certificate list"));
    layout->addWidget(d->button);

    connect(d->button, &QToolButton::clicked, this, &UserIDSelectionCombo::certificateSelectionRequested);
    connect(d->combo, &QComboBox::currentIndexChanged, this, [this](int row) { d->reportCurrentItem(row); });

    d->cache = KeyCache::mutableInstance();

    const auto store = [this]() { d->storeCurrentSelectionBeforeModelChange(); };
    const auto restore = [this]() { d->restoreCurrentSelectionAfterModelChange(); };
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeInserted, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, store);
    connect(d->customProxy, &QAbstractItemModel::modelAboutToBeReset, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsInserted, this, restore);
    connect(d->customProxy, &QAbstractItemModel::rowsRemoved, this, restore);
    connect(d->customProxy, &QAbstractItemModel::modelReset, this, restore);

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
    connect(d->cache.get(), &KeyCache::keyListingDone, this, [this]() { d->listingDone(); });
    connect(this, &UserIDSelectionCombo::keyListingFinished, this, [this]() {
        if (!d->initialListingDone) {
            d->updateWithDefaultKey();
            d->initialListingDone = true;
        }
    });

    if (d->cache->initialized()) {
        d->useKeyCache();
        Q_EMIT keyListingFinished();
    } else {
        refreshKeys();
    }

    connect(d->combo, &QComboBox::currentIndexChanged, this, [this]() { d->updateToolTip(); });
}

void UserIDSelectionCombo::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    d->filterProxy->setKeyFilter(filter);
    d->updateWithDefaultKey();
}

std::shared_ptr<const KeyFilter> UserIDSelectionCombo::keyFilter() const
{
    return d->filterProxy->keyFilter();
}

void UserIDSelectionCombo::setIdFilter(const QString &id)
{
    d->filterProxy->setIdFilter(id);
    d->perfectMatchMbox = id;
    d->updateWithDefaultKey();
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
    const char *fingerprint = key.primaryFingerprint();
    const int row
        = d->combo->findData(QString::fromLatin1(fingerprint ? fingerprint : ""), FingerprintRole, Qt::MatchExactly);
    if (row >= 0 && !key.isNull()) {
        d->combo->setCurrentIndex(row);
    } else if (!d->selectPerfectIdMatch()) {
        d->updateWithDefaultKey();
    }
    d->updateToolTip();
}

void UserIDSelectionCombo::setCurrentKey(const QString &fingerprint)
{
    const auto current = currentKey();
    if (!current.isNull() && !fingerprint.isEmpty()
        && QString::fromLatin1(current.primaryFingerprint()) == fingerprint) {
        Q_EMIT currentKeyChanged(current);
        return;
    }
    const int row = fingerprint.isEmpty() ? -1 : d->combo->findData(fingerprint, FingerprintRole, Qt::MatchExactly);
    if (row >= 0) {
        d->combo->setCurrentIndex(row);
    } else if (!d->selectPerfectIdMatch()) {
        d->combo->setCurrentIndex(0);
    }
    d->updateToolTip();
}

GpgME::UserID UserIDSelectionCombo::currentUserID() const
{
    return d->combo->currentData(UserIDRole).value<GpgME::UserID>();
}

void UserIDSelectionCombo::setCurrentUserID(const GpgME::UserID &userID)
{
    for (int row = 0; row < d->combo->count(); ++row) {
        const auto other = d->combo->itemData(row, UserIDRole).value<GpgME::UserID>();
        if (qstrcmp(other.id(), userID.id()) == 0
            && qstrcmp(other.parent().primaryFingerprint(), userID.parent().primaryFingerprint()) == 0) {
            d->combo->setCurrentIndex(row);
            d->updateToolTip();
            return;
        }
    }
    if (!d->selectPerfectIdMatch()) {
        d->updateWithDefaultKey();
        d->updateToolTip();
    }
}

int UserIDSelectionCombo::findUserId(const GpgME::UserID &userID) const
{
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
    prependCustomItem(icon, text, data, QString());
}

void UserIDSelectionCombo::prependCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->customProxy->prependItem(new CustomItem {icon, text, data, toolTip});
}

void UserIDSelectionCombo::appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    appendCustomItem(icon, text, data, QString());
}

void UserIDSelectionCombo::appendCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->customProxy->appendItem(new CustomItem {icon, text, data, toolTip});
}

void UserIDSelectionCombo::removeCustomItem(const QVariant &data)
{
    d->customProxy->removeItem(data);
}

void UserIDSelectionCombo::setDefaultKey(const QString &fingerprint, GpgME::Protocol protocol)
{
    d->defaultKeys.insert(protocol, fingerprint);
    d->updateWithDefaultKey();
}

void UserIDSelectionCombo::setDefaultKey(const QString &fingerprint)
{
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
    // A listing under way already shows its loading entry and remembers the state to restore.
    if (!d->enabledPending) {
        d->enabledToRestore = isEnabled();
        d->enabledPending = true;
        setEnabled(false);
        {
            const QSignalBlocker blocker(this);
            prependCustomItem(QIcon(), tvi18n("Loading keys ..."), loadingKeysData);
            d->combo->setCurrentIndex(0);
        }
    }
    d->cache->reload(GpgME::UnknownProtocol, KeyCache::NormalReload);
}
