#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/models/grouprowsmixin_p.h>
#include <Vemo/models/keyrowrecord_p.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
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

// GpgME::Key has no move constructor: moving one copies its handle, an atomic count up and down.
// A row inserted into or removed from a long list of rows swaps the handles along instead.
void insertKeyAt(std::vector<GpgME::Key> &rows, size_t row, const GpgME::Key &key)
{
    rows.emplace_back();
    for (size_t i = rows.size() - 1; i > row; --i) {
        rows[i].swap(rows[i - 1]);
    }
    rows[row] = key;
}

void eraseKeyAt(std::vector<GpgME::Key> &rows, size_t row)
{
    for (size_t i = row; i + 1 < rows.size(); ++i) {
        rows[i].swap(rows[i + 1]);
    }
    rows.pop_back();
}

// Certificates under their issuers. Where each held certificate stands (under which issuer, or
// at the top level) is recorded with it and is the only thing parent() and the rows go by: a
// newer listing that names another issuer changes nothing until its row is moved, step by step,
// each step announced as it happens.
//
// The model owns everything its indexes lead to: a child's index carries the serial number of its
// issuer's list of children (never a pointer into a key record or a container), so an index that
// outlived its row finds nothing instead of freed memory.
class HierarchicalKeyListModel : public GroupRowsMixin<AbstractKeyListModel>
{
    Q_OBJECT
public:
    explicit HierarchicalKeyListModel(QObject *parent) : GroupRowsMixin<AbstractKeyListModel>(parent)
    {
        KeyRowAccess::setTopLevelKeys(*this, &m_topLevel);
    }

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
        return issuer == m_issuerOfList.end() ? QModelIndex() : locate(issuer->second, 0);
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
        // Where the held certificate stands decides, not the listing asked about.
        return locate(fingerprintOf(key), column);
    }

    QList<QModelIndex> insertKeys(const std::vector<GpgME::Key> &given) override;
    void eraseKey(const GpgME::Key &key) override;

    void clearItems(ItemTypes types) override
    {
        if (types & Keys) {
            m_held.clear();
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
    struct Held
    {
        // The latest listing; the row shows it once the row has taken it.
        GpgME::Key key;
        // The issuer under whose row it stands; empty at the top level.
        std::string under;
        // The issuer it waits for (not held); empty when it waits for none.
        std::string waitsFor;
        // False only while it moves from one row to another within one change.
        bool placed = false;
    };

    struct Children
    {
        quintptr id = 0;
        std::vector<GpgME::Key> keys;
    };

    static std::string_view fingerprintOf(const Held &held) { return ::fingerprintOf(held.key); }
    static std::string_view fingerprintOf(const GpgME::Key &key) { return ::fingerprintOf(key); }

    struct HeldByFingerprint
    {
        bool operator()(const std::unique_ptr<Held> &lhs, std::string_view rhs) const
        {
            return fingerprintOf(*lhs) < rhs;
        }
        bool operator()(std::string_view lhs, const std::unique_ptr<Held> &rhs) const
        {
            return lhs < fingerprintOf(*rhs);
        }
    };

    const Held *held(std::string_view fpr) const
    {
        if (fpr.empty()) {
            return nullptr;
        }
        const int position = positionOf(fpr);
        return position < 0 ? nullptr : m_held[size_t(position)].get();
    }

    // The position of the certificate in the held ones, or -1.
    int positionOf(std::string_view fpr) const
    {
        if (fpr.empty()) {
            return -1;
        }
        const auto it = std::lower_bound(m_held.begin(), m_held.end(), fpr, HeldByFingerprint());
        return it != m_held.end() && fingerprintOf(**it) == fpr ? int(it - m_held.begin()) : -1;
    }

    Held *held(std::string_view fpr) { return const_cast<Held *>(std::as_const(*this).held(fpr)); }

    // Empty for a root certificate, a key whose issuer link was cut and a key that names no issuer.
    std::string_view effectiveIssuer(const GpgME::Key &key) const
    {
        if (key.isRoot() || m_dropped.count(fingerprintOf(key))) {
            return {};
        }
        const char *chainID = key.chainID();
        return chainID ? std::string_view(chainID) : std::string_view();
    }

    // Where the latest listing puts a certificate: under its issuer when that is held, else at the
    // top level (empty).
    std::string_view targetOf(const Held &certificate) const
    {
        const std::string_view issuer = effectiveIssuer(certificate.key);
        return held(issuer) ? issuer : std::string_view();
    }

    // The row where the certificate stands, or invalid (not held, or moving).
    QModelIndex locate(std::string_view fpr, int column) const
    {
        const Held *certificate = held(fpr);
        if (!certificate || !certificate->placed) {
            return {};
        }
        if (certificate->under.empty()) {
            const int row = find(m_topLevel, fpr);
            return row < 0 ? QModelIndex() : createIndex(row, column, quintptr(0));
        }
        const Children *children = childrenOf(certificate->under);
        const int row = children ? find(children->keys, fpr) : -1;
        return row < 0 ? QModelIndex() : createIndex(row, column, children->id);
    }

    // True when the rows under that issuer (the top level for an empty one) are part of the tree
    // the views see: no certificate on the way up is moving.
    bool isShown(std::string_view issuer) const
    {
        for (size_t steps = 0; !issuer.empty(); ++steps) {
            const Held *certificate = held(issuer);
            if (!certificate || !certificate->placed || steps > m_held.size()) {
                return false;
            }
            issuer = certificate->under;
        }
        return true;
    }

    bool announces(std::string_view issuer) const { return !modelResetInProgress() && isShown(issuer); }

    // The number of issuers above the certificate once every certificate stands where its latest
    // listing puts it.
    size_t finalDepth(const Held &certificate) const
    {
        size_t depth = 0;
        for (std::string_view issuer = targetOf(certificate); !issuer.empty() && depth <= m_held.size(); ++depth) {
            issuer = targetOf(*held(issuer));
        }
        return depth;
    }

    size_t currentDepth(const Held &certificate) const
    {
        size_t depth = 0;
        for (std::string_view issuer = certificate.under; !issuer.empty() && depth <= m_held.size(); ++depth) {
            const Held *up = held(issuer);
            issuer = up ? std::string_view(up->under) : std::string_view();
        }
        return depth;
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

    std::vector<GpgME::Key> &rowsUnder(std::string_view issuer)
    {
        return issuer.empty() ? m_topLevel : makeChildrenOf(issuer).keys;
    }

    void announceChanged(const QModelIndex &row)
    {
        if (!modelResetInProgress() && row.isValid()) {
            Q_EMIT dataChanged(row, row.siblingAtColumn(ColumnCount - 1), {});
        }
    }

    // Notes the issuer the certificate waits for (empty: none) in the orphans map.
    void setWaiting(Held &certificate, std::string_view issuer)
    {
        if (certificate.waitsFor == issuer) {
            return;
        }
        const std::string fpr(fingerprintOf(certificate));
        if (const auto it = m_orphans.find(certificate.waitsFor); it != m_orphans.end()) {
            it->second.erase(fpr);
            if (it->second.empty()) {
                m_orphans.erase(it);
            }
        }
        certificate.waitsFor = issuer;
        if (!issuer.empty()) {
            m_orphans[certificate.waitsFor].insert(fpr);
        }
    }

    // Takes the certificate (and what hangs under it) out of its row.
    void take(Held &certificate)
    {
        const std::string_view fpr = fingerprintOf(certificate);
        const std::string issuer = certificate.under;
        std::vector<GpgME::Key> &rows = rowsUnder(issuer);
        const int row = find(rows, fpr);
        const bool announce = announces(issuer) && row >= 0;
        if (announce) {
            beginRemoveRows(locate(issuer, 0), row, row);
        }
        if (row >= 0) {
            eraseKeyAt(rows, size_t(row));
        }
        certificate.placed = false;
        certificate.under.clear();
        if (!issuer.empty()) {
            dropChildrenIfEmpty(issuer);
        }
        if (announce) {
            endRemoveRows();
        }
    }

    // Puts the certificate's latest listing (and what hangs under it) into the rows under issuer.
    void put(Held &certificate, std::string_view issuerView)
    {
        const std::string issuer(issuerView);
        const bool announce = announces(issuer);
        const QModelIndex parent = announce ? locate(issuer, 0) : QModelIndex();
        std::vector<GpgME::Key> &rows = rowsUnder(issuer);
        const auto it = std::lower_bound(rows.begin(), rows.end(), fingerprintOf(certificate), ByFingerprint());
        const int row = int(it - rows.begin());
        if (announce) {
            beginInsertRows(parent, row, row);
        }
        insertKeyAt(rows, size_t(row), certificate.key);
        certificate.under = issuer;
        certificate.placed = true;
        if (announce) {
            endInsertRows();
        }
    }

    // Shows the latest listing in the certificate's row.
    void refresh(const Held &certificate)
    {
        const QModelIndex where = locate(fingerprintOf(certificate), 0);
        if (!where.isValid()) {
            return;
        }
        std::vector<GpgME::Key> &rows = rowsUnder(certificate.under);
        rows[where.row()] = certificate.key;
        if (isShown(certificate.under)) {
            announceChanged(where);
        }
    }

    // True when following the issuer links from one of the given keys comes back to a key of
    // that walk. The held keys are free of loops, so any new loop runs through a given key; each
    // key is walked at most once.
    bool closesLoop(const std::vector<GpgME::Key> &given) const
    {
        enum : char { Unvisited, OnPath, Done };
        std::vector<char> state(m_held.size(), Unvisited);
        std::vector<size_t> path;
        const auto position = [this](std::string_view fpr) { return positionOf(fpr); };
        for (const GpgME::Key &key : given) {
            path.clear();
            for (int v = position(fingerprintOf(key)); v >= 0 && state[v] != Done;
                v = position(effectiveIssuer(m_held[v]->key))) {
                if (state[v] == OnPath) {
                    return true;
                }
                state[v] = OnPath;
                path.push_back(size_t(v));
            }
            for (size_t v : path) {
                state[v] = Done;
            }
        }
        return false;
    }

    // Cuts the issuer links that close a loop: in fingerprint order of all keys, the first
    // certificate whose link closes one stands at the top level from now on. Returns the
    // fingerprints of the certificates whose link was cut now.
    std::vector<std::string> cutIssuerLoops(const std::vector<GpgME::Key> &given)
    {
        std::vector<std::string> cut;
        if (!closesLoop(given)) {
            return cut;
        }
        const auto issuerOf = [this](size_t i) { return positionOf(effectiveIssuer(m_held[i]->key)); };
        IssuerGraph graph(m_held.size());
        for (size_t i = 0; i < m_held.size(); ++i) {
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
        IssuerGraph acyclic(m_held.size());
        for (size_t i = 0; i < m_held.size(); ++i) {
            const int issuer = issuerOf(i);
            if (issuer < 0) {
                continue;
            }
            if (reaches(acyclic, size_t(issuer), i)) {
                cut.emplace_back(fingerprintOf(*m_held[i]));
            } else {
                boost::add_edge(i, size_t(issuer), acyclic);
            }
        }
        m_dropped.insert(cut.begin(), cut.end());
        return cut;
    }

    // Every held certificate, sorted by fingerprint. Each on its own: a certificate added to a
    // large tree moves pointers, not certificates.
    std::vector<std::unique_ptr<Held>> m_held;
    std::map<std::string, Children, std::less<>> m_children;
    std::unordered_map<quintptr, std::string> m_issuerOfList;
    quintptr m_nextListId = 1;
    // The fingerprints of the certificates waiting for each issuer that is not held.
    std::map<std::string, std::set<std::string>, std::less<>> m_orphans;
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
    std::vector<size_t> order;
    order.reserve(given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        if (!fingerprintOf(given[i]).empty()) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [&given](size_t lhs, size_t rhs) {
        const std::string_view l = fingerprintOf(given[lhs]);
        const std::string_view r = fingerprintOf(given[rhs]);
        return l < r || (l == r && lhs < rhs);
    });
    std::vector<GpgME::Key> keys;
    keys.reserve(order.size());
    for (size_t i : order) {
        if (!keys.empty() && fingerprintOf(keys.back()) == fingerprintOf(given[i])) {
            keys.back() = given[i];
        } else {
            keys.push_back(given[i]);
        }
    }

    // The latest listings join the held certificates; the rows still show what they showed. The
    // new ones are merged in from the back, in place: one certificate added to a large tree moves
    // the pointers after it instead of copying every held certificate into fresh memory.
    std::vector<std::string> arrived;
    {
        std::vector<std::unique_ptr<Held>> added;
        for (const GpgME::Key &key : keys) {
            if (Held *certificate = held(fingerprintOf(key))) {
                certificate->key = key;
            } else {
                added.push_back(std::make_unique<Held>(Held {key, {}, {}, false}));
                arrived.emplace_back(fingerprintOf(key));
            }
        }
        const auto heldBefore = std::ptrdiff_t(m_held.size());
        m_held.resize(m_held.size() + added.size());
        auto old = m_held.begin() + heldBefore;
        auto out = m_held.end();
        for (auto next = added.rbegin(); next != added.rend(); ++next) {
            const auto place = std::lower_bound(m_held.begin(), old, fingerprintOf(**next), HeldByFingerprint());
            out = std::move_backward(place, old, out);
            old = place;
            *--out = std::move(*next);
        }
    }

    // The certificates that may stand elsewhere now: the given ones, those whose link is cut now,
    // and those that waited for an arrived issuer.
    std::vector<std::string> changed;
    changed.reserve(keys.size());
    for (const GpgME::Key &key : keys) {
        changed.emplace_back(fingerprintOf(key));
    }
    for (std::string &fpr : cutIssuerLoops(keys)) {
        changed.push_back(std::move(fpr));
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> waitedFor;
    for (const std::string &fpr : arrived) {
        if (const auto it = m_orphans.find(fpr); it != m_orphans.end()) {
            waitedFor.emplace_back(fpr, std::vector<std::string>(it->second.begin(), it->second.end()));
            changed.insert(changed.end(), it->second.begin(), it->second.end());
        }
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    const auto isGiven = [&keys](std::string_view fpr) { return find(keys, fpr) >= 0; };
    std::vector<Held *> moving;
    for (const std::string &fpr : changed) {
        Held *certificate = held(fpr);
        if (!certificate->placed || certificate->under != targetOf(*certificate)) {
            moving.push_back(certificate);
        } else if (isGiven(fpr)) {
            // Replaced in place while every row is still where the views saw it.
            refresh(*certificate);
        }
    }

    // Out of their rows, the deepest first: each removal is of a row the views see.
    std::vector<std::pair<size_t, Held *>> byDepth;
    for (Held *certificate : moving) {
        if (certificate->placed) {
            byDepth.emplace_back(currentDepth(*certificate), certificate);
        }
    }
    // Within one depth in fingerprint order.
    std::sort(byDepth.begin(), byDepth.end(), [](const auto &lhs, const auto &rhs) {
        return lhs.first > rhs.first
            || (lhs.first == rhs.first && fingerprintOf(*lhs.second) < fingerprintOf(*rhs.second));
    });
    for (const auto &[depth, certificate] : byDepth) {
        if (depth == 0 && !certificate->waitsFor.empty() && targetOf(*certificate) == certificate->waitsFor) {
            Q_EMIT rowAboutToBeMoved(QModelIndex(), find(m_topLevel, fingerprintOf(*certificate)));
        }
        take(*certificate);
    }

    // Into their new rows, issuers first: each insertion is under a row the views see.
    byDepth.clear();
    for (Held *certificate : moving) {
        byDepth.emplace_back(finalDepth(*certificate), certificate);
    }
    std::sort(byDepth.begin(), byDepth.end(), [](const auto &lhs, const auto &rhs) {
        return lhs.first < rhs.first
            || (lhs.first == rhs.first && fingerprintOf(*lhs.second) < fingerprintOf(*rhs.second));
    });
    for (const auto &[depth, certificate] : byDepth) {
        put(*certificate, targetOf(*certificate));
    }

    for (const std::string &fpr : changed) {
        Held *certificate = held(fpr);
        const std::string_view issuer = effectiveIssuer(certificate->key);
        setWaiting(*certificate, held(issuer) ? std::string_view() : issuer);
    }

    for (const auto &[issuer, waiting] : waitedFor) {
        const QModelIndex issuerIndex = locate(issuer, 0);
        std::vector<int> rows;
        for (const std::string &fpr : waiting) {
            const QModelIndex row = locate(fpr, 0);
            if (row.parent() == issuerIndex && issuerIndex.isValid()) {
                rows.push_back(row.row());
            }
        }
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows) {
            Q_EMIT rowMoved(issuerIndex, row);
        }
    }

    // Every ancestor of a given certificate hears of it; a reset covers them.
    if (!modelResetInProgress()) {
        std::set<std::string, std::less<>> ancestors;
        for (const GpgME::Key &key : keys) {
            const Held *certificate = held(fingerprintOf(key));
            for (size_t steps = 0; certificate && !certificate->under.empty() && steps <= m_held.size(); ++steps) {
                ancestors.insert(certificate->under);
                certificate = held(certificate->under);
            }
        }
        for (const std::string &fpr : ancestors) {
            announceChanged(locate(fpr, 0));
        }
    }
    return indexes(given);
}

void HierarchicalKeyListModel::eraseKey(const GpgME::Key &key)
{
    const std::string fpr(fingerprintOf(key));
    Held *certificate = held(fpr);
    if (!certificate || !certificate->placed) {
        return;
    }
    if (childrenOf(fpr)) {
        // The certificates it issued wait at the top level for it again. One reset, whatever the
        // number of certificates: a view or proxy rebuilds once.
        std::vector<GpgME::Key> rest;
        rest.reserve(m_held.size());
        for (const std::unique_ptr<Held> &other : m_held) {
            if (fingerprintOf(*other) != fpr) {
                rest.push_back(other->key);
            }
        }
        const bool began = !modelResetInProgress();
        if (began) {
            beginResetModel();
        }
        clear(Keys);
        addKeys(rest);
        if (began) {
            endResetModel();
        }
        return;
    }
    take(*certificate);
    setWaiting(*certificate, {});
    m_held.erase(m_held.begin() + positionOf(fpr));
    m_dropped.erase(fpr);
}

} // namespace

AbstractKeyListModel *AbstractKeyListModel::createHierarchicalKeyListModel(QObject *parent)
{
    return new HierarchicalKeyListModel(parent);
}

#include "hierarchicalkeylistmodel.moc"
