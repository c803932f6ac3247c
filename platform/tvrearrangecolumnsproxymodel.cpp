/*
 * A proxy model that shows a chosen list of source columns in a chosen order, with repeats
 * allowed, while rows and the tree pass through unchanged and children hang only under column 0. A
 * proxy index keeps the source index's internal id, with its column being a position in the shown
 * list, so mapToSource can rebuild the source index. Private filters the requested list against
 * the source's column count and forwards the source's signals. Paired begin and end signals are
 * matched through stacks, and both setSourceModel() and setSourceColumns() apply their changes
 * inside one model reset.
 */
#include <Vemo/platform/tvrearrangecolumnsproxymodel.h>

#include <Vemo/platform/tvwidgetslog_p.h>

#include <vector>

class TvRearrangeColumnsProxyModel::Private
{
public:
    explicit Private(TvRearrangeColumnsProxyModel *q) : q(q) { }

    TvRearrangeColumnsProxyModel *const q;
    // As the application gave it, and as applied to the source's current columns.
    QList<int> requested;
    // Proxy column i shows source column shown[i]. For example, requested {2, 0, 5} over a source
    // with 4 columns gives shown {2, 0}.
    QList<int> shown;
    // Kept so the connections can be dropped when the source is replaced or the proxy is
    // destroyed.
    std::vector<QMetaObject::Connection> connections;

    // What was done when the source announced a change, so that its end matches.
    enum class Forwarded { No, Same, Reset };
    // A stack with one entry per forwarded "about to" signal, popped by the matching end signal in
    // LIFO order. This lets nested begin/end pairs from the source end the same way they began.
    std::vector<Forwarded> pending;
    // Persistent proxy indexes captured before a layout change, together with the source index
    // each one maps to, so they can be moved afterwards.
    struct LayoutState
    {
        bool forwarded = false;
        QModelIndexList proxyIndexes;
        QList<QPersistentModelIndex> sourceIndexes;
    };
    std::vector<LayoutState> layouts;

    QAbstractItemModel *source() const { return q->sourceModel(); }

    // Rebuilds shown from requested against the source's top-level column count. It warns only
    // when the application sets the source or the columns, not when the source itself changes.
    // Without a source, shown stays empty.
    void apply(bool warn)
    {
        shown.clear();
        const QAbstractItemModel *model = source();
        if (!model) {
            return;
        }
        const int available = model->columnCount();
        for (int column : std::as_const(requested)) {
            if (column >= 0 && column < available) {
                shown.push_back(column);
            } else if (warn) {
                qCWarning(tvWidgetsLog) << "TvRearrangeColumnsProxyModel: ignoring the source column" << column
                                        << "- the source has" << available << "columns";
            }
        }
    }

    // Children exist only below the source's column 0 and only while a column is shown; other
    // source parents cannot be reached through the proxy.
    bool reachable(const QModelIndex &sourceParent) const
    {
        return !sourceParent.isValid() || (sourceParent.column() == 0 && !shown.isEmpty());
    }

    QModelIndex proxyParent(const QModelIndex &sourceParent) const
    {
        if (!sourceParent.isValid()) {
            return QModelIndex();
        }
        // The parent is always placed at proxy column 0 with the internal id of its source sibling
        // at shown.front(), so it equals what index(row, 0, ...) creates. This requires shown to
        // be non-empty, which reachable() guarantees.
        return q->createIndex(sourceParent.row(), 0, sourceParent.siblingAtColumn(shown.front()).internalId());
    }

    QModelIndex sourceParent(const QModelIndex &proxyParent) const
    {
        if (!proxyParent.isValid()) {
            return QModelIndex();
        }
        // Children hang under source column 0, whichever proxy column the parent maps to.
        return q->mapToSource(proxyParent).siblingAtColumn(0);
    }

    // The proxy columns showing a source column between first and last, as [min, max], or
    // nothing (min > max).
    std::pair<int, int> proxyRange(int first, int last) const
    {
        // Starting with min at the size and max at -1 makes "no match" come out as min > max. For
        // example, with shown {3, 1, 3}, the span 3..3 gives [0, 2], which also covers column 1.
        int min = int(shown.size());
        int max = -1;
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i] >= first && shown[i] <= last) {
                min = std::min(min, i);
                max = std::max(max, i);
            }
        }
        return {min, max};
    }

    void beginFullReset(bool recompute)
    {
        q->beginResetModel();
        if (recompute) {
            // A Reset entry makes the matching end recompute shown before endResetModel(), since
            // top-level column changes can change which requested columns exist.
            pending.push_back(Forwarded::Reset);
        }
    }

    // Rows inserted or removed below a parent the proxy shows are announced the same way.
    void beginRows(const QModelIndex &parent, int first, int last,
        void (TvRearrangeColumnsProxyModel::*begin)(const QModelIndex &, int, int))
    {
        // A No entry makes the matching end emit nothing. Row numbers are passed through unchanged
        // because proxy rows map one to one onto source rows.
        if (!reachable(parent)) {
            pending.push_back(Forwarded::No);
            return;
        }
        (q->*begin)(proxyParent(parent), first, last);
        pending.push_back(Forwarded::Same);
    }

    void endPending(void (TvRearrangeColumnsProxyModel::*end)())
    {
        // An end whose begin was never recorded, because the stack was cleared by a source change,
        // is ignored.
        if (pending.empty()) {
            return;
        }
        const Forwarded what = pending.back();
        pending.pop_back();
        if (what == Forwarded::Same) {
            (q->*end)();
        } else if (what == Forwarded::Reset) {
            // Recomputed before the reset ends so that views re-query with the new column list.
            apply(false);
            q->endResetModel();
        }
    }

    void connectSource(QAbstractItemModel *model);
};

void TvRearrangeColumnsProxyModel::Private::connectSource(QAbstractItemModel *model)
{
    auto add = [this](QMetaObject::Connection c) { connections.push_back(std::move(c)); };
    using M = QAbstractItemModel;

    add(connect(model, &M::modelAboutToBeReset, q, [this] { q->beginResetModel(); }));
    // The new source content may have a different column count, so the requested list is applied
    // anew.
    add(connect(model, &M::modelReset, q, [this] {
        apply(false);
        q->endResetModel();
    }));
    // No end signals will follow for begins that are still open, so every record is dropped along
    // with the connections.
    add(connect(model, &QObject::destroyed, q, [this] {
        // The base has let go of the source already.
        q->beginResetModel();
        connections.clear();
        pending.clear();
        layouts.clear();
        apply(false);
        q->endResetModel();
    }));

    add(connect(model, &M::rowsAboutToBeInserted, q, [this](const QModelIndex &parent, int first, int last) {
        beginRows(parent, first, last, &TvRearrangeColumnsProxyModel::beginInsertRows);
    }));
    add(connect(model, &M::rowsInserted, q, [this] { endPending(&TvRearrangeColumnsProxyModel::endInsertRows); }));
    add(connect(model, &M::rowsAboutToBeRemoved, q, [this](const QModelIndex &parent, int first, int last) {
        beginRows(parent, first, last, &TvRearrangeColumnsProxyModel::beginRemoveRows);
    }));
    add(connect(model, &M::rowsRemoved, q, [this] { endPending(&TvRearrangeColumnsProxyModel::endRemoveRows); }));
    // Both sides unreachable gives No. Both reachable, with the move accepted by beginMoveRows(),
    // gives Same. When only one side is reachable, or when beginMoveRows() refuses the move, a
    // full reset is used instead.
    add(connect(model, &M::rowsAboutToBeMoved, q,
        [this](const QModelIndex &from, int first, int last, const QModelIndex &to, int row) {
            const bool fromReachable = reachable(from);
            const bool toReachable = reachable(to);
            if (!fromReachable && !toReachable) {
                pending.push_back(Forwarded::No);
            } else if (fromReachable && toReachable
                && q->beginMoveRows(proxyParent(from), first, last, proxyParent(to), row)) {
                pending.push_back(Forwarded::Same);
            } else {
                // Rows that move into or out of the part the proxy can show.
                beginFullReset(true);
            }
        }));
    add(connect(model, &M::rowsMoved, q, [this] { endPending(&TvRearrangeColumnsProxyModel::endMoveRows); }));

    // Column changes of the top level shift what the list refers to: apply it anew.
    const auto columnsAboutToChange = [this](const QModelIndex &parent) {
        if (parent.isValid()) {
            pending.push_back(Forwarded::No);
        } else {
            beginFullReset(true);
        }
    };
    // Column handlers push only No or Reset, never Same, so endResetModel() is the only end they
    // need.
    const auto columnsChanged = [this] { endPending(&TvRearrangeColumnsProxyModel::endResetModel); };
    add(connect(model, &M::columnsAboutToBeInserted, q, columnsAboutToChange));
    add(connect(model, &M::columnsInserted, q, columnsChanged));
    add(connect(model, &M::columnsAboutToBeRemoved, q, columnsAboutToChange));
    add(connect(model, &M::columnsRemoved, q, columnsChanged));
    add(connect(
        model, &M::columnsAboutToBeMoved, q, [this](const QModelIndex &from, int, int, const QModelIndex &to, int) {
            // A move within nested parents is ignored. A move touching the top level on either
            // side resets the proxy.
            if (from.isValid() && to.isValid()) {
                pending.push_back(Forwarded::No);
            } else {
                beginFullReset(true);
            }
        }));
    add(connect(model, &M::columnsMoved, q, columnsChanged));

    add(connect(model, &M::dataChanged, q,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
            if (!topLeft.isValid() || !bottomRight.isValid() || !reachable(topLeft.parent())) {
                return;
            }
            // For example, with shown {4, 1, 2}, a source change over columns 1..2 becomes proxy
            // columns 1..2 in the same rows.
            const auto [min, max] = proxyRange(topLeft.column(), bottomRight.column());
            if (min > max) {
                return;
            }
            const QModelIndex parent = proxyParent(topLeft.parent());
            Q_EMIT q->dataChanged(
                q->index(topLeft.row(), min, parent), q->index(bottomRight.row(), max, parent), roles);
        }));
    add(connect(model, &M::headerDataChanged, q, [this](Qt::Orientation orientation, int first, int last) {
        // Rows are not rearranged, so vertical sections pass through as they are.
        if (orientation == Qt::Vertical) {
            Q_EMIT q->headerDataChanged(orientation, first, last);
            return;
        }
        const auto [min, max] = proxyRange(first, last);
        if (min <= max) {
            Q_EMIT q->headerDataChanged(orientation, min, max);
        }
    }));

    // Unreachable parents are dropped. *any is true when the list is empty (a change over the
    // whole model) or when at least one parent is reachable, so a change confined to unreachable
    // parents is not forwarded.
    const auto mapParents = [this](const QList<QPersistentModelIndex> &parents, bool *any) {
        QList<QPersistentModelIndex> mapped;
        *any = parents.isEmpty();
        for (const QPersistentModelIndex &parent : parents) {
            if (reachable(parent)) {
                mapped.push_back(proxyParent(parent));
                *any = true;
            }
        }
        return mapped;
    };
    add(connect(model, &M::layoutAboutToBeChanged, q,
        [this, mapParents](const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint) {
            LayoutState state;
            const QList<QPersistentModelIndex> mapped = mapParents(parents, &state.forwarded);
            if (state.forwarded) {
                Q_EMIT q->layoutAboutToBeChanged(mapped, hint);
                // Captured before the source rearranges, so each proxy index can be paired with
                // its source index while both still refer to the same item.
                state.proxyIndexes = q->persistentIndexList();
                for (const QModelIndex &index : std::as_const(state.proxyIndexes)) {
                    state.sourceIndexes.push_back(QPersistentModelIndex(q->mapToSource(index)));
                }
            }
            layouts.push_back(std::move(state));
        }));
    add(connect(model, &M::layoutChanged, q,
        [this, mapParents](const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint) {
            // A layoutChanged without a recorded begin, for instance after the source was
            // replaced, is ignored.
            if (layouts.empty()) {
                return;
            }
            LayoutState state = std::move(layouts.back());
            layouts.pop_back();
            if (!state.forwarded) {
                return;
            }
            // Each old persistent index moves to the source item's new row and internal id. If
            // that item is gone, the index becomes invalid.
            for (qsizetype i = 0; i < state.proxyIndexes.size(); ++i) {
                const QModelIndex &old = state.proxyIndexes[i];
                const QPersistentModelIndex &now = state.sourceIndexes[i];
                // The same proxy column, even where a source column is shown twice.
                q->changePersistentIndex(
                    old, now.isValid() ? q->createIndex(now.row(), old.column(), now.internalId()) : QModelIndex());
            }
            bool any = false;
            // The parents are mapped again after the change. The flag is not needed here because
            // forwarding was already decided at the begin signal.
            Q_EMIT q->layoutChanged(mapParents(parents, &any), hint);
        }));
}

// Starts with an empty requested list, so no columns are shown until setSourceColumns() is called.
TvRearrangeColumnsProxyModel::TvRearrangeColumnsProxyModel(QObject *parent)
    : QAbstractProxyModel(parent), d(std::make_unique<Private>(this))
{ }

TvRearrangeColumnsProxyModel::~TvRearrangeColumnsProxyModel()
{
    // Disconnected here because the lambdas use d, which is destroyed before the QObject base
    // would drop the connections by itself.
    for (const QMetaObject::Connection &c : d->connections) {
        disconnect(c);
    }
}

void TvRearrangeColumnsProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Everything happens inside one reset, and the stacks are cleared because ends for the old
    // source's open begins will never arrive.
    beginResetModel();
    for (const QMetaObject::Connection &c : d->connections) {
        disconnect(c);
    }
    d->connections.clear();
    d->pending.clear();
    d->layouts.clear();
    QAbstractProxyModel::setSourceModel(model);
    if (model) {
        d->connectSource(model);
    }
    d->apply(true);
    endResetModel();
}

void TvRearrangeColumnsProxyModel::setSourceColumns(const QList<int> &columns)
{
    beginResetModel();
    // The list is kept as given, so columns the source lacks now are shown later if a source with
    // enough columns appears.
    d->requested = columns;
    d->apply(true);
    endResetModel();
}

int TvRearrangeColumnsProxyModel::sourceColumnForProxyColumn(int proxyColumn) const
{
    // Returns -1 for any column outside the shown list.
    return proxyColumn >= 0 && proxyColumn < d->shown.size() ? d->shown[proxyColumn] : -1;
}

int TvRearrangeColumnsProxyModel::proxyColumnForSourceColumn(int sourceColumn) const
{
    // Returns the first occurrence. For example, with shown {1, 0, 1}, source column 1 maps to
    // proxy column 0, so mapFromSource never reaches the second copy.
    return int(d->shown.indexOf(sourceColumn));
}

QModelIndex TvRearrangeColumnsProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) {
        return QModelIndex();
    }
    const int column = proxyColumnForSourceColumn(sourceIndex.column());
    if (column < 0) {
        return QModelIndex();
    }
    return createIndex(sourceIndex.row(), column, sourceIndex.internalId());
}

QModelIndex TvRearrangeColumnsProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this) {
        return QModelIndex();
    }
    const int column = sourceColumnForProxyColumn(proxyIndex.column());
    if (column < 0) {
        return QModelIndex();
    }
    // Built from the internal pointer stored by index(), which came from a real source index in
    // the same row.
    return createSourceIndex(proxyIndex.row(), column, proxyIndex.internalPointer());
}

QModelIndex TvRearrangeColumnsProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    const QAbstractItemModel *model = sourceModel();
    // Only proxy column 0 has children, mirroring source column 0.
    if (!model || row < 0 || column < 0 || column >= d->shown.size() || (parent.isValid() && parent.column() != 0)) {
        return QModelIndex();
    }
    const QModelIndex sourceParent = d->sourceParent(parent);
    if (parent.isValid() && !sourceParent.isValid()) {
        return QModelIndex();
    }
    // Asking the source both checks the row and provides the internal id that mapToSource needs
    // later.
    const QModelIndex sourceIndex = model->index(row, d->shown[column], sourceParent);
    if (!sourceIndex.isValid()) {
        return QModelIndex();
    }
    return createIndex(row, column, sourceIndex.internalId());
}

QModelIndex TvRearrangeColumnsProxyModel::parent(const QModelIndex &child) const
{
    const QModelIndex sourceIndex = mapToSource(child);
    if (!sourceIndex.isValid()) {
        return QModelIndex();
    }
    const QModelIndex sourceParent = sourceIndex.parent();
    if (!sourceParent.isValid() || d->shown.isEmpty()) {
        return QModelIndex();
    }
    // The source parent is placed at proxy column 0, matching proxyParent().
    return d->proxyParent(sourceParent.siblingAtColumn(0));
}

QModelIndex TvRearrangeColumnsProxyModel::sibling(int row, int column, const QModelIndex &idx) const
{
    if (!idx.isValid()) {
        return QModelIndex();
    }
    if (row == idx.row() && column == idx.column()) {
        return idx;
    }
    // Not the base's: it would take the column as a source column.
    return index(row, column, parent(idx));
}

int TvRearrangeColumnsProxyModel::rowCount(const QModelIndex &parent) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model || (parent.isValid() && parent.column() != 0)) {
        return 0;
    }
    const QModelIndex sourceParent = d->sourceParent(parent);
    if (parent.isValid() && !sourceParent.isValid()) {
        return 0;
    }
    // Rows map one to one, so the source's count is used as is.
    return model->rowCount(sourceParent);
}

int TvRearrangeColumnsProxyModel::columnCount(const QModelIndex &parent) const
{
    if (!sourceModel() || (parent.isValid() && parent.column() != 0)) {
        return 0;
    }
    // Every column-0 parent has the same columns, whatever the source's nested column count is.
    return int(d->shown.size());
}

bool TvRearrangeColumnsProxyModel::hasChildren(const QModelIndex &parent) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model || (parent.isValid() && parent.column() != 0)) {
        return false;
    }
    const QModelIndex sourceParent = d->sourceParent(parent);
    if (parent.isValid() && !sourceParent.isValid()) {
        return false;
    }
    return model->hasChildren(sourceParent);
}

QVariant TvRearrangeColumnsProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model) {
        return QVariant();
    }
    if (orientation == Qt::Vertical) {
        return model->headerData(section, orientation, role);
    }
    const int column = sourceColumnForProxyColumn(section);
    return column < 0 ? QVariant() : model->headerData(column, orientation, role);
}

QModelIndex TvRearrangeColumnsProxyModel::buddy(const QModelIndex &index) const
{
    const QModelIndex sourceIndex = mapToSource(index);
    if (!sourceIndex.isValid()) {
        return index;
    }
    // The source buddy is used only if its column is shown. Otherwise, or when the index has no
    // separate buddy, the index itself is returned.
    const QModelIndex sourceBuddy = sourceModel()->buddy(sourceIndex);
    if (sourceBuddy == sourceIndex) {
        return index;
    }
    const QModelIndex proxyBuddy = mapFromSource(sourceBuddy);
    return proxyBuddy.isValid() ? proxyBuddy : index;
}

bool TvRearrangeColumnsProxyModel::canFetchMore(const QModelIndex &parent) const
{
    const QAbstractItemModel *model = sourceModel();
    if (!model || (parent.isValid() && parent.column() != 0)) {
        return false;
    }
    // A parent that cannot be mapped gives an invalid source index, which asks about the source's
    // top level.
    return model->canFetchMore(d->sourceParent(parent));
}

void TvRearrangeColumnsProxyModel::fetchMore(const QModelIndex &parent)
{
    QAbstractItemModel *model = sourceModel();
    if (!model || (parent.isValid() && parent.column() != 0)) {
        return;
    }
    model->fetchMore(d->sourceParent(parent));
}

void TvRearrangeColumnsProxyModel::sort(int column, Qt::SortOrder order)
{
    QAbstractItemModel *model = sourceModel();
    if (!model) {
        return;
    }
    if (column < 0) {
        // Negative columns are passed on as they are, without mapping.
        model->sort(column, order);
        return;
    }
    const int sourceColumn = sourceColumnForProxyColumn(column);
    // A proxy column that is not shown leaves the source unsorted.
    if (sourceColumn >= 0) {
        model->sort(sourceColumn, order);
    }
}
