#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/grouprowsmixin_p.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Vemo;

namespace {

// Edges lead from a certificate to its issuer; a vertex is a position in a fingerprint-sorted
// key list. Every vertex has at most one out-edge.
using IssuerGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

struct BackEdgeFinder : public boost::dfs_visitor<>
{
    explicit BackEdgeFinder(bool *found) : found(found) { }
    template<typename Edge, typename Graph>
    void back_edge(Edge, const Graph &)
    {
        *found = true;
    }
    bool *found;
};

bool hasCycle(const IssuerGraph &graph)
{
    bool found = false;
    boost::depth_first_search(graph, boost::visitor(BackEdgeFinder(&found)));
    return found;
}

// True when `to` can be reached from `from` along the issuer edges (each vertex has one edge at
// most, and the graph has no cycle while this is asked).
bool reaches(const IssuerGraph &graph, IssuerGraph::vertex_descriptor from, IssuerGraph::vertex_descriptor to)
{
    for (auto v = from;;) {
        if (v == to) {
            return true;
        }
        const auto [it, end] = boost::out_edges(v, graph);
        if (it == end) {
            return false;
        }
        v = boost::target(*it, graph);
    }
}

// Fingerprints compare byte-wise, exactly, everywhere in this model.
std::string_view fingerprintOf(const GpgME::Key &key)
{
    const char *fpr = key.primaryFingerprint();
    return fpr ? std::string_view(fpr) : std::string_view();
}

struct ByFingerprint
{
    bool operator()(const GpgME::Key &lhs, std::string_view rhs) const { return fingerprintOf(lhs) < rhs; }
    bool operator()(std::string_view lhs, const GpgME::Key &rhs) const { return lhs < fingerprintOf(rhs); }
    bool operator()(const GpgME::Key &lhs, const GpgME::Key &rhs) const
    {
        return fingerprintOf(lhs) < fingerprintOf(rhs);
    }
};

// The position of the key with that fingerprint, or -1.
int find(const std::vector<GpgME::Key> &keys, std::string_view fpr)
{
    if (fpr.empty()) {
        return -1;
    }
    const auto it = std::lower_bound(keys.begin(), keys.end(), fpr, ByFingerprint());
    return it != keys.end() && fingerprintOf(*it) == fpr ? int(it - keys.begin()) : -1;
}

// Inserts the key at its place or replaces the held key of the same fingerprint; true when it
// was inserted. `row` is its position.
bool insertOrReplace(std::vector<GpgME::Key> &keys, const GpgME::Key &key, int *row = nullptr)
{
    const auto it = std::lower_bound(keys.begin(), keys.end(), fingerprintOf(key), ByFingerprint());
    if (row) {
        *row = int(it - keys.begin());
    }
    if (it != keys.end() && fingerprintOf(*it) == fingerprintOf(key)) {
        *it = key;
        return false;
    }
    keys.insert(it, key);
    return true;
}

bool erase(std::vector<GpgME::Key> &keys, std::string_view fpr)
{
    const int row = find(keys, fpr);
    if (row >= 0) {
        keys.erase(keys.begin() + row);
    }
    return row >= 0;
}

// Certificates under their issuers. The model owns everything its indexes lead to: a child's
// index carries the serial number of its issuer's list of children (never a pointer into a key
// record or a container), so an index that outlived its row finds nothing instead of freed
// memory.
class HierarchicalKeyListModel : public GroupRowsMixin<AbstractKeyListModel>
{
    Q_OBJECT
public:
    explicit HierarchicalKeyListModel(QObject *parent) : GroupRowsMixin<AbstractKeyListModel>(parent) { }

    using GroupRowsMixin<AbstractKeyListModel>::index;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        if (row < 0 || column < 0 || column >= ColumnCount) {
            return {};
        }
        if (parent.isValid()) {
            if (parent.model() != this || parent.column() != 0) {
                return {};
            }
            const Children *children = childrenOf(fingerprintOf(key(parent)));
            if (!children || size_t(row) >= children->keys.size()) {
                return {};
            }
            return createIndex(row, column, children->id);
        }
        if (row >= rowCount()) {
            return {};
        }
        return createIndex(row, column, quintptr(0));
    }

    QModelIndex parent(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.internalId() == 0) {
            return {};
        }
        const auto issuer = m_issuerOfList.find(index.internalId());
        if (issuer == m_issuerOfList.end()) {
            return {};
        }
        const int position = find(m_allKeys, issuer->second);
        return position < 0 ? QModelIndex() : indexForKey(m_allKeys[position], 0);
    }

    QModelIndex sibling(int row, int column, const QModelIndex &index) const override
    {
        if (!index.isValid() || column < 0 || column >= ColumnCount) {
            return {};
        }
        if (row == index.row()) {
            return createIndex(row, column, index.internalId());
        }
        return this->index(row, column, parent(index));
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (!parent.isValid()) {
            return int(m_topLevel.size()) + groupRowCount();
        }
        if (parent.column() != 0) {
            return 0;
        }
        const Children *children = childrenOf(fingerprintOf(key(parent)));
        return children ? int(children->keys.size()) : 0;
    }

    bool hasChildren(const QModelIndex &parent = {}) const override { return rowCount(parent) > 0; }

protected:
    int keyRowCount() const override { return int(m_topLevel.size()); }

    GpgME::Key keyForIndex(const QModelIndex &index) const override
    {
        if (index.internalId() != 0) {
            const auto issuer = m_issuerOfList.find(index.internalId());
            const Children *children = issuer == m_issuerOfList.end() ? nullptr : childrenOf(issuer->second);
            if (!children || index.row() < 0 || size_t(index.row()) >= children->keys.size()) {
                return {};
            }
            return children->keys[index.row()];
        }
        if (index.row() < 0 || size_t(index.row()) >= m_topLevel.size()) {
            return {};
        }
        return m_topLevel[index.row()];
    }

    QModelIndex indexForKey(const GpgME::Key &key, int column) const override
    {
        // Where the held listing of the key stands decides, not the handle asked about.
        const int position = find(m_allKeys, fingerprintOf(key));
        return position < 0 ? QModelIndex() : locate(m_allKeys[position], column);
    }

    QList<QModelIndex> insertKeys(const std::vector<GpgME::Key> &given) override;
    void eraseKey(const GpgME::Key &key) override;

    void clearItems(ItemTypes types) override
    {
        if (types & Keys) {
            m_allKeys.clear();
            m_children.clear();
            m_issuerOfList.clear();
            m_orphans.clear();
            m_topLevel.clear();
            m_dropped.clear();
        }
        if (types & Groups) {
            clearGroups();
        }
    }

private:
    struct Children
    {
        quintptr id = 0;
        std::vector<GpgME::Key> keys;
    };

    // Empty for a root certificate, a key whose issuer link was cut and a key that names no issuer.
    std::string_view effectiveIssuer(const GpgME::Key &key) const
    {
        if (key.isRoot() || m_dropped.count(fingerprintOf(key))) {
            return {};
        }
        const char *chainID = key.chainID();
        return chainID ? std::string_view(chainID) : std::string_view();
    }

    // The row of that listing of a key. A key stands under the issuer its chain ID names or at
    // the top level, whether its link is cut or not.
    QModelIndex locate(const GpgME::Key &listing, int column) const
    {
        const std::string_view fpr = fingerprintOf(listing);
        if (const char *chainID = listing.chainID()) {
            if (const Children *children = childrenOf(chainID)) {
                const int row = find(children->keys, fpr);
                if (row >= 0) {
                    return createIndex(row, column, children->id);
                }
            }
        }
        const int row = find(m_topLevel, fpr);
        return row < 0 ? QModelIndex() : createIndex(row, column, quintptr(0));
    }

    // The fingerprint of the issuer under which the row stands; empty for a top-level row.
    std::string_view issuerOfRow(const QModelIndex &row) const
    {
        const auto it = m_issuerOfList.find(row.internalId());
        return it == m_issuerOfList.end() ? std::string_view() : std::string_view(it->second);
    }

    const Children *childrenOf(std::string_view issuer) const
    {
        const auto it = m_children.find(issuer);
        return it == m_children.end() ? nullptr : &it->second;
    }

    Children &makeChildrenOf(std::string_view issuer)
    {
        auto it = m_children.find(issuer);
        if (it == m_children.end()) {
            it = m_children.emplace(std::string(issuer), Children {m_nextListId++, {}}).first;
            m_issuerOfList.emplace(it->second.id, it->first);
        }
        return it->second;
    }

    void dropChildrenIfEmpty(std::string_view issuer)
    {
        const auto it = m_children.find(issuer);
        if (it != m_children.end() && it->second.keys.empty()) {
            m_issuerOfList.erase(it->second.id);
            m_children.erase(it);
        }
    }

    void removeOrphan(std::string_view issuer, std::string_view fpr)
    {
        const auto it = m_orphans.find(issuer);
        if (it != m_orphans.end() && erase(it->second, fpr) && it->second.empty()) {
            m_orphans.erase(it);
        }
    }

    void announceChanged(const QModelIndex &row)
    {
        if (!modelResetInProgress() && row.isValid()) {
            Q_EMIT dataChanged(row, row.siblingAtColumn(ColumnCount - 1), {});
        }
    }

    // Takes that listing of a key out of the row where it stands (announced), without forgetting it.
    void unplace(const GpgME::Key &listing)
    {
        const QModelIndex where = locate(listing, 0);
        const std::string_view fpr = fingerprintOf(listing);
        if (const char *chainID = listing.chainID()) {
            removeOrphan(chainID, fpr);
        }
        if (!where.isValid()) {
            return;
        }
        const bool announce = !modelResetInProgress();
        if (announce) {
            beginRemoveRows(where.parent(), where.row(), where.row());
        }
        if (where.internalId() != 0) {
            const std::string issuer(issuerOfRow(where));
            std::vector<GpgME::Key> &siblings = m_children.find(issuer)->second.keys;
            siblings.erase(siblings.begin() + where.row());
            dropChildrenIfEmpty(issuer);
        } else {
            m_topLevel.erase(m_topLevel.begin() + where.row());
        }
        if (announce) {
            endRemoveRows();
        }
    }

    void addToTopLevel(const GpgME::Key &key)
    {
        const bool announce = !modelResetInProgress();
        const auto it = std::lower_bound(m_topLevel.begin(), m_topLevel.end(), fingerprintOf(key), ByFingerprint());
        const int row = int(it - m_topLevel.begin());
        if (it != m_topLevel.end() && fingerprintOf(*it) == fingerprintOf(key)) {
            *it = key;
            announceChanged(createIndex(row, 0, quintptr(0)));
            return;
        }
        if (announce) {
            beginInsertRows({}, row, row);
        }
        m_topLevel.insert(m_topLevel.begin() + row, key);
        if (announce) {
            endInsertRows();
        }
    }

    // Puts the key (already among all keys) under its issuer, or at the top level.
    void place(const GpgME::Key &key)
    {
        const std::string_view issuer = effectiveIssuer(key);
        if (issuer.empty()) {
            addToTopLevel(key);
            return;
        }
        const int issuerPosition = find(m_allKeys, issuer);
        if (issuerPosition < 0) {
            insertOrReplace(m_orphans[std::string(issuer)], key);
            addToTopLevel(key);
            return;
        }
        const QModelIndex parent = indexForKey(m_allKeys[issuerPosition], 0);
        Children &children = makeChildrenOf(issuer);
        const auto it
            = std::lower_bound(children.keys.begin(), children.keys.end(), fingerprintOf(key), ByFingerprint());
        const int row = int(it - children.keys.begin());
        if (it != children.keys.end() && fingerprintOf(*it) == fingerprintOf(key)) {
            *it = key;
            announceChanged(createIndex(row, 0, children.id));
            return;
        }
        const bool announce = !modelResetInProgress();
        if (announce) {
            beginInsertRows(parent, row, row);
        }
        children.keys.insert(it, key);
        if (announce) {
            endInsertRows();
        }
    }

    // True when following the issuer links from one of the given keys comes back to a key of
    // that walk. The held keys are free of loops, so any new loop runs through a given key; each
    // key is walked at most once.
    bool closesLoop(const std::vector<GpgME::Key> &given) const
    {
        enum : char { Unvisited, OnPath, Done };
        std::vector<char> state(m_allKeys.size(), Unvisited);
        std::vector<int> path;
        for (const GpgME::Key &key : given) {
            path.clear();
            for (int v = find(m_allKeys, fingerprintOf(key)); v >= 0 && state[v] != Done;
                v = find(m_allKeys, effectiveIssuer(m_allKeys[v]))) {
                if (state[v] == OnPath) {
                    return true;
                }
                state[v] = OnPath;
                path.push_back(v);
            }
            for (int v : path) {
                state[v] = Done;
            }
        }
        return false;
    }

    // Cuts the issuer links that close a loop: in fingerprint order of all keys, the first
    // certificate whose link closes one stands at the top level from now on. Returns the keys
    // whose link was cut now.
    std::vector<GpgME::Key> cutIssuerLoops(const std::vector<GpgME::Key> &given)
    {
        std::vector<GpgME::Key> cut;
        if (!closesLoop(given)) {
            return cut;
        }
        const auto issuerOf = [this](size_t i) { return find(m_allKeys, effectiveIssuer(m_allKeys[i])); };
        IssuerGraph graph(m_allKeys.size());
        for (size_t i = 0; i < m_allKeys.size(); ++i) {
            const int issuer = issuerOf(i);
            if (issuer >= 0) {
                boost::add_edge(i, size_t(issuer), graph);
            }
        }
        if (!hasCycle(graph)) {
            return cut;
        }
        // The graph is free of loops before each edge, so an edge closes one exactly when the
        // issuer already leads back to the certificate.
        IssuerGraph acyclic(m_allKeys.size());
        for (size_t i = 0; i < m_allKeys.size(); ++i) {
            const int issuer = issuerOf(i);
            if (issuer < 0) {
                continue;
            }
            if (reaches(acyclic, size_t(issuer), i)) {
                m_dropped.emplace(fingerprintOf(m_allKeys[i]));
                cut.push_back(m_allKeys[i]);
            } else {
                boost::add_edge(i, size_t(issuer), acyclic);
            }
        }
        return cut;
    }

    // The positions of the keys with every issuer before the certificates it issued.
    std::vector<size_t> issuersFirst(const std::vector<GpgME::Key> &keys) const
    {
        std::vector<std::pair<size_t, size_t>> edges;
        for (size_t i = 0; i < keys.size(); ++i) {
            const int issuer = find(keys, effectiveIssuer(keys[i]));
            if (issuer >= 0 && size_t(issuer) != i) {
                edges.emplace_back(i, size_t(issuer));
            }
        }
        std::vector<size_t> order;
        order.reserve(keys.size());
        if (edges.empty()) {
            // No key issued another of them: any order serves.
            for (size_t i = 0; i < keys.size(); ++i) {
                order.push_back(i);
            }
            return order;
        }
        IssuerGraph graph(edges.begin(), edges.end(), keys.size());
        try {
            boost::topological_sort(graph, std::back_inserter(order));
        } catch (const boost::not_a_dag &) {
            order.clear();
            for (size_t i = 0; i < keys.size(); ++i) {
                order.push_back(i);
            }
        }
        return order;
    }

    std::vector<GpgME::Key> m_allKeys;
    std::map<std::string, Children, std::less<>> m_children;
    std::unordered_map<quintptr, std::string> m_issuerOfList;
    quintptr m_nextListId = 1;
    std::map<std::string, std::vector<GpgME::Key>, std::less<>> m_orphans;
    std::vector<GpgME::Key> m_topLevel;
    // Certificates whose issuer link was cut; this model's own.
    std::set<std::string, std::less<>> m_dropped;
};

QList<QModelIndex> HierarchicalKeyListModel::insertKeys(const std::vector<GpgME::Key> &given)
{
    if (given.empty()) {
        return {};
    }
    // Keys without fingerprint have no place in the tree; of two listings of one key the later
    // wins.
    std::vector<GpgME::Key> keys;
    keys.reserve(given.size());
    for (const GpgME::Key &key : given) {
        if (fingerprintOf(key).empty()) {
            continue;
        }
        if (!keys.empty() && fingerprintOf(keys.back()) == fingerprintOf(key)) {
            keys.back() = key;
        } else {
            keys.push_back(key);
        }
    }
    std::sort(keys.begin(), keys.end(), ByFingerprint());

    // The union of held and given keys (the given listing wins), and what each given key replaced.
    std::vector<GpgME::Key> previous(keys.size());
    {
        std::vector<GpgME::Key> all;
        all.reserve(m_allKeys.size() + keys.size());
        auto held = m_allKeys.begin();
        for (size_t i = 0; i < keys.size(); ++i) {
            while (held != m_allKeys.end() && fingerprintOf(*held) < fingerprintOf(keys[i])) {
                all.push_back(std::move(*held++));
            }
            if (held != m_allKeys.end() && fingerprintOf(*held) == fingerprintOf(keys[i])) {
                previous[i] = std::move(*held++);
            }
            all.push_back(keys[i]);
        }
        std::move(held, m_allKeys.end(), std::back_inserter(all));
        m_allKeys = std::move(all);
    }

    // A held certificate whose link is cut now leaves its issuer for the top level.
    for (const GpgME::Key &cut : cutIssuerLoops(keys)) {
        if (find(keys, fingerprintOf(cut)) >= 0) {
            continue;
        }
        if (locate(cut, 0).internalId() != 0) {
            unplace(cut);
            place(cut);
        } else if (const char *chainID = cut.chainID()) {
            removeOrphan(chainID, fingerprintOf(cut));
        }
    }

    std::set<std::string> ancestors;
    for (size_t i : issuersFirst(keys)) {
        const GpgME::Key &key = keys[i];
        const std::string fpr(fingerprintOf(key));
        const bool isNew = previous[i].isNull();

        std::vector<GpgME::Key> waiting;
        if (const auto it = m_orphans.find(fpr); it != m_orphans.end()) {
            waiting = std::move(it->second);
            m_orphans.erase(it);
        }
        if (isNew) {
            for (GpgME::Key &w : waiting) {
                // The latest listing of a waiting key is the one to show under its issuer.
                const int position = find(m_allKeys, fingerprintOf(w));
                if (position >= 0) {
                    w = m_allKeys[position];
                }
                const int row = find(m_topLevel, fingerprintOf(w));
                if (row < 0) {
                    continue;
                }
                Q_EMIT rowAboutToBeMoved(QModelIndex(), row);
                const bool announce = !modelResetInProgress();
                if (announce) {
                    beginRemoveRows({}, row, row);
                }
                m_topLevel.erase(m_topLevel.begin() + row);
                erase(m_allKeys, fingerprintOf(w));
                if (announce) {
                    endRemoveRows();
                }
            }
        } else {
            // A newer listing that stands elsewhere (another issuer, a cut link) leaves its old row.
            const std::string_view issuer = effectiveIssuer(key);
            const std::string_view target
                = !issuer.empty() && find(m_allKeys, issuer) >= 0 ? issuer : std::string_view();
            const QModelIndex before = locate(previous[i], 0);
            if (before.isValid() && issuerOfRow(before) != target) {
                unplace(previous[i]);
            } else if (const char *chainID = previous[i].chainID()) {
                removeOrphan(chainID, fpr);
            }
        }

        place(key);

        // A reset covers the ancestors' changes.
        if (!modelResetInProgress()) {
            for (QModelIndex up = index(key).parent(); up.isValid(); up = up.parent()) {
                ancestors.insert(std::string(fingerprintOf(this->key(up))));
            }
        }

        if (isNew && !waiting.empty()) {
            addKeys(waiting);
            for (int row = int(waiting.size()) - 1; row >= 0; --row) {
                Q_EMIT rowMoved(index(key), row);
            }
        }
    }

    if (!modelResetInProgress()) {
        for (const std::string &fpr : ancestors) {
            const int position = find(m_allKeys, fpr);
            if (position >= 0) {
                announceChanged(indexForKey(m_allKeys[position], 0));
            }
        }
    }
    return indexes(given);
}

void HierarchicalKeyListModel::eraseKey(const GpgME::Key &key)
{
    const QModelIndex where = index(key);
    if (!where.isValid()) {
        return;
    }
    const std::string_view fpr = fingerprintOf(key);
    if (childrenOf(fpr)) {
        // The certificates it issued wait at the top level for it again.
        std::vector<GpgME::Key> rest;
        rest.reserve(m_allKeys.size());
        std::copy_if(m_allKeys.begin(), m_allKeys.end(), std::back_inserter(rest),
            [fpr](const GpgME::Key &held) { return fingerprintOf(held) != fpr; });
        clear(Keys);
        addKeys(rest);
        return;
    }
    const GpgME::Key held = m_allKeys[find(m_allKeys, fpr)];
    unplace(held);
    erase(m_allKeys, fpr);
    m_dropped.erase(std::string(fpr));
}

} // namespace

AbstractKeyListModel *AbstractKeyListModel::createHierarchicalKeyListModel(QObject *parent)
{
    return new HierarchicalKeyListModel(parent);
}

#include "hierarchicalkeylistmodel.moc"
