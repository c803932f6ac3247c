#include <Vemo/filters/keyfiltermodel.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermanager_p.h>

#include <vector>

using namespace Vemo;

class KeyFilterModel::Private
{
public:
    explicit Private(KeyFilterModel *qq) : q(qq) { }

    int customCount() const { return static_cast<int>(customFilters.size()); }
    // Shows the manager's list and follows its protocol restriction.
    void follow(KeyFilterManager *manager);

    KeyFilterModel *const q;
    std::vector<std::shared_ptr<KeyFilter>> customFilters;
    // To the manager followed, which takes it along when it goes.
    QMetaObject::Connection protocolChanges;
};

void KeyFilterModel::Private::follow(KeyFilterManager *manager)
{
    QObject::disconnect(protocolChanges);
    protocolChanges = QObject::connect(
        manager, &KeyFilterManager::alwaysFilterByProtocolChanged, q, [this](GpgME::Protocol protocol) {
            q->beginResetModel();
            adjustFiltersToProtocol(customFilters, protocol);
            q->endResetModel();
        });
    // A new manager has no restriction yet: the custom filters stay as they are.
    q->setSourceModel(manager->model());
}

KeyFilterModel::KeyFilterModel(QObject *parent) : QSortFilterProxyModel(parent), d(std::make_unique<Private>(this))
{
    KeyFilterManager *manager = KeyFilterManager::instance();
    d->follow(manager);
    // The manager goes when the application quits; the one the next request makes lists the
    // filters again.
    connect(&KeyFilterManagerBirths::instance(), &KeyFilterManagerBirths::made, this,
        [this](KeyFilterManager *made) { d->follow(made); });
}

KeyFilterModel::~KeyFilterModel() = default;

void KeyFilterModel::prependCustomFilter(const std::shared_ptr<KeyFilter> &filter)
{
    beginResetModel();
    d->customFilters.insert(d->customFilters.begin(), filter);
    adjustFiltersToProtocol(d->customFilters, KeyFilterManager::instance()->protocol());
    endResetModel();
}

bool KeyFilterModel::isCustomFilter(int row) const
{
    return row >= 0 && row < d->customCount();
}

int KeyFilterModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children, custom or not.
    if (parent.isValid()) {
        return 0;
    }
    return d->customCount() + QSortFilterProxyModel::rowCount(parent);
}

int KeyFilterModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// The base proxy asks its source, which is gone with the manager; the custom rows are still there.
bool KeyFilterModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount(parent) > 0;
}

QModelIndex KeyFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return {};
    }
    if (isCustomFilter(row)) {
        return createIndex(row, column);
    }
    // The base proxy finds its mapping through the internal pointer, so the shifted index carries
    // the base proxy's own one.
    const QModelIndex baseIndex = QSortFilterProxyModel::index(row - d->customCount(), column, parent);
    return createIndex(row, column, baseIndex.internalPointer());
}

QModelIndex KeyFilterModel::parent(const QModelIndex &) const
{
    return {};
}

// The base proxy's sibling() reads the mapping from the internal pointer, which custom rows do
// not have.
QModelIndex KeyFilterModel::sibling(int row, int column, const QModelIndex &idx) const
{
    if (!idx.isValid() || idx.model() != this) {
        return {};
    }
    return index(row, column);
}

QModelIndex KeyFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || isCustomFilter(proxyIndex.row())) {
        return {};
    }
    const QModelIndex baseIndex
        = createIndex(proxyIndex.row() - d->customCount(), proxyIndex.column(), proxyIndex.internalPointer());
    return QSortFilterProxyModel::mapToSource(baseIndex);
}

QModelIndex KeyFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    const QModelIndex baseIndex = QSortFilterProxyModel::mapFromSource(sourceIndex);
    if (!baseIndex.isValid()) {
        return {};
    }
    return createIndex(baseIndex.row() + d->customCount(), baseIndex.column(), baseIndex.internalPointer());
}

Qt::ItemFlags KeyFilterModel::flags(const QModelIndex &index) const
{
    // The root is no item: views and the item-model contract expect no flags for it.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant KeyFilterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) {
        return {};
    }
    if (!isCustomFilter(index.row())) {
        return QSortFilterProxyModel::data(index, role);
    }
    const std::shared_ptr<KeyFilter> &filter = d->customFilters[index.row()];
    return filterData(filter, role);
}
