#include <Vemo/models/useridproxymodel.h>

#include <Vemo/engine/systeminfo.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QColor>
#include <QDateTime>
#include <QMetaMethod>

#include <gpgme++/key.h>

#include <algorithm>
#include <cstring>
#include <variant>

using namespace Vemo;

namespace {

using Column = AbstractKeyListModel::Column;
using Item = std::variant<GpgME::UserID, KeyGroup>;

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

} // namespace

class UserIDProxyModel::Private
{
public:
    explicit Private(UserIDProxyModel *qq) : q(qq) { }

    bool hasItem(int row) const { return row >= 0 && row < int(items.size()); }
    void fill();
    void loadUserIDs();
    void beginRebuild();
    void endRebuild();
    QVariant userIDData(const GpgME::UserID &userID, const QModelIndex &index, int role) const;

    std::vector<Item> items;
    UserIDProxyModel *const q;
    std::vector<int> sourceRows;
    // Between a source's "about to" signal and its "done" signal the list is inside a reset.
    bool rebuilding = false;
};

void UserIDProxyModel::Private::fill()
{
    items.clear();
    sourceRows.clear();
    const QAbstractItemModel *source = q->sourceModel();
    if (!source) {
        return;
    }
    for (int row = 0, rows = source->rowCount(); row < rows; ++row) {
        const QModelIndex index = source->index(row, 0);
        const GpgME::Key key = index.data(KeyRole).value<GpgME::Key>();
        if (key.isNull()) {
            items.emplace_back(index.data(GroupRole).value<KeyGroup>());
            sourceRows.push_back(row);
            continue;
        }
        const std::vector<GpgME::UserID> userIDs
            = key.protocol() == GpgME::OpenPGP ? key.userIDs() : certificateUserIDs(key);
        for (const GpgME::UserID &userID : userIDs) {
            items.emplace_back(userID);
            sourceRows.push_back(row);
        }
    }
}

void UserIDProxyModel::Private::loadUserIDs()
{
    q->beginResetModel();
    fill();
    q->endResetModel();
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
    sourceRows.clear();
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

QVariant UserIDProxyModel::Private::userIDData(const GpgME::UserID &userID, const QModelIndex &index, int role) const
{
    const GpgME::Key key = userID.parent();
    const QModelIndex sourceIndex = q->mapToSource(index);
    if (isTextRole(role)) {
        switch (index.column()) {
        case Column::NameColumn:
            return key.protocol() == GpgME::OpenPGP ? Formatting::prettyName(userID) : Formatting::prettyName(key);
        case Column::EMailColumn:
            return Formatting::prettyEMail(userID);
        case Column::OriginColumn:
            return Formatting::origin(userID.origin());
        case Column::LastUpdateColumn:
            // A date, as in the key rows, so that the column sorts by time.
            if (role == Qt::EditRole) {
                return dateOf(userID.lastUpdate());
            }
            return role == Qt::AccessibleTextRole ? Formatting::accessibleDate(userID.lastUpdate())
                                                  : Formatting::dateString(userID.lastUpdate());
        case Column::StatusColumn:
            return Formatting::complianceStringShort(userID);
        case Column::SummaryColumn:
            return Formatting::summaryLine(userID);
        default:
            return sourceIndex.data(role);
        }
    }
    switch (role) {
    case Qt::BackgroundRole:
        if (SystemInfo::isHighContrastModeActive()) {
            return sourceIndex.data(role);
        }
        return colorOrNothing(KeyFilterManager::instance()->bgColor(userID));
    case Qt::ForegroundRole:
        if (SystemInfo::isHighContrastModeActive()) {
            return sourceIndex.data(role);
        }
        return colorOrNothing(KeyFilterManager::instance()->fgColor(userID));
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
        d->sourceRows.clear();
        endResetModel();
    }
    AbstractKeyListSortFilterProxyModel::setSourceModel(source);
    if (!source) {
        return;
    }

    // The base class follows the source with row bookkeeping of its own, for rows that this list
    // does not have; it is cut off (only its watch on the source's destruction stays) and every
    // change of the source rebuilds the list instead.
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
    connect(source, &QAbstractItemModel::dataChanged, this, end);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
    connect(source, &QAbstractItemModel::layoutChanged, this, end);
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
    connect(source, &QAbstractItemModel::rowsInserted, this, end);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
    connect(source, &QAbstractItemModel::rowsRemoved, this, end);
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
    connect(source, &QAbstractItemModel::rowsMoved, this, end);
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
        d->sourceRows.clear();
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
    if (const auto *userID = std::get_if<GpgME::UserID>(&item)) {
        return d->userIDData(*userID, index, role);
    }
    return sourceModel()->data(mapToSource(index), role);
}

QModelIndex UserIDProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || !d->hasItem(proxyIndex.row())) {
        return {};
    }
    return sourceModel()->index(d->sourceRows[proxyIndex.row()], proxyIndex.column());
}

QModelIndex UserIDProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid()) {
        return {};
    }
    const GpgME::Key key = sourceIndex.data(KeyRole).value<GpgME::Key>();
    if (!key.isNull()) {
        for (size_t row = 0; row < d->items.size(); ++row) {
            const auto *userID = std::get_if<GpgME::UserID>(&d->items[row]);
            if (userID && qstrcmp(userID->parent().primaryFingerprint(), key.primaryFingerprint()) == 0) {
                return index(int(row), sourceIndex.column());
            }
        }
        return {};
    }
    const KeyGroup group = sourceIndex.data(GroupRole).value<KeyGroup>();
    for (size_t row = 0; row < d->items.size(); ++row) {
        const auto *other = std::get_if<KeyGroup>(&d->items[row]);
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
