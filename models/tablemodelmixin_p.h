#pragma once

#include <QModelIndex>

namespace Vemo {

// The table part of a model: every row is top-level and no index carries an internal pointer.
template<typename Base>
class TableModelMixin : public Base
{
public:
    using Base::Base;
    using Base::index;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        return this->hasIndex(row, column, parent) ? this->createIndex(row, column) : QModelIndex();
    }

    QModelIndex parent(const QModelIndex &) const override { return {}; }

    QModelIndex sibling(int row, int column, const QModelIndex &) const override { return index(row, column); }

    bool hasChildren(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() && parent.model() != this) {
            return false;
        }
        return this->rowCount(parent) > 0 && this->columnCount(parent) > 0;
    }
};

} // namespace Vemo
