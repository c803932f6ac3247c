/*
 * Backs a combo box with a flat key list model wrapped in the selection proxies, and keeps all
 * widget state in Private, a ComboState. The constructor builds that stack, shows its outermost
 * custom-items proxy, and brackets every row insertion, removal or reset there with saving and
 * restoring the current choice. init runs later from the event loop. Setters that change filtering
 * or default keys re-pick the choice through updateWithDefaultKey.
 */
#include <Vemo/selection/keyselectioncombo.h>

#include <Vemo/selection/selectioncombo_p.h>

#include <QTimer>

using namespace Vemo;
using namespace Vemo::Selection;

class KeySelectionCombo::Private : public ComboState
{
public:
    Private(KeySelectionCombo *qq, bool secretOnly, KeyUsage::Flags usage)
        : ComboState(Rows::Keys, secretOnly, usage), q(qq)
    { }

    void storeCurrentSelectionBeforeModelChange();
    void restoreCurrentSelectionAfterModelChange();

    GpgME::Key savedKey;
    KeySelectionCombo *const q;
};

void KeySelectionCombo::Private::storeCurrentSelectionBeforeModelChange()
{
    // Both are saved because the current row is either a key or a custom item, whose data sits in
    // Qt::UserRole.
    savedKey = q->currentData(KeyRole).value<GpgME::Key>();
    savedCustomData = q->currentData(Qt::UserRole);
}

void KeySelectionCombo::Private::restoreCurrentSelectionAfterModelChange()
{
    // A saved key wins; otherwise the custom item is found again by its data, and if that item is
    // gone the default key is picked. When nothing was saved, the combo is left as the model
    // change put it.
    if (!savedKey.isNull()) {
        q->setCurrentKey(savedKey);
    } else if (savedCustomData.isValid()) {
        const int row = q->findData(savedCustomData);
        if (row >= 0) {
            q->setCurrentIndex(row);
        } else {
            updateWithDefaultKey(q);
        }
    }
}

// Without arguments the combo lists secret keys only, with no usage.
KeySelectionCombo::KeySelectionCombo(QWidget *parent) : KeySelectionCombo(true, KeyUsage::None, parent) { }

KeySelectionCombo::KeySelectionCombo(bool secretOnly, QWidget *parent)
    : KeySelectionCombo(secretOnly, KeyUsage::None, parent)
{ }

KeySelectionCombo::KeySelectionCombo(KeyUsage::Flags usage, QWidget *parent) : KeySelectionCombo(false, usage, parent)
{ }

// Combos made from a usage list all keys, not only secret ones; this overload wraps a single flag
// in Flags.
KeySelectionCombo::KeySelectionCombo(KeyUsage::Flag usage, QWidget *parent)
    : KeySelectionCombo(false, KeyUsage::Flags(usage), parent)
{ }

KeySelectionCombo::KeySelectionCombo(bool secretOnly, KeyUsage::Flags usage, QWidget *parent)
    : QComboBox(parent), d(new Private(this, secretOnly, usage))
{
    setAccessibleDescription(QStringLiteral(" "));

    d->model = AbstractKeyListModel::createFlatKeyListModel(this);
    // Linked in init(), before the first listing.
    d->createProxies(this, d->model);
    // The combo's model is the outermost proxy, so its rows include the custom items.
    setModel(d->customProxy);
    d->combo = this;
    d->widget = this;

    // Every change of the current row, whether by the user or by code, goes through
    // reportCurrentItem.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int row) { d->reportCurrentItem(this, row); });

    const auto store = [this]() { d->storeCurrentSelectionBeforeModelChange(); };
    const auto restore = [this]() { d->restoreCurrentSelectionAfterModelChange(); };
    // Store is tied to the about-to signals and restore to the completed ones, so each row change
    // is bracketed and the user's choice survives a relisting of the cache.
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeInserted, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, store);
    connect(d->customProxy, &QAbstractItemModel::modelAboutToBeReset, this, store);
    connect(d->customProxy, &QAbstractItemModel::rowsInserted, this, restore);
    connect(d->customProxy, &QAbstractItemModel::rowsRemoved, this, restore);
    connect(d->customProxy, &QAbstractItemModel::modelReset, this, restore);

    // Run from the event loop: by then any subclass constructor has finished, so a subclass
    // override of init is the one called.
    QTimer::singleShot(0, this, &KeySelectionCombo::init);
}

KeySelectionCombo::~KeySelectionCombo() = default;

void KeySelectionCombo::init()
{
    d->init(this);
}

void KeySelectionCombo::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    d->filterProxy->setKeyFilter(filter);
    // The filter changes which rows exist, so the choice is re-picked from the default keys.
    d->updateWithDefaultKey(this);
}

std::shared_ptr<const KeyFilter> KeySelectionCombo::keyFilter() const
{
    return d->filterProxy->keyFilter();
}

void KeySelectionCombo::setIdFilter(const QString &id)
{
    d->setIdFilter(id);
    d->updateWithDefaultKey(this);
}

QString KeySelectionCombo::idFilter() const
{
    return d->perfectMatchMbox;
}

GpgME::Key KeySelectionCombo::currentKey() const
{
    // With no current row, or a row holding no key, the empty variant converts to a null key.
    return currentData(KeyRole).value<GpgME::Key>();
}

void KeySelectionCombo::setCurrentKey(const GpgME::Key &key)
{
    d->setCurrentKey(this, key);
}

void KeySelectionCombo::setCurrentKey(const QString &fingerprint)
{
    d->setCurrentKey(this, fingerprint);
}

void KeySelectionCombo::prependCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    // true places the item among the leading ones; the overloads without a tool tip pass an empty
    // one.
    d->addCustomItem(true, icon, text, data, QString());
}

void KeySelectionCombo::prependCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->addCustomItem(true, icon, text, data, toolTip);
}

void KeySelectionCombo::appendCustomItem(const QIcon &icon, const QString &text, const QVariant &data)
{
    d->addCustomItem(false, icon, text, data, QString());
}

void KeySelectionCombo::appendCustomItem(
    const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    d->addCustomItem(false, icon, text, data, toolTip);
}

void KeySelectionCombo::removeCustomItem(const QVariant &data)
{
    d->customProxy->removeItem(data);
}

void KeySelectionCombo::setDefaultKey(const QString &fingerprint, GpgME::Protocol protocol)
{
    // One default per protocol: a later call for the same protocol replaces the earlier one, and
    // UnknownProtocol holds the protocol-less default.
    d->defaultKeys.insert(protocol, fingerprint);
    d->updateWithDefaultKey(this);
}

void KeySelectionCombo::setDefaultKey(const QString &fingerprint)
{
    setDefaultKey(fingerprint, GpgME::UnknownProtocol);
}

QString KeySelectionCombo::defaultKey(GpgME::Protocol protocol) const
{
    // Empty when no default was set for exactly this protocol.
    return d->defaultKeys.value(protocol);
}

QString KeySelectionCombo::defaultKey() const
{
    return defaultKey(GpgME::UnknownProtocol);
}

void KeySelectionCombo::refreshKeys()
{
    d->refreshKeys(this);
}
