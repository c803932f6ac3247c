#include <Vemo/selection/keyselectioncombo.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylist.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyselectioncombo_p.h>

#include <QMap>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

#include <gpgme++/key.h>

using namespace Vemo;
using namespace Vemo::Selection;

class KeySelectionCombo::Private
{
public:
    Private(KeySelectionCombo *qq, bool secretOnly, KeyUsage::Flags usage) : secretOnly(secretOnly), usage(usage), q(qq)
    { }

    void updateWithDefaultKey();
    QString updateAlwaysAcceptedFingerprint();
    bool selectPerfectIdMatch() const;
    void storeCurrentSelectionBeforeModelChange();
    void restoreCurrentSelectionAfterModelChange();
    void reportCurrentItem(int row);
    void updateToolTip();
    void listingDone();
    void useKeyCache();

    AbstractKeyListModel *model = nullptr;
    SortFilterProxyModel *filterProxy = nullptr;
    SortAndFormatCertificatesProxyModel *sortProxy = nullptr;
    CustomItemsProxyModel *customProxy = nullptr;
    std::shared_ptr<KeyCache> cache;
    QMap<GpgME::Protocol, QString> defaultKeys;
    bool enabledToRestore = true;
    bool enabledPending = false;
    bool secretOnly;
    bool initialListingDone = false;
    QString perfectMatchMbox;
    GpgME::Key savedKey;
    QVariant savedCustomData;
    KeyUsage::Flags usage;
    KeySelectionCombo *const q;
};

void KeySelectionCombo::Private::useKeyCache()
{
    model->useKeyCache(true, secretOnly ? KeyList::SecretKeysOnly : KeyList::AllCachedKeys);
}

void KeySelectionCombo::Private::updateWithDefaultKey()
{
    q->setCurrentKey(updateAlwaysAcceptedFingerprint());
}

QString KeySelectionCombo::Private::updateAlwaysAcceptedFingerprint()
{
    return filterProxy->acceptDefaultKey(defaultKeys);
}

bool KeySelectionCombo::Private::selectPerfectIdMatch() const
{
    if (perfectMatchMbox.isEmpty()) {
        return false;
    }
    for (int row = 0; row < q->model()->rowCount(); ++row) {
        const auto key = q->model()->index(row, 0).data(KeyRole).value<GpgME::Key>();
        if (key.isNull()) {
            continue;
        }
        for (const GpgME::UserID &userID : key.userIDs()) {
            // Addresses are compared as the filter found them: without regard to letter case.
            if (QString::fromUtf8(userID.addrSpec().c_str()).compare(perfectMatchMbox, Qt::CaseInsensitive) == 0) {
                q->setCurrentIndex(row);
                return true;
            }
        }
    }
    return false;
}

void KeySelectionCombo::Private::storeCurrentSelectionBeforeModelChange()
{
    savedKey = q->currentData(KeyRole).value<GpgME::Key>();
    savedCustomData = q->currentData(Qt::UserRole);
}

void KeySelectionCombo::Private::restoreCurrentSelectionAfterModelChange()
{
    if (!savedKey.isNull()) {
        q->setCurrentKey(savedKey);
    } else if (savedCustomData.isValid()) {
        const int row = q->findData(savedCustomData);
        if (row >= 0) {
            q->setCurrentIndex(row);
        } else {
            updateWithDefaultKey();
        }
    }
}

void KeySelectionCombo::Private::reportCurrentItem(int row)
{
    if (row < 0 || row >= customProxy->rowCount()) {
        return;
    }
    const int leading = customProxy->leadingCount();
    if (row >= leading && row < leading + customProxy->sourceCount()) {
        Q_EMIT q->currentKeyChanged(q->currentData(KeyRole).value<GpgME::Key>());
    } else {
        Q_EMIT q->customItemSelected(q->currentData(Qt::UserRole));
    }
}

void KeySelectionCombo::Private::updateToolTip()
{
    q->setToolTip(q->currentData(Qt::ToolTipRole).toString());
}

void KeySelectionCombo::Private::listingDone()
{
    if (!initialListingDone) {
        useKeyCache();
        // Settled now, so that the filters do not change again while the removal below is
        // still being announced to the views.
        updateAlwaysAcceptedFingerprint();
    }
    customProxy->removeItem(loadingKeysData);
    if (enabledPending) {
        q->setEnabled(enabledToRestore);
        enabledPending = false;
    }
    Q_EMIT q->keyListingFinished();
}

KeySelectionCombo::KeySelectionCombo(QWidget *parent) : KeySelectionCombo(true, KeyUsage::None, parent) { }

KeySelectionCombo::KeySelectionCombo(bool secretOnly, QWidget *parent)
    : KeySelectionCombo(secretOnly, KeyUsage::None, parent)
{ }

KeySelectionCombo::KeySelectionCombo(KeyUsage::Flags usage, QWidget *parent) : KeySelectionCombo(false, usage, parent)
{ }

KeySelectionCombo::KeySelectionCombo(KeyUsage::Flag usage, QWidget *parent)
    : KeySelectionCombo(false, KeyUsage::Flags(usage), parent)
{ }

KeySelectionCombo::KeySelectionCombo(bool secretOnly, KeyUsage::Flags usage, QWidget *parent)
    : QComboBox(parent), d(new Private(this, secretOnly, usage))
{
    setAccessibleDescription(QStringLiteral(" "));

    d->model = AbstractKeyListModel::createFlatKeyListModel(this);
    d->filterProxy = new SortFilterProxyModel(this);
    d->filterProxy->setSourceModel(d->model);
    d->sortProxy = new SortAndFormatCertificatesProxyModel(usage, this);
    d->sortProxy->setSourceModel(d->filterProxy);
    d->sortProxy->sort(0, Qt::AscendingOrder);
    d->customProxy = new CustomItemsProxyModel(this);
    d->customProxy->setSourceModel(d->sortProxy);
    setModel(d->customProxy);

    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) { d->reportCurrentItem(row); });

    d->cache = KeyCache::mutableInstance();

    const auto store = [this]() { d->storeCurrentSelectionBeforeModelChange(); };
    const auto restore = [this]() { d->restoreCurrentSelectionAfterModelChange(); };
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeInserted, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, store);
    connect(d->customProxy, &QAbstractItemModel::modelAboutToBeReset, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsInserted, this, restore);
    connect(d->customProxy, &QAbstractItemModel::rowsRemoved, this, restore);
    connect(d->customProxy, &QAbstractItemModel::modelReset, this, restore);

    QTimer::singleShot(0, this, &KeySelectionCombo::init);
}

KeySelectionCombo::~KeySelectionCombo() = default;

void KeySelectionCombo::init()
{
    connect(d->cache.get(), &KeyCache::keyListingDone, this, [this]() { d->listingDone(); });
    connect(this, &KeySelectionCombo::keyListingFinished, this, [this]() {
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

    connect(this, &QComboBox::currentIndexChanged, this, [this]() { d->updateToolTip(); });
}

void KeySelectionCombo::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    d->filterProxy->setKeyFilter(filter);
    d->updateWithDefaultKey();
}

std::shared_ptr<const KeyFilter> KeySelectionCombo::keyFilter() const
{
    return d->filterProxy->keyFilter();
}

void KeySelectionCombo::setIdFilter(const QString &id)
{
    d->filterProxy->setIdFilter(id);
    d->perfectMatchMbox = id;
    d->updateWithDefaultKey();
}

QString KeySelectionCombo::idFilter() const
{
    return d->perfectMatchMbox;
}

GpgME::Key KeySelectionCombo::currentKey() const
{
    return currentData(KeyRole).value<GpgME::Key>();
}

void KeySelectionCombo::setCurrentKey(const GpgME::Key &key)
{
    const char *fingerprint = key.primaryFingerprint();
    const int row = findData(QString::fromLatin1(fingerprint ? fingerprint : ""), FingerprintRole, Qt::MatchExactly);
    if (row >= 0 && !key.isNull()) {
        setCurrentIndex(row);
    } else if (!d->selectPerfectIdMatch()) {
        d->updateWithDefaultKey();
    }
    d->updateToolTip();
}

void KeySelectionCombo::setCurrentKey(const QString &fingerprint)
{
    const auto current = currentData(KeyRole).value<GpgME::Key>();
    if (!current.isNull() && !fingerprint.isEmpty()
        && QString::fromLatin1(current.primaryFingerprint()) == fingerprint) {
        Q_EMIT currentKeyChanged(current);
        return;
    }
    const int row = fingerprint.isEmpty() ? -1 : findData(fingerprint, FingerprintRole, Qt::MatchExactly);
    if (row >= 0) {
        setCurrentIndex(row);
    } else if (!d->selectPerfectIdMatch()) {
        setCurrentIndex(0);
    }
    d->updateToolTip();
}

void KeySelectionCombo::prependCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    prependCustomItem(icon, text, data, QString());
}

void KeySelectionCombo::prependCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->customProxy->prependItem(new CustomItem {icon, text, data, toolTip});
}

void KeySelectionCombo::appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    appendCustomItem(icon, text, data, QString());
}

void KeySelectionCombo::appendCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->customProxy->appendItem(new CustomItem {icon, text, data, toolTip});
}

void KeySelectionCombo::removeCustomItem(const QVariant &data)
{
    d->customProxy->removeItem(data);
}

void KeySelectionCombo::setDefaultKey(const QString &fingerprint, GpgME::Protocol protocol)
{
    d->defaultKeys.insert(protocol, fingerprint);
    d->updateWithDefaultKey();
}

void KeySelectionCombo::setDefaultKey(const QString &fingerprint)
{
    setDefaultKey(fingerprint, GpgME::UnknownProtocol);
}

QString KeySelectionCombo::defaultKey(GpgME::Protocol protocol) const
{
    return d->defaultKeys.value(protocol);
}

QString KeySelectionCombo::defaultKey() const
{
    return defaultKey(GpgME::UnknownProtocol);
}

void KeySelectionCombo::refreshKeys()
{
    // A listing under way already shows its loading entry and remembers the state to restore.
    if (!d->enabledPending) {
        d->enabledToRestore = isEnabled();
        d->enabledPending = true;
        setEnabled(false);
        {
            const QSignalBlocker blocker(this);
            prependCustomItem(QIcon(), tvi18n("Loading keys ..."), loadingKeysData);
            setCurrentIndex(0);
        }
    }
    d->cache->reload(GpgME::UnknownProtocol, KeyCache::NormalReload);
}
