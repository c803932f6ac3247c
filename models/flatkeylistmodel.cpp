#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/abstractkeylistmodel_p.h>
#include <Vemo/models/tablemodelmixin_p.h>

#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyorder.h>

#include <algorithm>

using namespace Vemo;

namespace {

using _detail::lessByFingerprint;

// Keys in fingerprint order, then the groups in the order they came.
class FlatKeyListModel : public TableModelMixin<AbstractKeyListModel>
{
    Q_OBJECT
public:
    explicit FlatKeyListModel(QObject *parent) : TableModelMixin<AbstractKeyListModel>(parent) { }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_keys.size() + m_groups.size());
    }

protected:
    GpgME::Key keyForIndex(const QModelIndex &index) const override
    {
        if (index.row() < 0 || size_t(index.row()) >= m_keys.size() || index.column() >= ColumnCount) {
            return {};
        }
        return m_keys[index.row()];
    }

    QModelIndex indexForKey(const GpgME::Key &key, int column) const override
    {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key, lessByFingerprint);
        if (it == m_keys.end() || !samePrimaryFingerprint(*it, key)) {
            return {};
        }
        return index(int(it - m_keys.begin()), column);
    }

    QList<QModelIndex> insertKeys(const std::vector<GpgME::Key> &keys) override
    {
        for (const GpgME::Key &key : keys) {
            const auto it = std::upper_bound(m_keys.begin(), m_keys.end(), key, lessByFingerprint);
            const int row = int(it - m_keys.begin());
            if (row > 0 && samePrimaryFingerprint(m_keys[row - 1], key)) {
                m_keys[row - 1] = key;
                if (!modelResetInProgress()) {
                    Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, ColumnCount - 1));
                }
                continue;
            }
            const bool announce = !modelResetInProgress();
            if (announce) {
                beginInsertRows({}, row, row);
            }
            m_keys.insert(it, key);
            if (announce) {
                endInsertRows();
            }
        }
        return indexes(keys);
    }

    void eraseKey(const GpgME::Key &key) override
    {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key, lessByFingerprint);
        if (it == m_keys.end() || !samePrimaryFingerprint(*it, key)) {
            return;
        }
        const int row = int(it - m_keys.begin());
        const bool announce = !modelResetInProgress();
        if (announce) {
            beginRemoveRows({}, row, row);
        }
        m_keys.erase(it);
        if (announce) {
            endRemoveRows();
        }
    }

    KeyGroup groupForIndex(const QModelIndex &index) const override
    {
        const int position = index.row() - int(m_keys.size());
        if (position < 0 || size_t(position) >= m_groups.size() || index.column() >= ColumnCount) {
            return {};
        }
        return m_groups[position];
    }

    QModelIndex indexForGroup(const KeyGroup &group, int column) const override
    {
        const auto it = std::find_if(m_groups.begin(), m_groups.end(),
            [&group](const KeyGroup &held) { return held.source() == group.source() && held.id() == group.id(); });
        if (it == m_groups.end()) {
            return {};
        }
        return index(int(m_keys.size() + (it - m_groups.begin())), column);
    }

    void replaceGroups(const std::vector<KeyGroup> &groups) override
    {
        const bool announce = !modelResetInProgress() && !groups.empty();
        const int first = int(m_keys.size());
        if (announce) {
            beginInsertRows({}, first, first + int(groups.size()) - 1);
        }
        m_groups = groups;
        if (announce) {
            endInsertRows();
        }
    }

    QModelIndex appendGroup(const KeyGroup &group) override
    {
        const int row = int(m_keys.size() + m_groups.size());
        const bool announce = !modelResetInProgress();
        if (announce) {
            beginInsertRows({}, row, row);
        }
        m_groups.push_back(group);
        if (announce) {
            endInsertRows();
        }
        return index(row, 0);
    }

    bool updateGroup(const QModelIndex &index, const KeyGroup &group) override
    {
        if (group.isNull() || !index.isValid() || index.column() >= ColumnCount) {
            return false;
        }
        const int position = index.row() - int(m_keys.size());
        if (position < 0 || size_t(position) >= m_groups.size()) {
            return false;
        }
        m_groups[position] = group;
        if (!modelResetInProgress()) {
            Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
        }
        return true;
    }

    bool eraseGroup(const KeyGroup &group) override
    {
        const QModelIndex found = indexForGroup(group, 0);
        const int position = found.row() - int(m_keys.size());
        if (!found.isValid() || position < 0) {
            return false;
        }
        const bool announce = !modelResetInProgress();
        if (announce) {
            beginRemoveRows({}, found.row(), found.row());
        }
        m_groups.erase(m_groups.begin() + position);
        if (announce) {
            endRemoveRows();
        }
        return true;
    }

    void clearItems(ItemTypes types) override
    {
        if (types & Keys) {
            m_keys.clear();
        }
        if (types & Groups) {
            m_groups.clear();
        }
    }

private:
    std::vector<GpgME::Key> m_keys;
    std::vector<KeyGroup> m_groups;
};

} // namespace

AbstractKeyListModel *AbstractKeyListModel::createFlatKeyListModel(QObject *parent)
{
    return new FlatKeyListModel(parent);
}

#include "flatkeylistmodel.moc"
