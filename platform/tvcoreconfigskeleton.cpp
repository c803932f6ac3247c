/*
 * Binds program members to configuration entries. Each item holds a group, a key, a name and a
 * reference to a member, and reads or writes that member through a TvConfigGroup. The skeleton
 * owns its items and stamps each one with the current group when it is created. Each item reads
 * its value as soon as it is added, so setCurrentGroup must be called before the additions it
 * should govern. read, save and setDefaults walk the items in insertion order.
 */
#include <Vemo/platform/tvcoreconfigskeleton.h>

#include <algorithm>
#include <vector>

// The name starts as the key and is replaced by addItem. The immutable flag is cached by
// readImmutability and stays as it is until the next read.
class TvConfigSkeletonItem::Private
{
public:
    QString group;
    QString key;
    QString name;
    bool immutable = false;
};

TvConfigSkeletonItem::TvConfigSkeletonItem(const QString &group, const QString &key) : d(new Private)
{
    d->group = group;
    d->key = key;
    d->name = key;
}

TvConfigSkeletonItem::~TvConfigSkeletonItem() = default;

QString TvConfigSkeletonItem::group() const
{
    return d->group;
}

QString TvConfigSkeletonItem::key() const
{
    return d->key;
}

QString TvConfigSkeletonItem::name() const
{
    return d->name;
}

void TvConfigSkeletonItem::setName(const QString &name)
{
    d->name = name;
}

bool TvConfigSkeletonItem::isImmutable() const
{
    return d->immutable;
}

void TvConfigSkeletonItem::readImmutability(const TvConfigGroup &group)
{
    d->immutable = group.isEntryImmutable(d->key);
}

TvCoreConfigSkeleton::ItemInt::ItemInt(const QString &group, const QString &key, int &reference, int defaultValue)
    : TvConfigSkeletonGenericItem<int>(group, key, reference, defaultValue)
{ }

// Setting a bound does not clamp the current member; the bound applies at the next readConfig or
// setProperty. setValue bypasses it entirely.
void TvCoreConfigSkeleton::ItemInt::setMinValue(int minimum)
{
    mHasMin = true;
    mMin = minimum;
}

void TvCoreConfigSkeleton::ItemInt::setMaxValue(int maximum)
{
    mHasMax = true;
    mMax = maximum;
}

int TvCoreConfigSkeleton::ItemInt::clamped(int value) const
{
    if (mHasMin && value < mMin)
        return mMin;
    if (mHasMax && value > mMax)
        return mMax;
    return value;
}

void TvCoreConfigSkeleton::ItemInt::readConfig(TvConfig *config)
{
    TvConfigSkeletonGenericItem<int>::readConfig(config);
    // Reads first, then clamps. With bounds 0–10, a stored 15 becomes 10 in the member, but the
    // file keeps 15 until save.
    mReference = clamped(mReference);
}

void TvCoreConfigSkeleton::ItemInt::setProperty(const QVariant &value)
{
    // A variant that holds no integer converts to 0 before clamping.
    mReference = clamped(value.toInt());
}

class TvCoreConfigSkeleton::Private
{
public:
    TvSharedConfigPtr config;
    // The group of items added before any setCurrentGroup call.
    QString currentGroup = QStringLiteral("No Group");
    // Items die with the skeleton, so pointers handed out by findItem or items must not outlive
    // it.
    std::vector<std::unique_ptr<TvConfigSkeletonItem>> items;
};

TvCoreConfigSkeleton::TvCoreConfigSkeleton(const QString &configName, QObject *parent)
    : TvCoreConfigSkeleton(TvSharedConfig::openConfig(configName), parent)
{ }

TvCoreConfigSkeleton::TvCoreConfigSkeleton(TvSharedConfigPtr config, QObject *parent) : QObject(parent), d(new Private)
{
    // A null configuration falls back to the application's default configuration.
    d->config = config ? std::move(config) : TvSharedConfig::openConfig();
}

TvCoreConfigSkeleton::~TvCoreConfigSkeleton() = default;

void TvCoreConfigSkeleton::setCurrentGroup(const QString &group)
{
    d->currentGroup = group;
}

QString TvCoreConfigSkeleton::currentGroup() const
{
    return d->currentGroup;
}

void TvCoreConfigSkeleton::addItem(TvConfigSkeletonItem *item, const QString &name)
{
    if (!item)
        return;
    // The name is set before the read, so it is already final if the item uses it while reading.
    item->setName(name.isEmpty() ? item->key() : name);
    // Reading at once overwrites the bound member with the stored value or the item's default.
    item->readConfig(d->config.get());
    d->items.emplace_back(item);
}

TvCoreConfigSkeleton::ItemBool *TvCoreConfigSkeleton::addItemBool(
    const QString &name, bool &reference, bool defaultValue, const QString &key)
{
    // When no key is given, the name is the key. The same pattern holds for each addItem helper
    // below.
    auto *item = new ItemBool(d->currentGroup, key.isEmpty() ? name : key, reference, defaultValue);
    addItem(item, name);
    return item;
}

TvCoreConfigSkeleton::ItemInt *TvCoreConfigSkeleton::addItemInt(
    const QString &name, int &reference, int defaultValue, const QString &key)
{
    auto *item = new ItemInt(d->currentGroup, key.isEmpty() ? name : key, reference, defaultValue);
    addItem(item, name);
    return item;
}

TvCoreConfigSkeleton::ItemUInt *TvCoreConfigSkeleton::addItemUInt(
    const QString &name, unsigned int &reference, unsigned int defaultValue, const QString &key)
{
    auto *item = new ItemUInt(d->currentGroup, key.isEmpty() ? name : key, reference, defaultValue);
    addItem(item, name);
    return item;
}

TvCoreConfigSkeleton::ItemString *TvCoreConfigSkeleton::addItemString(
    const QString &name, QString &reference, const QString &defaultValue, const QString &key)
{
    auto *item = new ItemString(d->currentGroup, key.isEmpty() ? name : key, reference, defaultValue);
    addItem(item, name);
    return item;
}

TvCoreConfigSkeleton::ItemStringList *TvCoreConfigSkeleton::addItemStringList(
    const QString &name, QStringList &reference, const QStringList &defaultValue, const QString &key)
{
    auto *item = new ItemStringList(d->currentGroup, key.isEmpty() ? name : key, reference, defaultValue);
    addItem(item, name);
    return item;
}

TvConfigSkeletonItem *TvCoreConfigSkeleton::findItem(const QString &name) const
{
    // A linear search in insertion order: with duplicate names, the first item added wins.
    const auto it = std::find_if(d->items.cbegin(), d->items.cend(), [&](const auto &i) { return i->name() == name; });
    return it == d->items.cend() ? nullptr : it->get();
}

QList<TvConfigSkeletonItem *> TvCoreConfigSkeleton::items() const
{
    QList<TvConfigSkeletonItem *> result;
    for (const auto &item : d->items)
        result.append(item.get());
    return result;
}

bool TvCoreConfigSkeleton::isImmutable(const QString &name) const
{
    const TvConfigSkeletonItem *item = findItem(name);
    return item && item->isImmutable();
}

void TvCoreConfigSkeleton::read()
{
    for (const auto &item : d->items)
        item->readConfig(d->config.get());
}

bool TvCoreConfigSkeleton::save()
{
    for (const auto &item : d->items) {
        // Locked entries are neither written nor deleted, so system-wide values stay in force.
        if (!item->isImmutable())
            item->writeConfig(d->config.get());
    }
    // One sync after all writes. configChanged is emitted even when the sync fails, and the result
    // is returned afterwards.
    const bool ok = d->config->sync();
    Q_EMIT configChanged();
    return ok;
}

void TvCoreConfigSkeleton::setDefaults()
{
    // Only the members change; the file is untouched until save.
    for (const auto &item : d->items)
        item->setDefault();
}

TvConfig *TvCoreConfigSkeleton::config() const
{
    return d->config.get();
}

TvSharedConfigPtr TvCoreConfigSkeleton::sharedConfig() const
{
    return d->config;
}
