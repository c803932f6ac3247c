#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/abstractkeylistmodel_p.h>
#include <Vemo/models/grouprowsmixin_p.h>
#include <Vemo/models/keyrowrecord_p.h>
#include <Vemo/models/tablemodelmixin_p.h>

#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyorder.h>

#include <algorithm>

using namespace Vemo;

namespace {

using _detail::lessByFingerprint;

// Keys in fingerprint order, then the groups in the order they came.
class FlatKeyListModel : public TableModelMixin<GroupRowsMixin<AbstractKeyListModel>>
{
    Q_OBJECT
public:
    explicit FlatKeyListModel(QObject *parent) : TableModelMixin<GroupRowsMixin<AbstractKeyListModel>>(parent)
    {
        KeyRowAccess::setTopLevelKeys(*this, &m_keys);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_keys.size()) + groupRowCount();
    }

    // Asked for every cell that a view or a proxy reads: the bounds checked without asking the
    // row and column counts.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() || row < 0 || column < 0 || column >= ColumnCount
            || row >= int(m_keys.size()) + groupRowCount()) {
            return {};
        }
        return createIndex(row, column);
    }
    using TableModelMixin<GroupRowsMixin<AbstractKeyListModel>>::index;

protected:
    int keyRowCount() const override { return int(m_keys.size()); }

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
        // A reset fills the emptied list with a listing in fingerprint order: each key goes to the
        // end (or takes the place of the one before with its fingerprint), as the search below
        // would put it, without a search per key and another one per key for its index.
        // One comparison with the key before tells both; a key out of order sends the whole
        // list the searching way.
        if (m_keys.empty() && modelResetInProgress()) {
            QList<QModelIndex> result;
            result.reserve(qsizetype(keys.size()));
            m_keys.reserve(keys.size());
            bool inOrder = true;
            for (const GpgME::Key &key : keys) {
                const int order = m_keys.empty()
                    ? 1
                    : _detail::compareNullFirst(key.primaryFingerprint(), m_keys.back().primaryFingerprint());
                if (order < 0) {
                    inOrder = false;
                    break;
                }
                if (order == 0) {
                    m_keys.back() = key;
                } else {
                    m_keys.push_back(key);
                }
                result.push_back(key.isNull() ? QModelIndex() : index(int(m_keys.size()) - 1, 0));
            }
            if (inOrder) {
                return result;
            }
            m_keys.clear();
        }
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

    void clearItems(ItemTypes types) override
    {
        if (types & Keys) {
            m_keys.clear();
        }
        if (types & Groups) {
            clearGroups();
        }
    }

private:
    std::vector<GpgME::Key> m_keys;
};

} // namespace

AbstractKeyListModel *AbstractKeyListModel::createFlatKeyListModel(QObject *parent)
{
    return new FlatKeyListModel(parent);
}

#include "flatkeylistmodel.moc"
