#include <Vemo/models/useridproxymodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keyrowrecord_p.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QColor>
#include <QDateTime>
#include <QMetaMethod>
#include <QPointer>

#include <gpgme++/key.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <variant>

using namespace Vemo;

namespace {

using Column = AbstractKeyListModel::Column;
using Entry = std::variant<GpgME::UserID, KeyGroup>;

// The user IDs that stand for a certificate: one per distinct address, else its subject.
std::vector<GpgME::UserID> certificateUserIDs(const GpgME::Key &key)
{
    std::vector<GpgME::UserID> kept;
    for (const GpgME::UserID &userID : key.userIDs()) {
        const char *email = userID.email();
        if (!email || !*email) {
            continue;
        }
        const bool seen = std::any_of(kept.cbegin(), kept.cend(),
            [email](const GpgME::UserID &other) { return std::strcmp(other.email(), email) == 0; });
        if (!seen) {
            kept.push_back(userID);
        }
    }
    if (kept.empty()) {
        kept.push_back(key.userID(0));
    }
    return kept;
}

QDate dateOf(time_t time)
{
    if (time == 0) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(qint64(static_cast<quint32>(time))).date();
}

bool isTextRole(int role)
{
    return role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole || role == ClipboardRole;
}

QVariant colorOrNothing(const QColor &color)
{
    return color.isValid() ? QVariant(color) : QVariant();
}

// What a user-ID row shows of its own, worked out on its first request and dropped with the row
// (a change of the key replaces its rows). The texts have the inputs of the key rows' texts of
// the same kinds (KeyRowRecord::inputsOf): they are worked out again when the settings change;
// the colours when the key filters change.
struct UserIDRowTexts
{
    QString name;
    QString email;
    QString origin;
    QString lastUpdate;
    QString status;
    QString summary;
    QDate lastUpdateDate;
    QColor foreground;
    QColor background;
    std::uint32_t settingsStamp = 0;
    std::uint32_t appearanceStamp = 0;
};

struct Item
{
    Entry entry;
    int sourceRow = 0;
    mutable std::unique_ptr<UserIDRowTexts> texts;
};

// An item as it can be found again after the source rearranged its rows: its key's record and
// user ID, or its group.
struct ItemIdentity
{
    const void *key = nullptr;
    const void *userID = nullptr;
    int groupSource = -1;
    QString groupID;

    friend bool operator<(const ItemIdentity &lhs, const ItemIdentity &rhs)
    {
        return std::tie(lhs.key, lhs.userID, lhs.groupSource, lhs.groupID)
            < std::tie(rhs.key, rhs.userID, rhs.groupSource, rhs.groupID);
    }
};

ItemIdentity identityOf(const Entry &entry)
{
    ItemIdentity identity;
    if (const auto *userID = std::get_if<GpgME::UserID>(&entry)) {
        identity.key = userID->parent().primaryFingerprint();
        identity.userID = userID->id();
    } else {
        const auto &group = std::get<KeyGroup>(entry);
        identity.groupSource = int(group.source());
        identity.groupID = group.id();
    }
    return identity;
}

} // namespace

class UserIDProxyModel::Private
{
public:
    explicit Private(UserIDProxyModel *qq) : q(qq) { }

    bool hasItem(int row) const { return row >= 0 && row < int(items.size()); }
    // The rows of one source row (its user IDs, or its group), appended to items.
    void appendItemsOf(int sourceRow, std::vector<Item> &items) const;
    std::vector<Item> itemsOf(int firstSourceRow, int lastSourceRow) const;
    void fill();
    void loadUserIDs();
    // The items of the source rows [first, last]: [begin, end) of the list.
    std::pair<int, int> rangeOf(int first, int last) const;
    void shiftSourceRows(int from, int by);

    // Each change of the source is answered by the same change of its rows here.
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void insertRows(int first, int last);
    void aboutToRemoveRows(int first, int last);
    void removeRows();
    void aboutToRearrange();
    void rearranged();
    void beginRebuild();
    void endRebuild();

    QVariant userIDData(const Item &item, const GpgME::UserID &userID, const QModelIndex &index, int role) const;
    const UserIDRowTexts &textsOf(const Item &item, const GpgME::UserID &userID) const;

    std::vector<Item> items;
    UserIDProxyModel *const q;
    // Between a source's "about to" signal and its "done" signal the list is inside a reset.
    bool rebuilding = false;
    // The source rows being removed and their items, from the "about to" signal to the "done".
    struct Removal
    {
        int first = 0;
        int last = -1;
        int begin = 0;
        int end = 0;
    };
    std::optional<Removal> removal;
    // The rows persistent indexes stand on while the source rearranges its rows.
    bool rearranging = false;
    QModelIndexList persistentBefore;
    std::vector<std::pair<ItemIdentity, int>> persistentItems;
};

void UserIDProxyModel::Private::appendItemsOf(int sourceRow, std::vector<Item> &items) const
{
    const QModelIndex index = q->sourceModel()->index(sourceRow, 0);
    const GpgME::Key key = index.data(KeyRole).value<GpgME::Key>();
    if (key.isNull()) {
        items.push_back(Item {index.data(GroupRole).value<KeyGroup>(), sourceRow, nullptr});
        return;
    }
    if (key.protocol() != GpgME::OpenPGP) {
        for (GpgME::UserID &userID : certificateUserIDs(key)) {
            items.push_back(Item {std::move(userID), sourceRow, nullptr});
        }
        return;
    }
    // By position: userIDs() would make a list for every key.
    for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
        items.push_back(Item {key.userID(i), sourceRow, nullptr});
    }
}

std::vector<Item> UserIDProxyModel::Private::itemsOf(int firstSourceRow, int lastSourceRow) const
{
    std::vector<Item> result;
    result.reserve(std::max(0, lastSourceRow - firstSourceRow + 1));
    for (int row = firstSourceRow; row <= lastSourceRow; ++row) {
        appendItemsOf(row, result);
    }
    return result;
}

void UserIDProxyModel::Private::fill()
{
    items.clear();
    const QAbstractItemModel *source = q->sourceModel();
    if (!source) {
        return;
    }
    items = itemsOf(0, source->rowCount() - 1);
}

void UserIDProxyModel::Private::loadUserIDs()
{
    q->beginResetModel();
    fill();
    q->endResetModel();
}

std::pair<int, int> UserIDProxyModel::Private::rangeOf(int first, int last) const
{
    const auto begin = std::lower_bound(
        items.begin(), items.end(), first, [](const Item &item, int row) { return item.sourceRow < row; });
    const auto end
        = std::upper_bound(begin, items.end(), last, [](int row, const Item &item) { return row < item.sourceRow; });
    return {int(begin - items.begin()), int(end - items.begin())};
}

void UserIDProxyModel::Private::shiftSourceRows(int from, int by)
{
    for (Item &item : items) {
        if (item.sourceRow >= from) {
            item.sourceRow += by;
        }
    }
}

void UserIDProxyModel::Private::sourceDataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (rebuilding || topLeft.parent().isValid() || !topLeft.isValid() || !bottomRight.isValid()) {
        return;
    }
    const int first = topLeft.row();
    const int last = bottomRight.row();
    std::vector<Item> fresh = itemsOf(first, last);
    // A sorting proxy above places each inserted row among the rows it has, and re-places each
    // announced row among the others, by their values at that moment: no row may then show a value
    // it was not told of. So a key whose number of rows changed first takes its rows away (nothing
    // is placed), then every key that keeps its number of rows is replaced in place under one
    // announcement, and only then are the new rows of the first kind inserted.
    struct Fresh
    {
        int sourceRow;
        std::vector<Item>::iterator from;
        std::vector<Item>::iterator to;
    };
    std::vector<Fresh> inPlace;
    std::vector<Fresh> replaced;
    auto from = fresh.begin();
    for (int row = first; row <= last; ++row) {
        const auto to = std::find_if(from, fresh.end(), [row](const Item &item) { return item.sourceRow != row; });
        const auto [begin, end] = rangeOf(row, row);
        (end - begin == int(to - from) ? inPlace : replaced).push_back(Fresh {row, from, to});
        from = to;
    }
    // A reaction to a change may delete this model.
    const QPointer<UserIDProxyModel> model = q;
    for (const Fresh &change : replaced) {
        if (const auto [begin, end] = rangeOf(change.sourceRow, change.sourceRow); end > begin) {
            q->beginRemoveRows({}, begin, end - 1);
            items.erase(items.begin() + begin, items.begin() + end);
            q->endRemoveRows();
            if (!model) {
                return;
            }
        }
    }
    if (!inPlace.empty()) {
        for (const Fresh &change : inPlace) {
            std::move(change.from, change.to, items.begin() + rangeOf(change.sourceRow, change.sourceRow).first);
        }
        if (const auto [begin, end] = rangeOf(inPlace.front().sourceRow, inPlace.back().sourceRow); end > begin) {
            Q_EMIT q->dataChanged(q->index(begin, 0), q->index(end - 1, q->columnCount() - 1), roles);
            if (!model) {
                return;
            }
        }
    }
    for (const Fresh &change : replaced) {
        if (change.from == change.to) {
            continue;
        }
        const int begin = rangeOf(change.sourceRow, change.sourceRow).first;
        q->beginInsertRows({}, begin, begin + int(change.to - change.from) - 1);
        items.insert(items.begin() + begin, std::make_move_iterator(change.from), std::make_move_iterator(change.to));
        q->endInsertRows();
        if (!model) {
            return;
        }
    }
}

void UserIDProxyModel::Private::insertRows(int first, int last)
{
    std::vector<Item> fresh = itemsOf(first, last);
    const int begin = rangeOf(first, first).first;
    // The rows below take their new source rows before anyone looks at them again.
    shiftSourceRows(first, last - first + 1);
    if (fresh.empty()) {
        return;
    }
    q->beginInsertRows({}, begin, begin + int(fresh.size()) - 1);
    items.insert(items.begin() + begin, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    q->endInsertRows();
}

void UserIDProxyModel::Private::aboutToRemoveRows(int first, int last)
{
    const auto [begin, end] = rangeOf(first, last);
    removal = Removal {first, last, begin, end};
    if (end > begin) {
        q->beginRemoveRows({}, begin, end - 1);
    }
}

void UserIDProxyModel::Private::removeRows()
{
    if (!removal) {
        return;
    }
    const Removal r = *removal;
    removal.reset();
    items.erase(items.begin() + r.begin, items.begin() + r.end);
    shiftSourceRows(r.last + 1, -(r.last - r.first + 1));
    if (r.end > r.begin) {
        q->endRemoveRows();
    }
}

// The source moves rows about (sorts, moves rows within its top level): the rows here follow as
// a layout change, persistent indexes staying with their user IDs and groups.
void UserIDProxyModel::Private::aboutToRearrange()
{
    if (rebuilding || rearranging) {
        return;
    }
    rearranging = true;
    Q_EMIT q->layoutAboutToBeChanged();
    persistentBefore = q->persistentIndexList();
    persistentItems.clear();
    persistentItems.reserve(persistentBefore.size());
    for (const QModelIndex &index : std::as_const(persistentBefore)) {
        persistentItems.emplace_back(
            hasItem(index.row()) ? identityOf(items[index.row()].entry) : ItemIdentity(), index.column());
    }
}

void UserIDProxyModel::Private::rearranged()
{
    if (!rearranging) {
        return;
    }
    rearranging = false;
    fill();
    std::map<ItemIdentity, int> rowOf;
    for (int row = int(items.size()) - 1; row >= 0; --row) {
        rowOf[identityOf(items[row].entry)] = row;
    }
    QModelIndexList after;
    after.reserve(persistentBefore.size());
    for (const auto &[identity, column] : persistentItems) {
        const auto it = rowOf.find(identity);
        after.push_back(it == rowOf.end() ? QModelIndex() : q->index(it->second, column));
    }
    q->changePersistentIndexList(persistentBefore, after);
    persistentBefore.clear();
    persistentItems.clear();
    Q_EMIT q->layoutChanged();
}

// The list is emptied at once, so that nothing reads rows that the source is taking away.
void UserIDProxyModel::Private::beginRebuild()
{
    if (rebuilding) {
        return;
    }
    rebuilding = true;
    q->beginResetModel();
    items.clear();
}

void UserIDProxyModel::Private::endRebuild()
{
    if (!rebuilding) {
        loadUserIDs();
        return;
    }
    fill();
    rebuilding = false;
    q->endResetModel();
}

const UserIDRowTexts &UserIDProxyModel::Private::textsOf(const Item &item, const GpgME::UserID &userID) const
{
    const std::uint32_t settings = KeyRowStamps::settings().any;
    if (!item.texts || item.texts->settingsStamp != settings) {
        auto texts = std::make_unique<UserIDRowTexts>();
        texts->settingsStamp = settings;
        const GpgME::Key key = userID.parent();
        texts->name = key.protocol() == GpgME::OpenPGP ? Formatting::prettyName(userID) : Formatting::prettyName(key);
        texts->email = Formatting::prettyEMail(userID);
        texts->origin = Formatting::origin(userID.origin());
        texts->lastUpdate = Formatting::dateString(userID.lastUpdate());
        texts->lastUpdateDate = dateOf(userID.lastUpdate());
        texts->status = Formatting::complianceStringShort(userID);
        texts->summary = Formatting::summaryLine(userID);
        item.texts = std::move(texts);
    }
    UserIDRowTexts &texts = *item.texts;
    // The filters' colours are worked out again after the filters changed.
    if (const std::uint32_t stamp = KeyRowStamps::appearance(); texts.appearanceStamp != stamp) {
        texts.foreground = KeyFilterManager::instance()->fgColor(userID);
        texts.background = KeyFilterManager::instance()->bgColor(userID);
        texts.appearanceStamp = stamp;
    }
    return texts;
}

QVariant UserIDProxyModel::Private::userIDData(
    const Item &item, const GpgME::UserID &userID, const QModelIndex &index, int role) const
{
    const QModelIndex sourceIndex = q->mapToSource(index);
    if (isTextRole(role)) {
        switch (index.column()) {
        case Column::NameColumn:
            return textsOf(item, userID).name;
        case Column::EMailColumn:
            return textsOf(item, userID).email;
        case Column::OriginColumn:
            return textsOf(item, userID).origin;
        case Column::LastUpdateColumn:
            // A date, as in the key rows, so that the column sorts by time.
            if (role == Qt::EditRole) {
                return textsOf(item, userID).lastUpdateDate;
            }
            return role == Qt::AccessibleTextRole ? Formatting::accessibleDate(userID.lastUpdate())
                                                  : textsOf(item, userID).lastUpdate;
        case Column::StatusColumn:
            return textsOf(item, userID).status;
        case Column::SummaryColumn:
            return textsOf(item, userID).summary;
        default:
            return sourceIndex.data(role);
        }
    }
    switch (role) {
    case Qt::BackgroundRole:
        if (SystemInfo::isHighContrastModeActive()) {
            return sourceIndex.data(role);
        }
        return colorOrNothing(textsOf(item, userID).background);
    case Qt::ForegroundRole:
        if (SystemInfo::isHighContrastModeActive()) {
            return sourceIndex.data(role);
        }
        return colorOrNothing(textsOf(item, userID).foreground);
    case UserIDRole:
        return QVariant::fromValue(userID);
    default:
        return sourceIndex.data(role);
    }
}

UserIDProxyModel::UserIDProxyModel(QObject *parent) : AbstractKeyListSortFilterProxyModel(parent), d(new Private(this))
{ }

UserIDProxyModel::~UserIDProxyModel() = default;

void UserIDProxyModel::setSourceModel(QAbstractItemModel *source)
{
    if (source == sourceModel()) {
        return;
    }
    if (QAbstractItemModel *old = sourceModel()) {
        disconnect(old, nullptr, this, nullptr);
    }
    if (!d->items.empty()) {
        // The base class's reset below would otherwise show rows of the old source over the new.
        beginResetModel();
        d->items.clear();
        endResetModel();
    }
    d->removal.reset();
    d->rearranging = false;
    AbstractKeyListSortFilterProxyModel::setSourceModel(source);
    if (!source) {
        return;
    }

    // The base class follows the source with row bookkeeping of its own, for rows that this list
    // does not have; it is cut off (only its watch on the source's destruction stays) and every
    // change of the source is answered here by the same change of this list's rows.
    const auto structuralSignals = {
        QMetaMethod::fromSignal(&QAbstractItemModel::dataChanged),
        QMetaMethod::fromSignal(&QAbstractItemModel::headerDataChanged),
        QMetaMethod::fromSignal(&QAbstractItemModel::layoutAboutToBeChanged),
        QMetaMethod::fromSignal(&QAbstractItemModel::layoutChanged),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsAboutToBeInserted),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsInserted),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsAboutToBeRemoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsRemoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsAboutToBeMoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::rowsMoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsAboutToBeInserted),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsInserted),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsAboutToBeRemoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsRemoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsAboutToBeMoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::columnsMoved),
        QMetaMethod::fromSignal(&QAbstractItemModel::modelAboutToBeReset),
        QMetaMethod::fromSignal(&QAbstractItemModel::modelReset),
    };
    for (const QMetaMethod &signal : structuralSignals) {
        disconnect(source, signal, this, QMetaMethod());
    }

    const auto begin = [this]() { d->beginRebuild(); };
    const auto end = [this]() { d->endRebuild(); };
    // Only the source's top-level rows have rows here.
    const auto topLevel = [this](const QModelIndex &parent) { return !parent.isValid() && !d->rebuilding; };
    connect(source, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            d->sourceDataChanged(topLeft, bottomRight, roles);
        });
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { d->aboutToRearrange(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { d->rearranged(); });
    connect(source, &QAbstractItemModel::rowsInserted, this,
        [this, topLevel](const QModelIndex &parent, int first, int last) {
            if (topLevel(parent)) {
                d->insertRows(first, last);
            }
        });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
        [this, topLevel](const QModelIndex &parent, int first, int last) {
            if (topLevel(parent)) {
                d->aboutToRemoveRows(first, last);
            }
        });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this, topLevel](const QModelIndex &parent) {
        if (topLevel(parent)) {
            d->removeRows();
        }
    });
    // A move within the top level rearranges the rows here; one into or out of it takes rows
    // away or brings new ones.
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
        [this, topLevel](const QModelIndex &from, int first, int last, const QModelIndex &to) {
            if (topLevel(from) && topLevel(to)) {
                d->aboutToRearrange();
            } else if (topLevel(from)) {
                d->aboutToRemoveRows(first, last);
            }
        });
    connect(source, &QAbstractItemModel::rowsMoved, this,
        [this, topLevel](const QModelIndex &from, int first, int last, const QModelIndex &to, int row) {
            if (topLevel(from) && topLevel(to)) {
                d->rearranged();
            } else if (topLevel(from)) {
                d->removeRows();
            } else if (topLevel(to)) {
                d->insertRows(row, row + last - first);
            }
        });
    connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
    connect(source, &QAbstractItemModel::columnsInserted, this, end);
    connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
    connect(source, &QAbstractItemModel::columnsRemoved, this, end);
    connect(source, &QAbstractItemModel::columnsAboutToBeMoved, this, begin);
    connect(source, &QAbstractItemModel::columnsMoved, this, end);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
    connect(source, &QAbstractItemModel::modelReset, this, end);
    connect(source, &QObject::destroyed, this, [this]() {
        if (!d->rebuilding) {
            beginResetModel();
        }
        d->items.clear();
        d->removal.reset();
        d->rearranging = false;
        d->rebuilding = false;
        endResetModel();
    });
    d->loadUserIDs();
}

QModelIndex UserIDProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex UserIDProxyModel::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex UserIDProxyModel::sibling(int row, int column, const QModelIndex &index) const
{
    return this->index(row, column, parent(index));
}

int UserIDProxyModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->items.size());
}

int UserIDProxyModel::columnCount(const QModelIndex &parent) const
{
    // A flat list: nothing lives under a row.
    if (!sourceModel() || parent.isValid()) {
        return 0;
    }
    return sourceModel()->columnCount();
}

bool UserIDProxyModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant UserIDProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && sourceModel()) {
        return sourceModel()->headerData(section, orientation, role);
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

QVariant UserIDProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || !d->hasItem(index.row()) || !sourceModel()) {
        return {};
    }
    const Item &item = d->items[index.row()];
    if (const auto *userID = std::get_if<GpgME::UserID>(&item.entry)) {
        return d->userIDData(item, *userID, index, role);
    }
    return sourceModel()->data(mapToSource(index), role);
}

QModelIndex UserIDProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || !d->hasItem(proxyIndex.row())) {
        return {};
    }
    return sourceModel()->index(d->items[proxyIndex.row()].sourceRow, proxyIndex.column());
}

QModelIndex UserIDProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) {
        return {};
    }
    const GpgME::Key key = sourceIndex.data(KeyRole).value<GpgME::Key>();
    if (!key.isNull()) {
        // A key list model shows each key in one row only: its first row here is that row's.
        if (sourceIndex.model() == sourceModel() && !sourceIndex.parent().isValid()
            && qobject_cast<const AbstractKeyListModel *>(sourceModel())) {
            const int first = d->rangeOf(sourceIndex.row(), sourceIndex.row()).first;
            const auto *userID = d->hasItem(first) && d->items[first].sourceRow == sourceIndex.row()
                ? std::get_if<GpgME::UserID>(&d->items[first].entry)
                : nullptr;
            if (userID && qstrcmp(userID->parent().primaryFingerprint(), key.primaryFingerprint()) == 0) {
                return index(first, sourceIndex.column());
            }
        }
        for (size_t row = 0; row < d->items.size(); ++row) {
            const auto *userID = std::get_if<GpgME::UserID>(&d->items[row].entry);
            if (userID && qstrcmp(userID->parent().primaryFingerprint(), key.primaryFingerprint()) == 0) {
                return index(int(row), sourceIndex.column());
            }
        }
        return {};
    }
    const KeyGroup group = sourceIndex.data(GroupRole).value<KeyGroup>();
    for (size_t row = 0; row < d->items.size(); ++row) {
        const auto *other = std::get_if<KeyGroup>(&d->items[row].entry);
        if (other && other->id() == group.id()) {
            return index(int(row), sourceIndex.column());
        }
    }
    return {};
}

void UserIDProxyModel::sort(int, Qt::SortOrder) { }

UserIDProxyModel *UserIDProxyModel::clone() const
{
    auto *other = new UserIDProxyModel(QObject::parent());
    other->setSourceModel(sourceModel());
    return other;
}

QModelIndex UserIDProxyModel::index(const GpgME::Key &) const
{
    return {};
}

QModelIndex UserIDProxyModel::index(const KeyGroup &) const
{
    return {};
}
