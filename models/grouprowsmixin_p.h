/*
 * Holds a key list model's groups in a vector and shows them as top-level rows after the key rows,
 * turning a row number into a group position by subtracting keyRowCount(). Each change to the
 * groups is wrapped in Qt's insert, remove or dataChanged signals unless a model reset is under
 * way. Groups are found by source and id, so a group that was replaced in place keeps its row.
 * clearGroups() empties the vector without any signal.
 */
#pragma once

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/keycache/keygroup.h>

#include <algorithm>
#include <vector>

namespace Vemo {

// The group rows of a key list model: top-level rows in the order the groups came, after the
// model's top-level key rows (keyRowCount() of them).
template<typename Base>
class GroupRowsMixin : public Base
{
public:
    using Base::Base;
    using Base::index;

protected:
    // The number of top-level key rows, which come before the groups.
    virtual int keyRowCount() const = 0;

    int groupRowCount() const { return int(m_groups.size()); }

    KeyGroup groupForIndex(const QModelIndex &index) const override
    {
        // A group's position is its row minus the key rows: with 3 key rows, row 4 holds group 1.
        const int position = index.row() - keyRowCount();
        if (index.parent().isValid() || position < 0 || size_t(position) >= m_groups.size()
            || index.column() >= AbstractKeyListModel::ColumnCount) {
            return {};
        }
        return m_groups[position];
    }

    QModelIndex indexForGroup(const KeyGroup &group, int column) const override
    {
        // Matches on identity (source and id), not on content, so an updated copy of the same
        // group still finds its row.
        const auto it = std::find_if(m_groups.begin(), m_groups.end(),
            [&group](const KeyGroup &held) { return held.source() == group.source() && held.id() == group.id(); });
        if (it == m_groups.end()) {
            return {};
        }
        return this->index(keyRowCount() + int(it - m_groups.begin()), column);
    }

    void replaceGroups(const std::vector<KeyGroup> &groups) override
    {
        // With no groups, beginInsertRows would get a last row before its first row, so nothing is
        // announced.
        const bool announce = !this->modelResetInProgress() && !groups.empty();
        const int first = keyRowCount();
        if (announce) {
            this->beginInsertRows({}, first, first + int(groups.size()) - 1);
        }
        m_groups = groups;
        if (announce) {
            this->endInsertRows();
        }
    }

    QModelIndex appendGroup(const KeyGroup &group) override
    {
        // The new group goes after the last group, so its row is the key row count plus the group
        // count so far.
        const int row = keyRowCount() + int(m_groups.size());
        const bool announce = !this->modelResetInProgress();
        if (announce) {
            this->beginInsertRows({}, row, row);
        }
        m_groups.push_back(group);
        if (announce) {
            this->endInsertRows();
        }
        return this->index(row, 0);
    }

    bool updateGroup(const QModelIndex &index, const KeyGroup &group) override
    {
        if (group.isNull() || !index.isValid() || index.parent().isValid()
            || index.column() >= AbstractKeyListModel::ColumnCount) {
            return false;
        }
        const int position = index.row() - keyRowCount();
        if (position < 0 || size_t(position) >= m_groups.size()) {
            return false;
        }
        m_groups[position] = group;
        // Signals are held back while a model reset is under way.
        if (!this->modelResetInProgress()) {
            Q_EMIT this->dataChanged(
                this->index(index.row(), 0), this->index(index.row(), AbstractKeyListModel::ColumnCount - 1));
        }
        return true;
    }

    bool eraseGroup(const KeyGroup &group) override
    {
        const QModelIndex found = indexForGroup(group, 0);
        // An invalid index has row -1, which also gives a negative position, so the check below
        // rejects a group that was not found either way.
        const int position = found.row() - keyRowCount();
        if (!found.isValid() || position < 0) {
            return false;
        }
        const bool announce = !this->modelResetInProgress();
        if (announce) {
            this->beginRemoveRows({}, found.row(), found.row());
        }
        m_groups.erase(m_groups.begin() + position);
        if (announce) {
            this->endRemoveRows();
        }
        return true;
    }

    void clearGroups() { m_groups.clear(); }

private:
    std::vector<KeyGroup> m_groups;
};

} // namespace Vemo
