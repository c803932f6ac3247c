#pragma once

#include <QAbstractItemModel>
#include <QSignalSpy>

// Counts a model's resets and its row and data announcements.
struct ModelSignals
{
    explicit ModelSignals(QAbstractItemModel *model)
        : resets(model, &QAbstractItemModel::modelReset)
        , inserts(model, &QAbstractItemModel::rowsInserted)
        , removes(model, &QAbstractItemModel::rowsRemoved)
        , changes(model, &QAbstractItemModel::dataChanged)
    { }
    QSignalSpy resets, inserts, removes, changes;
};
