// Random sequences of changes to the flat and the hierarchical key list model, with every proxy of
// the library stacked on each: the sort/filter proxy, the user-ID proxy, the column-rearranging
// proxy and the selection combos' proxies (key rows and user-ID rows, with leading and trailing
// custom items, a chosen custom item and changing filters), a sort proxy over the user-ID proxy, and
// the subkey list and the user-ID list of one of the keys with a sort proxy over each. Every model and proxy is watched
// by QAbstractItemModelTester in fatal mode. After every step each model's rows are compared with a plain reference
// computed from the same keys (which keys, under which parent), the user-ID proxy with the user IDs of the model's
// top-level rows, and every filtering or sorting proxy with one built afresh over the same source; every cell of the
// model, the sort/filter proxy and the user-ID proxy (texts, dates, tool tip, font, colours) with what the formatting
// service and the key filters give at that moment. The sort/filter proxy's rows are also compared with what its search
// and key filter give for the texts the rows show now (a row shows while it or a row below it matches), and its order
// with the values its sort column shows now.
//
// The sort/filter proxy is shown in a tree view (not on screen) that expands and collapses its
// rows and selects about a third of them before every step, and indexes are kept on about a
// third of its rows; after the step every kept index and every selected one must still be an
// index of the proxy on the row it stood for.
//
// Besides the changes of keys and groups, a step may change what the texts and looks come from
// (the distinguished-name attribute order, the default locale, the time zone, the application
// font, the key filters' configuration, the colour scheme; each followed by a pass of the event
// loop, the rows asked for as a view paints them, and another pass; then every cell of the models,
// the user-ID proxy and the column-rearranging proxy that shows something else must have been
// announced, and the sort proxies be in the order of what their rows show now), or ask the sort/filter proxy
// for rows as an expanded view and a restored selection do, hidden rows too.
//
// Hand-made certificates name random issuers: newer listings move them, close and open loops,
// arrive before their issuers. The environment chooses the sequences (by default seeds 700569 and
// 700570, 30 steps each; the first meets, in a proxy that leaves "shown while a row below it
// is" to Qt's recursive filtering, an issuer shown without the child that matches):
// VEMO_MODEL_SEED (the first seed), VEMO_MODEL_SEEDS (how many seeds),
// VEMO_MODEL_STEPS (steps per seed). A failure names its seed and step;
// VEMO_MODEL_SEED=<seed> VEMO_MODEL_SEEDS=1 runs that sequence again, and
// VEMO_MODEL_VERBOSE=1 shows every step with the hierarchical model's rows after it.

#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistsortfilterproxymodel.h>
#include <Vemo/models/keyrearrangecolumnsproxymodel.h>
#include <Vemo/models/subkeylistmodel.h>
#include <Vemo/models/useridlistmodel.h>
#include <Vemo/models/useridproxymodel.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvcolorschememanager.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/keyselectioncombo_p.h>

#include "announcedcells.h"
#include "expectedcells.h"
#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <tuple>

using namespace Vemo;
using Model = AbstractKeyListModel;

namespace {

// ------------------------------------------------------------------------------------------------
// Where a failure happened, said before the tester's own message (which ends the process).

QString currentContext;
QtMessageHandler previousHandler = nullptr;

void contextHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QString printed;
    const bool fromTester = context.category && qstrcmp(context.category, "qt.modeltest") == 0;
    if ((type == QtFatalMsg || fromTester) && printed != currentContext) {
        printed = currentContext;
        std::fprintf(stderr, "=== %s\n", qPrintable(currentContext));
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

unsigned environmentNumber(const char *name, unsigned fallback)
{
    bool ok = false;
    const unsigned value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// ------------------------------------------------------------------------------------------------
// The certificates and keys of one sequence.

// Pool keys 0 to 5 are certificates, 6 and 7 OpenPGP keys; issuers X and Y are never held.
constexpr int poolSize = 8;
constexpr int certificates = 6;
const char poolLetters[] = "ABCDEFGH";
const char absentLetters[] = "XY";

std::string poolFingerprint(int i)
{
    return std::string(40, poolLetters[i]);
}

class Keys
{
public:
    explicit Keys(std::mt19937 &random) : m_random(random) { }

    int below(int n) { return int(m_random() % unsigned(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // A new listing of pool key i.
    GpgME::Key listing(int i)
    {
        Test::KeyBuilder b = m_arena.key();
        const bool cms = i < certificates;
        const std::string fpr = poolFingerprint(i);
        b.protocol(cms ? GpgME::CMS : GpgME::OpenPGP).keyListMode(chance(50) ? 0x11 : 0x1);
        b.fingerprint(fpr.c_str());
        for (int s = 0, subkeys = 1 + below(2); s < subkeys; ++s) {
            auto subkey = b.subkey();
            // Early on 1 January 1970 (UTC), or later that day: the same day in UTC, two days in
            // the zones east and west of it.
            static const long times[] = {1000, 2000, 50000};
            subkey.capabilities(s == 0 ? "sc" : "e").timestamp(times[below(3)]);
            if (chance(20)) {
                subkey.expired();
            }
        }
        if (cms) {
            const int issuer = below(100);
            if (issuer < 15) {
                b.chainID(fpr.c_str()); // a root
            } else if (issuer < 30) {
                b.chainID(std::string(40, absentLetters[below(2)]).c_str());
            } else if (issuer < 90) {
                b.chainID(poolFingerprint(below(certificates)).c_str());
            }
        }
        addUserIDs(b, cms);
        return remember(b.key(), QString(QLatin1Char(poolLetters[i])));
    }

    // A key without fingerprint (the flat model holds one; the hierarchical one skips it).
    GpgME::Key withoutFingerprint()
    {
        Test::KeyBuilder b = m_arena.key();
        b.protocol(GpgME::OpenPGP).keyListMode(0x1);
        b.subkey().capabilities("sc");
        addUserIDs(b, false);
        return remember(b.key(), QStringLiteral("-"));
    }

    // Listings of distinct pool keys (and now and then one key without fingerprint).
    std::vector<GpgME::Key> listings(int count)
    {
        std::vector<int> chosen(poolSize);
        std::iota(chosen.begin(), chosen.end(), 0);
        std::shuffle(chosen.begin(), chosen.end(), m_random);
        std::vector<GpgME::Key> result;
        for (int n = 0; n < count && n < poolSize; ++n) {
            result.push_back(listing(chosen[n]));
        }
        if (chance(5)) {
            result.push_back(withoutFingerprint());
        }
        return result;
    }

    // "B3": the pool letter and the number of the listing.
    QString name(const GpgME::Key &key) const
    {
        const auto it = m_names.find(identity(key));
        return it == m_names.end() ? QStringLiteral("?") : it->second;
    }

    // Every key, user ID and group made from the records must be gone by then.
    void release() { m_names.clear(); }

private:
    // The record behind a key: its primary subkey's key ID lies inside it (every key here has
    // a subkey).
    static const void *identity(const GpgME::Key &key) { return key.keyID(); }

    void addUserIDs(Test::KeyBuilder &b, bool cms)
    {
        static const char *const names[] = {"Ann", "Bob"};
        static const char *const mails[] = {"ann@example.org", "bob@example.org", "ann@example.net"};
        static const GpgME::UserID::Validity validities[]
            = {GpgME::UserID::Unknown, GpgME::UserID::Marginal, GpgME::UserID::Full, GpgME::UserID::Ultimate};
        for (int u = 0, userIDs = below(4); u < userIDs; ++u) {
            const char *name = names[below(2)];
            const char *mail = mails[below(3)];
            QByteArray id;
            if (cms && u == 0 && chance(25)) {
                // No common name: the name is the whole subject, in the attribute order.
                id = QByteArray("O=Example,EMAIL=") + mail;
            } else if (cms) {
                id = u == 0 ? QByteArray("CN=") + name + (chance(50) ? QByteArray(",EMAIL=") + mail : QByteArray())
                            : QByteArray("<") + mail + '>';
            } else {
                id = QByteArray(name) + " <" + mail + '>';
            }
            auto userID = b.userID(id.constData());
            userID.validity(validities[below(4)]);
            if (!cms || u > 0) {
                userID.email(mail);
            }
            if (!cms) {
                userID.name(name);
            }
        }
    }

    GpgME::Key remember(const GpgME::Key &key, const QString &prefix)
    {
        m_names[identity(key)] = prefix + QString::number(++m_made);
        return key;
    }

    std::mt19937 &m_random;
    Test::KeyArena m_arena;
    std::map<const void *, QString> m_names;
    int m_made = 0;
};

// ------------------------------------------------------------------------------------------------
// The plain reference: which keys the model holds and which issuer each hangs under.

std::string fingerprintOf(const GpgME::Key &key)
{
    const char *fpr = key.primaryFingerprint();
    return fpr ? std::string(fpr) : std::string();
}

class Reference
{
public:
    explicit Reference(bool tree) : tree(tree) { }

    void insert(const std::vector<GpgME::Key> &keys)
    {
        for (const GpgME::Key &key : keys) {
            if (key.isNull() || (tree && fingerprintOf(key).empty())) {
                continue;
            }
            held[fingerprintOf(key)] = key;
        }
        if (!tree || !hasLoop()) {
            return;
        }
        // In fingerprint order, a link that closes a loop with the links kept so far is cut.
        std::map<std::string, std::string> kept;
        std::vector<std::string> cut;
        for (const auto &[fpr, key] : held) {
            const std::string issuer = parentOf(fpr);
            if (issuer.empty()) {
                continue;
            }
            std::string up = issuer;
            while (!up.empty() && up != fpr) {
                const auto next = kept.find(up);
                up = next == kept.end() ? std::string() : next->second;
            }
            if (up == fpr) {
                cut.push_back(fpr);
            } else {
                kept[fpr] = issuer;
            }
        }
        dropped.insert(cut.begin(), cut.end());
    }

    void erase(const GpgME::Key &key)
    {
        const std::string fpr = fingerprintOf(key);
        if (!held.count(fpr) || (tree && fpr.empty())) {
            return;
        }
        if (tree && !childrenOf(fpr).empty()) {
            // The model starts afresh with the others.
            std::vector<GpgME::Key> rest;
            for (const auto &[other, listing] : held) {
                if (other != fpr) {
                    rest.push_back(listing);
                }
            }
            clearKeys();
            insert(rest);
            return;
        }
        held.erase(fpr);
        dropped.erase(fpr);
    }

    void clearKeys()
    {
        held.clear();
        dropped.clear();
    }

    // The issuer a held key hangs under; empty at the top level.
    std::string parentOf(const std::string &fpr) const
    {
        if (!tree) {
            return {};
        }
        const GpgME::Key &key = held.at(fpr);
        const char *chainID = key.chainID();
        if (!chainID || key.isRoot() || dropped.count(fpr) || !held.count(chainID)) {
            return {};
        }
        return chainID;
    }

    std::vector<std::string> childrenOf(const std::string &parent) const
    {
        std::vector<std::string> result;
        for (const auto &[fpr, key] : held) {
            if (parentOf(fpr) == parent) {
                result.push_back(fpr);
            }
        }
        return result;
    }

    // The top-level rows in order: keys, then groups.
    std::vector<std::string> topLevelKeys() const { return childrenOf({}); }

    const bool tree;
    std::map<std::string, GpgME::Key> held;
    std::set<std::string> dropped;
    std::vector<KeyGroup> groups;

private:
    bool hasLoop() const
    {
        for (const auto &[fpr, key] : held) {
            std::string up = parentOf(fpr);
            for (size_t steps = 0; !up.empty(); ++steps) {
                if (up == fpr || steps > held.size()) {
                    return true;
                }
                up = parentOf(up);
            }
        }
        return false;
    }
};

// ------------------------------------------------------------------------------------------------
// What rows show, as text.

QString groupName(const KeyGroup &group)
{
    return QStringLiteral("g:") + group.id() + QLatin1Char('/') + group.name();
}

// A row: the key's name ("B3", with "/<user ID>" on user-ID rows), a group, or a custom item.
QString rowName(const Keys &keys, const QModelIndex &index)
{
    const QVariant userID = index.data(UserIDRole);
    const auto key = index.data(KeyRole).value<GpgME::Key>();
    if (!key.isNull()) {
        QString name = keys.name(key);
        if (userID.isValid()) {
            name += QLatin1Char('/') + QString::fromUtf8(userID.value<GpgME::UserID>().id());
        }
        return name;
    }
    const QVariant group = index.data(GroupRole);
    if (group.isValid()) {
        return groupName(group.value<KeyGroup>());
    }
    const QVariant custom = index.data(Qt::UserRole);
    return custom.isValid() ? QStringLiteral("c:") + custom.toString() : QStringLiteral("(nothing)");
}

// "a(b,c),d" in row order, or with every list of siblings sorted (for proxies whose order among
// equal rows is their own).
QString describe(const Keys &keys, const QAbstractItemModel &model, bool sortSiblings, const QModelIndex &parent = {})
{
    QStringList rows;
    for (int row = 0, count = model.rowCount(parent); row < count; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = rowName(keys, index);
        if (model.rowCount(index) > 0) {
            text += QLatin1Char('(') + describe(keys, model, sortSiblings, index) + QLatin1Char(')');
        }
        rows << text;
    }
    if (sortSiblings) {
        rows.sort();
    }
    return rows.join(QLatin1Char(','));
}

QString describe(const Keys &keys, const Reference &reference, const std::string &parent = {})
{
    QStringList rows;
    for (const std::string &fpr : reference.childrenOf(parent)) {
        QString text = keys.name(reference.held.at(fpr));
        if (reference.tree && !reference.childrenOf(fpr).empty()) {
            text += QLatin1Char('(') + describe(keys, reference, fpr) + QLatin1Char(')');
        }
        rows << text;
    }
    if (parent.empty()) {
        for (const KeyGroup &group : reference.groups) {
            rows << groupName(group);
        }
    }
    return rows.join(QLatin1Char(','));
}

// The user-ID proxy's rows: the user IDs of the reference's top-level keys, then the groups.
QString describeUserIDs(const Keys &keys, const Reference &reference)
{
    QStringList rows;
    for (const std::string &fpr : reference.topLevelKeys()) {
        const GpgME::Key &key = reference.held.at(fpr);
        std::vector<GpgME::UserID> userIDs;
        if (key.protocol() == GpgME::OpenPGP) {
            userIDs = key.userIDs();
        } else {
            std::set<std::string> seen;
            for (const GpgME::UserID &userID : key.userIDs()) {
                const char *email = userID.email();
                if (email && *email && seen.insert(email).second) {
                    userIDs.push_back(userID);
                }
            }
            if (userIDs.empty()) {
                userIDs.push_back(key.userID(0));
            }
        }
        for (const GpgME::UserID &userID : userIDs) {
            rows << keys.name(key) + QLatin1Char('/') + QString::fromUtf8(userID.id());
        }
    }
    for (const KeyGroup &group : reference.groups) {
        rows << groupName(group);
    }
    return rows.join(QLatin1Char(','));
}

// The order of a combo's sort proxy, told by a class per row that rows sorting as equals share:
// equals have the same key and validity (or no user ID, or no key).
QString sortClass(const QModelIndex &index, Selection::Rows rows)
{
    GpgME::UserID userID;
    if (rows == Selection::Rows::UserIDs) {
        userID = index.data(UserIDRole).value<GpgME::UserID>();
    } else {
        const auto key = index.data(KeyRole).value<GpgME::Key>();
        if (key.isNull()) {
            return QStringLiteral("(no key)");
        }
        userID = key.userID(0);
    }
    if (userID.isNull()) {
        return QStringLiteral("(no user ID)");
    }
    const char *fpr = userID.parent().primaryFingerprint();
    return QString::fromLatin1(fpr ? fpr : "-").left(1) + QString::number(userID.validity());
}

QString describeSortOrder(const QAbstractItemModel &model, Selection::Rows rows)
{
    QStringList classes;
    for (int row = 0; row < model.rowCount(); ++row) {
        classes << sortClass(model.index(row, 0), rows);
    }
    return classes.join(QLatin1Char(','));
}

// ------------------------------------------------------------------------------------------------
// The proxies on one model.

std::vector<std::shared_ptr<const KeyFilter>> makeKeyFilters()
{
    std::vector<std::shared_ptr<const KeyFilter>> filters {nullptr};
    for (auto openPGP : {DefaultKeyFilter::Set, DefaultKeyFilter::NotSet}) {
        auto filter = std::make_shared<DefaultKeyFilter>();
        filter->setIsOpenPGP(openPGP);
        filters.push_back(filter);
    }
    auto valid = std::make_shared<DefaultKeyFilter>();
    valid->setValidity(DefaultKeyFilter::IsAtLeast);
    valid->setValidityReferenceLevel(GpgME::UserID::Full);
    filters.push_back(valid);
    auto usable = std::make_shared<DefaultKeyFilter>();
    usable->setIsBad(DefaultKeyFilter::NotSet);
    filters.push_back(usable);
    return filters;
}

// Texts of the user IDs and fingerprints, and dates as the locales and zones of the settings
// steps write the keys' creation days (M/d/yy, dd.MM.yy, yyyy/MM/dd).
const QStringList searchTexts = {QString(), QStringLiteral("ann"), QStringLiteral("BOB"), QStringLiteral("example.net"),
    QStringLiteral("CCCC"), QStringLiteral("a+b"), QStringLiteral("<"), QStringLiteral("1/1/70"),
    QStringLiteral("01.01."), QStringLiteral("12/31"), QStringLiteral("/01/02")};

// Whether a row of a key list model passes the sort/filter proxy's search and key filter by
// itself (the proxy then shows it, and every row above it), worked out from what the row shows.
bool matchesItself(const QModelIndex &row, const KeyListSortFilterProxyModel &proxy)
{
    const QRegularExpression expression = proxy.filterRegularExpression();
    const auto matches = [&expression](const QString &text) {
        return expression.pattern().isEmpty() || expression.match(text).hasMatch();
    };
    const auto key = row.data(KeyRole).value<GpgME::Key>();
    const auto group = row.data(GroupRole).value<KeyGroup>();
    bool text = false;
    if (proxy.filterKeyColumn() != 0) {
        text = matches(row.siblingAtColumn(proxy.filterKeyColumn()).data(Qt::DisplayRole).toString());
    } else if (!key.isNull()) {
        // The user IDs and the subkeys' fingerprints (no remark keys are set: no tags).
        for (const GpgME::UserID &userID : key.userIDs()) {
            text = text || matches(QString::fromUtf8(userID.id()));
        }
        for (const GpgME::Subkey &subkey : key.subkeys()) {
            text = text || matches(QString::fromLatin1(subkey.fingerprint()));
        }
    } else if (!group.isNull()) {
        text = matches(group.name());
    }
    if (!text) {
        return false;
    }
    const std::shared_ptr<const KeyFilter> filter = proxy.keyFilter();
    if (!filter) {
        return true;
    }
    if (!key.isNull()) {
        return filter->matches(key, KeyFilter::Filtering);
    }
    const auto &members = group.keys();
    return std::any_of(members.begin(), members.end(),
        [&filter](const GpgME::Key &member) { return filter->matches(member, KeyFilter::Filtering); });
}

// The rows of the model the sort/filter proxy should show ("a(b,c),d", siblings sorted): a row
// that matches by itself or has such a row below it.
QString describeFiltered(const Keys &keys, const QAbstractItemModel &model, const KeyListSortFilterProxyModel &proxy,
    bool *shown = nullptr, const QModelIndex &parent = {})
{
    QStringList rows;
    for (int row = 0, count = model.rowCount(parent); row < count; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        bool childShown = false;
        const QString children = describeFiltered(keys, model, proxy, &childShown, index);
        if (!childShown && !matchesItself(index, proxy)) {
            continue;
        }
        rows << rowName(keys, index) + (childShown ? QLatin1Char('(') + children + QLatin1Char(')') : QString());
    }
    if (shown) {
        *shown = !rows.isEmpty();
    }
    rows.sort();
    return rows.join(QLatin1Char(','));
}

// QSortFilterProxyModel's order of two sort values: no value after every value, dates by day,
// anything else as text.
bool sortsBefore(const QVariant &left, const QVariant &right, Qt::CaseSensitivity sensitivity)
{
    if (!left.isValid()) {
        return false;
    }
    if (!right.isValid()) {
        return true;
    }
    if (left.userType() == QMetaType::QDate) {
        return left.toDate() < right.toDate();
    }
    return left.toString().compare(right.toString(), sensitivity) < 0;
}

// Empty when the rows below every shown row of the proxy are in its sort order of what they show
// now (or in the model's order when it does not sort).
QString misordered(const Keys &keys, const QSortFilterProxyModel &proxy, const QModelIndex &parent = {})
{
    const int column = proxy.sortColumn();
    QModelIndex previous;
    for (int row = 0, rows = proxy.rowCount(parent); row < rows; ++row) {
        const QModelIndex index = proxy.index(row, 0, parent);
        if (previous.isValid()) {
            bool inOrder = true;
            if (column < 0) {
                inOrder = proxy.mapToSource(previous).row() < proxy.mapToSource(index).row();
            } else {
                const QVariant left = previous.siblingAtColumn(column).data(proxy.sortRole());
                const QVariant right = index.siblingAtColumn(column).data(proxy.sortRole());
                inOrder = proxy.sortOrder() == Qt::AscendingOrder
                    ? !sortsBefore(right, left, proxy.sortCaseSensitivity())
                    : !sortsBefore(left, right, proxy.sortCaseSensitivity());
            }
            if (!inOrder) {
                return QStringLiteral("%1 before %2 in column %3")
                    .arg(rowName(keys, previous), rowName(keys, index))
                    .arg(column);
            }
        }
        previous = index;
        if (const QString problem = misordered(keys, proxy, index); !problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

// What a kept row stands for: its key's fingerprint, or any group (a group row can be given
// another group in place).
QString rowIdentity(const QModelIndex &index)
{
    if (index.data(GroupRole).isValid()) {
        return QStringLiteral("a group");
    }
    return QStringLiteral("key ") + index.data(FingerprintRole).toString();
}

// Empty when the index is where the proxy has it and stands for what it stood for.
QString keptIndexProblem(const QPersistentModelIndex &index, const QString &identity)
{
    if (!index.isValid()) {
        return {};
    }
    const QAbstractItemModel *model = index.model();
    if (model->index(index.row(), index.column(), index.parent()) != QModelIndex(index)) {
        return QStringLiteral("a kept index on %1 is no index of the proxy").arg(identity);
    }
    if (const QString now = rowIdentity(index); now != identity) {
        return QStringLiteral("a kept index on %1 now stands for %2").arg(identity, now);
    }
    return {};
}

// The three proxies of a selection combo, a combo box over them and the custom items' rows kept
// as persistent indexes.
struct ComboStack
{
    ComboStack(QAbstractItemModel *source, Selection::Rows rows)
        : rows(rows)
        , filter(new SortFilterProxyModel)
        , sort(new SortAndFormatCertificatesProxyModel(rows, KeyUsage::None))
        , custom(new CustomItemsProxyModel(rows))
    {
        filter->setSourceModel(source);
        sort->setSourceModel(filter.get());
        sort->sort(0, Qt::AscendingOrder);
        custom->setSourceModel(sort.get());
        combo.setModel(custom.get());
        QObject::connect(custom.get(), &QAbstractItemModel::modelAboutToBeReset, [this]() { wasReset = true; });
    }

    // The data of the custom item on each persistent index, to be found there after a change.
    void keepCustomRows()
    {
        kept.clear();
        for (int row = 0; row < custom->rowCount(); ++row) {
            const QModelIndex index = custom->index(row, 0);
            if (!index.data(KeyRole).isValid() && index.data(Qt::UserRole).isValid()) {
                kept.emplace_back(QPersistentModelIndex(index), index.data(Qt::UserRole));
            }
        }
        const QVariant current = combo.currentData(Qt::UserRole);
        chosenCustom = combo.currentData(KeyRole).isValid() ? QVariant() : current;
        wasReset = false;
    }

    const Selection::Rows rows;
    std::unique_ptr<SortFilterProxyModel> filter;
    std::unique_ptr<SortAndFormatCertificatesProxyModel> sort;
    std::unique_ptr<CustomItemsProxyModel> custom;
    QComboBox combo;
    std::vector<std::pair<QPersistentModelIndex, QVariant>> kept;
    QVariant chosenCustom;
    QStringList leading;
    QStringList trailing;
    bool wasReset = false;
};

struct Stack
{
    Stack(bool tree, const Keys &keys)
        : reference(tree)
        , keys(keys)
        , model(tree ? Model::createHierarchicalKeyListModel(nullptr) : Model::createFlatKeyListModel(nullptr))
    {
        sortFilter.setSourceModel(model.get());
        sortFilter.sort(Model::NameColumn);
        userIDs.setSourceModel(model.get());
        sortedUserIDs.setSourceModel(&userIDs);
        sortedUserIDs.sort(Model::ValidFromColumn);
        sortedSubkeys.setSourceModel(&subkeys);
        sortedSubkeys.sort(2);
        sortedCertifications.setSourceModel(&userIDList);
        sortedCertifications.sort(5);
        rearranged.setSourceModel(model.get());
        rearranged.setSourceColumns({Model::FingerprintColumn, Model::NameColumn});
        view.setModel(&sortFilter);
        keyCombo = std::make_unique<ComboStack>(model.get(), Selection::Rows::Keys);
        userIDCombo = std::make_unique<ComboStack>(&userIDs, Selection::Rows::UserIDs);
        for (QAbstractItemModel *watched : std::initializer_list<QAbstractItemModel *> {model.get(), &sortFilter,
                 &userIDs, &sortedUserIDs, &rearranged, &subkeys, &sortedSubkeys, &userIDList, &sortedCertifications,
                 keyCombo->filter.get(), keyCombo->sort.get(), keyCombo->custom.get(), userIDCombo->filter.get(),
                 userIDCombo->sort.get(), userIDCombo->custom.get()}) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                watched, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
    }

    ~Stack()
    {
        testers.clear();
        userIDCombo.reset();
        keyCombo.reset();
    }

    QString name() const { return reference.tree ? QStringLiteral("hierarchical") : QStringLiteral("flat"); }

    // Empty when every model and proxy shows what it should.
    QString check() const
    {
        const QString expected = describe(keys, reference);
        const QString shown = describe(keys, *model, false);
        if (shown != expected) {
            return QStringLiteral("model shows\n  %1\ninstead of\n  %2").arg(shown, expected);
        }
        if (const QString rearrangedRows = describe(keys, rearranged, false); rearrangedRows != expected) {
            return QStringLiteral("column-rearranging proxy shows\n  %1\ninstead of\n  %2")
                .arg(rearrangedRows, expected);
        }
        if (const QString rows = describe(keys, userIDs, false), wanted = describeUserIDs(keys, reference);
            rows != wanted) {
            return QStringLiteral("user-ID proxy shows\n  %1\ninstead of\n  %2").arg(rows, wanted);
        }
        if (const QString rows = describe(keys, sortFilter, true), wanted = describeFiltered(keys, *model, sortFilter);
            rows != wanted) {
            return QStringLiteral("sort/filter proxy shows\n  %1\ninstead of what its search and key filter give\n  %2")
                .arg(rows, wanted);
        }
        if (const QString problem = misordered(keys, sortFilter); !problem.isEmpty()) {
            return QStringLiteral("sort/filter proxy sorts ") + problem;
        }
        for (const auto &[sorted, name] : {std::pair<const QSortFilterProxyModel *, const char *> {
                                               &sortedUserIDs, "sort proxy over the user-ID proxy"},
                 {&sortedSubkeys, "sort proxy over the subkey list"},
                 {&sortedCertifications, "sort proxy over the user-ID list"}}) {
            if (const QString problem = misordered(keys, *sorted); !problem.isEmpty()) {
                return QLatin1String(name) + QStringLiteral(" sorts ") + problem;
            }
        }
        for (const auto &[index, identity] : kept) {
            if (const QString problem = keptIndexProblem(index, identity); !problem.isEmpty()) {
                return QStringLiteral("sort/filter proxy: ") + problem;
            }
        }
        for (const QModelIndex &index : view.selectionModel()->selectedIndexes()) {
            if (const QString problem = keptIndexProblem(index, rowIdentity(index)); !problem.isEmpty()) {
                return QStringLiteral("sort/filter proxy's selection: ") + problem;
            }
        }
        {
            KeyListSortFilterProxyModel fresh;
            fresh.setFilterRegularExpression(sortFilter.filterRegularExpression());
            fresh.setFilterKeyColumn(sortFilter.filterKeyColumn());
            fresh.setKeyFilter(sortFilter.keyFilter());
            fresh.setSourceModel(model.get());
            if (const QString rows = describe(keys, sortFilter, true), wanted = describe(keys, fresh, true);
                rows != wanted) {
                return QStringLiteral("sort/filter proxy shows\n  %1\ninstead of\n  %2").arg(rows, wanted);
            }
        }
        const int options = model->toolTipOptions();
        if (const QString problem = Test::modelMismatch(*model, options); !problem.isEmpty()) {
            return QStringLiteral("model cell ") + problem;
        }
        // The proxies pass on the source's tool tips (and the sort/filter proxy every cell): their
        // rows' names and looks tell that each row shows its own.
        if (const QString problem = Test::modelMismatch(sortFilter, options, Test::Looks); !problem.isEmpty()) {
            return QStringLiteral("sort/filter proxy cell ") + problem;
        }
        if (const QString problem = Test::modelMismatch(userIDs, options, Test::AllColumns | Test::Looks);
            !problem.isEmpty()) {
            return QStringLiteral("user-ID proxy cell ") + problem;
        }
        for (const ComboStack *combo : {keyCombo.get(), userIDCombo.get()}) {
            if (const QString problem = checkCombo(*combo); !problem.isEmpty()) {
                return (combo == keyCombo.get() ? QStringLiteral("key combo: ") : QStringLiteral("user-ID combo: "))
                    + problem;
            }
        }
        return {};
    }

    QString checkCombo(const ComboStack &combo) const
    {
        SortFilterProxyModel freshFilter;
        freshFilter.setFilterRegularExpression(combo.filter->filterRegularExpression());
        freshFilter.setKeyFilter(combo.filter->keyFilter());
        freshFilter.alwaysAcceptedFingerprint = combo.filter->alwaysAcceptedFingerprint;
        freshFilter.setSourceModel(combo.filter->sourceModel());
        if (const QString rows = describe(keys, *combo.filter, true), wanted = describe(keys, freshFilter, true);
            rows != wanted) {
            return QStringLiteral("filter proxy shows\n  %1\ninstead of\n  %2").arg(rows, wanted);
        }
        SortAndFormatCertificatesProxyModel freshSort(combo.rows, KeyUsage::None);
        freshSort.setSourceModel(combo.filter.get());
        freshSort.sort(0, Qt::AscendingOrder);
        if (const QString order = describeSortOrder(*combo.sort, combo.rows),
            wanted = describeSortOrder(freshSort, combo.rows);
            order != wanted) {
            return QStringLiteral("sort proxy orders\n  %1\ninstead of\n  %2").arg(order, wanted);
        }
        QStringList wanted = combo.leading;
        for (int row = 0; row < combo.sort->rowCount(); ++row) {
            wanted << rowName(keys, combo.sort->index(row, 0));
        }
        wanted << combo.trailing;
        QStringList rows;
        for (int row = 0; row < combo.custom->rowCount(); ++row) {
            rows << rowName(keys, combo.custom->index(row, 0));
        }
        if (rows != wanted) {
            return QStringLiteral("custom items proxy shows\n  %1\ninstead of\n  %2")
                .arg(rows.join(QLatin1Char(',')), wanted.join(QLatin1Char(',')));
        }
        for (const auto &[index, data] : combo.kept) {
            if (index.isValid() && index.data(Qt::UserRole) != data) {
                return QStringLiteral("a kept index on custom item %1 now shows %2")
                    .arg(data.toString(), rowName(keys, index));
            }
            if (!index.isValid() && !combo.wasReset
                && (combo.leading + combo.trailing).contains(QStringLiteral("c:") + data.toString())) {
                return QStringLiteral("a kept index on custom item %1 was lost").arg(data.toString());
            }
        }
        if (combo.chosenCustom.isValid() && !combo.wasReset
            && (combo.leading + combo.trailing).contains(QStringLiteral("c:") + combo.chosenCustom.toString())
            && combo.combo.currentData(Qt::UserRole) != combo.chosenCustom) {
            return QStringLiteral("the chosen custom item %1 is no longer chosen (now %2)")
                .arg(combo.chosenCustom.toString(), combo.combo.currentText());
        }
        return {};
    }

    Reference reference;
    const Keys &keys;
    std::unique_ptr<Model> model;
    KeyListSortFilterProxyModel sortFilter;
    // A view of the sort/filter proxy with expanded rows and a selection, and indexes kept on
    // some of its rows with what they stand for.
    QTreeView view;
    std::vector<std::pair<QPersistentModelIndex, QString>> kept;
    UserIDProxyModel userIDs;
    KeyListSortFilterProxyModel sortedUserIDs;
    // One of the keys, as an application shows it in detail.
    SubkeyListModel subkeys;
    QSortFilterProxyModel sortedSubkeys;
    UserIDListModel userIDList;
    QSortFilterProxyModel sortedCertifications;
    KeyRearrangeColumnsProxyModel rearranged;
    std::unique_ptr<ComboStack> keyCombo;
    std::unique_ptr<ComboStack> userIDCombo;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// ------------------------------------------------------------------------------------------------
// One random step, applied alike to both stacks.

class Sequence
{
public:
    explicit Sequence(unsigned seed) : m_random(seed), m_detailsRandom(~seed), m_keys(m_random)
    {
        m_stacks.push_back(std::make_unique<Stack>(false, m_keys));
        m_stacks.push_back(std::make_unique<Stack>(true, m_keys));
    }

    ~Sequence()
    {
        for (auto &stack : m_stacks) {
            stack->reference.clearKeys();
            stack->reference.groups.clear();
        }
        m_stacks.clear();
        m_keys.release();
    }

    // Performs one step; the proxies are then asked for rows as views ask.
    void step()
    {
        keepAsAView();
        doStep();
        showDetails();
        askAsAView();
    }

private:
    void doStep()
    {
        for (auto &stack : m_stacks) {
            stack->keyCombo->keepCustomRows();
            stack->userIDCombo->keepCustomRows();
        }
        const int kind = m_keys.below(100);
        if (kind < 28) {
            const auto keys = m_keys.listings(1 + m_keys.below(4));
            note(QStringLiteral("addKeys ") + names(keys));
            forEach([&keys](Stack &s) {
                s.model->addKeys(keys);
                s.reference.insert(keys);
            });
            return;
        }
        if (kind < 46) {
            const GpgME::Key key
                = m_keys.chance(3) ? m_keys.withoutFingerprint() : m_keys.listing(m_keys.below(poolSize));
            note(QStringLiteral("addKey ") + names({key}));
            forEach([&key](Stack &s) {
                s.model->addKey(key);
                s.reference.insert({key});
            });
            return;
        }
        if (kind < 60) {
            const GpgME::Key key = m_keys.listing(m_keys.below(poolSize));
            note(QStringLiteral("removeKey ") + m_keys.name(key));
            forEach([&key](Stack &s) {
                s.model->removeKey(key);
                s.reference.erase(key);
            });
            return;
        }
        if (kind < 64) {
            const auto keys = m_keys.listings(m_keys.below(7));
            note(QStringLiteral("setKeys ") + names(keys));
            forEach([&keys](Stack &s) {
                s.model->setKeys(keys);
                s.reference.clearKeys();
                s.reference.insert(keys);
            });
            return;
        }
        if (kind < 74) {
            groupStep();
            return;
        }
        if (kind < 76) {
            const int which = m_keys.below(3);
            const Model::ItemTypes types = which == 0 ? Model::Keys : which == 1 ? Model::Groups : Model::All;
            note(QStringLiteral("clear %1").arg(int(types)));
            forEach([types](Stack &s) {
                s.model->clear(types);
                if (types & Model::Keys) {
                    s.reference.clearKeys();
                }
                if (types & Model::Groups) {
                    s.reference.groups.clear();
                }
            });
            return;
        }
        if (kind < 88) {
            sortFilterStep();
            return;
        }
        if (kind < 93) {
            settingsStep();
            return;
        }
        comboStep();
    }

    // The subkey and user-ID lists show one of the held keys now and then. Chosen with a random
    // sequence of their own, so that the steps of a seed stay what they were without them.
    void showDetails()
    {
        const std::map<std::string, GpgME::Key> &held = m_stacks.front()->reference.held;
        if (held.empty() || m_detailsRandom() % 100 >= 30) {
            return;
        }
        const GpgME::Key key = std::next(held.begin(), long(m_detailsRandom() % held.size()))->second;
        note(QStringLiteral("details of ") + m_keys.name(key));
        forEach([&key](Stack &s) {
            s.subkeys.setKey(key);
            s.userIDList.setKey(key);
        });
    }

public:
    // The hierarchical model's rows.
    QString describe() const { return ::describe(m_keys, *m_stacks.back()->model, false); }

    QString check() const
    {
        if (!m_unannounced.isEmpty()) {
            return m_unannounced;
        }
        for (const auto &stack : m_stacks) {
            if (const QString problem = stack->check(); !problem.isEmpty()) {
                return stack->name() + QStringLiteral(" model: ") + problem;
            }
        }
        return {};
    }

private:
    // Says what the step does before it does it, for a failure within it.
    static void note(const QString &what) { currentContext += QStringLiteral(" (%1)").arg(what); }

    template<typename F>
    void forEach(F f)
    {
        for (auto &stack : m_stacks) {
            f(*stack);
        }
    }

    QString names(const std::vector<GpgME::Key> &keys) const
    {
        QStringList result;
        for (const GpgME::Key &key : keys) {
            const char *chainID = key.chainID();
            result << m_keys.name(key) + (chainID ? QStringLiteral("<") + QLatin1Char(chainID[0]) : QString());
        }
        return result.join(QLatin1Char(' '));
    }

    KeyGroup randomGroup()
    {
        std::vector<GpgME::Key> members;
        for (int n = m_keys.below(3); n > 0; --n) {
            members.push_back(m_keys.listing(m_keys.below(poolSize)));
        }
        return KeyGroup(QStringLiteral("g%1").arg(m_keys.below(3)), QStringLiteral("n%1").arg(++m_groupNames), members,
            KeyGroup::ApplicationConfig);
    }

    void groupStep()
    {
        const int kind = m_keys.below(4);
        if (kind == 0) {
            const KeyGroup group = randomGroup();
            note(QStringLiteral("addGroup ") + groupName(group));
            forEach([&group](Stack &s) {
                s.model->addGroup(group);
                s.reference.groups.push_back(group);
            });
            return;
        }
        if (kind == 1) {
            const KeyGroup group = randomGroup();
            note(QStringLiteral("removeGroup ") + groupName(group));
            forEach([&group](Stack &s) {
                s.model->removeGroup(group);
                auto &groups = s.reference.groups;
                const auto it = std::find_if(groups.begin(), groups.end(), [&group](const KeyGroup &held) {
                    return held.source() == group.source() && held.id() == group.id();
                });
                if (it != groups.end()) {
                    groups.erase(it);
                }
            });
            return;
        }
        if (kind == 2) {
            std::vector<KeyGroup> groups;
            for (int n = m_keys.below(3); n > 0; --n) {
                groups.push_back(randomGroup());
            }
            note(QStringLiteral("setGroups %1").arg(groups.size()));
            forEach([&groups](Stack &s) {
                s.model->setGroups(groups);
                s.reference.groups = groups;
            });
            return;
        }
        // A group row edited in place.
        const KeyGroup group = randomGroup();
        const int position = m_keys.below(3);
        note(QStringLiteral("setData group %1 to %2").arg(position).arg(groupName(group)));
        forEach([&group, position](Stack &s) {
            if (size_t(position) >= s.reference.groups.size()) {
                return;
            }
            const int row = int(s.reference.topLevelKeys().size()) + position;
            QVERIFY(s.model->setData(s.model->index(row, 0), QVariant::fromValue(group)));
            s.reference.groups[position] = group;
        });
    }

    void sortFilterStep()
    {
        const int kind = m_keys.below(5);
        if (kind == 0) {
            const QString text = searchTexts.at(m_keys.below(int(searchTexts.size())));
            note(QStringLiteral("sort/filter proxy searches \"%1\"").arg(text));
            forEach([&text](Stack &s) { s.sortFilter.setFilterFixedString(text); });
            return;
        }
        if (kind == 1) {
            const QRegularExpression expression(QStringLiteral("a\u2028n|bo+b"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::ExtendedPatternSyntaxOption);
            note(QStringLiteral("sort/filter proxy searches an extended pattern"));
            forEach([&expression](Stack &s) { s.sortFilter.setFilterRegularExpression(expression); });
            return;
        }
        if (kind == 2) {
            const int filter = m_keys.below(int(m_keyFilters.size()));
            note(QStringLiteral("sort/filter proxy key filter %1").arg(filter));
            forEach([this, filter](Stack &s) { s.sortFilter.setKeyFilter(m_keyFilters[filter]); });
            return;
        }
        if (kind == 3) {
            const int column = m_keys.chance(80) ? 0 : m_keys.chance(50) ? Model::EMailColumn : Model::ValidFromColumn;
            note(QStringLiteral("sort/filter proxy filter column %1").arg(column));
            forEach([column](Stack &s) { s.sortFilter.setFilterKeyColumn(column); });
            return;
        }
        static const int columns[] = {-1, Model::NameColumn, Model::KeyIDColumn, Model::FingerprintColumn,
            Model::ValidFromColumn, Model::ValidUntilColumn, Model::SummaryColumn};
        const int column = columns[m_keys.below(int(std::size(columns)))];
        const Qt::SortOrder order = m_keys.chance(50) ? Qt::AscendingOrder : Qt::DescendingOrder;
        note(QStringLiteral("sort/filter proxy sorts by %1").arg(column));
        forEach([column, order](Stack &s) { s.sortFilter.sort(column, order); });
    }

    // The sort/filter proxy is asked for rows as a view asks when every shown row is expanded,
    // and for every key's row and a selection of every source row as a view that restores its
    // selection asks (rows below hidden rows included). After every step.
    void askAsAView()
    {
        forEach([](Stack &s) {
            const std::function<void(const QModelIndex &)> expand = [&s, &expand](const QModelIndex &parent) {
                for (int row = 0, rows = s.sortFilter.rowCount(parent); row < rows; ++row) {
                    const QModelIndex index = s.sortFilter.index(row, 0, parent);
                    if (s.sortFilter.hasChildren(index)) {
                        expand(index);
                    }
                }
            };
            expand({});
            QItemSelection everyRow;
            const std::function<void(const QModelIndex &)> select
                = [&s, &everyRow, &select](const QModelIndex &parent) {
                      for (int row = 0, rows = s.model->rowCount(parent); row < rows; ++row) {
                          const QModelIndex index = s.model->index(row, 0, parent);
                          everyRow.select(index, index);
                          s.sortFilter.mapFromSource(index);
                          select(index);
                      }
                  };
            select({});
            s.sortFilter.mapSelectionFromSource(everyRow);
            for (const auto &[fpr, key] : s.reference.held) {
                s.sortFilter.index(key);
            }
        });
    }

    // The view of the sort/filter proxy expands and collapses rows and selects about a third of
    // them, and indexes are kept on about a third, as a view and its users keep them across a
    // change.
    void keepAsAView()
    {
        forEach([this](Stack &s) {
            s.kept.clear();
            QItemSelection selection;
            const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
                for (int row = 0, rows = s.sortFilter.rowCount(parent); row < rows; ++row) {
                    const QModelIndex index = s.sortFilter.index(row, 0, parent);
                    if (m_keys.chance(33)) {
                        s.kept.emplace_back(index, rowIdentity(index));
                    }
                    if (m_keys.chance(33)) {
                        selection.select(index, index.siblingAtColumn(Model::ColumnCount - 1));
                    }
                    if (s.sortFilter.hasChildren(index)) {
                        if (m_keys.chance(60)) {
                            s.view.expand(index);
                        } else {
                            s.view.collapse(index);
                        }
                        visit(index);
                    }
                }
            };
            visit({});
            s.view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        });
    }

    // What texts and looks come from changes; a pass of the event loop follows, then the rows
    // are asked for as a view paints them, and another pass follows.
    void settingsStep()
    {
        std::vector<std::tuple<const QAbstractItemModel *, std::unique_ptr<Test::Snapshot>,
            std::unique_ptr<Test::Announcements>>>
            watches;
        forEach([&watches](Stack &s) {
            for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *> {
                     s.model.get(), &s.userIDs, &s.rearranged, &s.subkeys, &s.userIDList}) {
                watches.emplace_back(
                    model, std::make_unique<Test::Snapshot>(*model), std::make_unique<Test::Announcements>(model));
            }
        });
        const int kind = m_keys.below(6);
        if (kind == 0) {
            static const QStringList orders[]
                = {{}, {QStringLiteral("C"), QStringLiteral("O"), QStringLiteral("OU"), QStringLiteral("CN")},
                    {QStringLiteral("EMAIL"), QStringLiteral("_X_"), QStringLiteral("CN")}};
            const int which = m_keys.below(3);
            note(QStringLiteral("attribute order %1").arg(which));
            DNAttributes::setOrder(orders[which]);
        } else if (kind == 1) {
            static const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Japanese, QLocale::Japan)};
            const int which = m_keys.below(3);
            note(QStringLiteral("default locale %1").arg(locales[which].name()));
            QLocale::setDefault(locales[which]);
        } else if (kind == 2) {
            // The keys' times are on 1 January 1970 (UTC): some a day earlier west of it, some a
            // day later east of it.
            static const char *const zones[] = {"UTC", "America/New_York", "Pacific/Kiritimati"};
            const char *zone = zones[m_keys.below(3)];
            note(QStringLiteral("time zone %1").arg(QLatin1String(zone)));
            qputenv("TZ", zone);
            tzset();
        } else if (kind == 3) {
            QFont font = QApplication::font();
            font.setPointSize(8 + m_keys.below(6));
            font.setBold(m_keys.chance(30));
            note(QStringLiteral("application font %1").arg(font.toString()));
            QApplication::setFont(font);
        } else if (kind == 4) {
            const int which = m_keys.below(int(std::size(filterConfigs)));
            note(QStringLiteral("key filters reloaded with configuration %1").arg(which));
            writeFilterConfig(filterConfigs[which]);
            KeyFilterManager::instance()->reload();
        } else {
            const bool chosen = m_keys.chance(50);
            note(QStringLiteral("colour scheme %1").arg(chosen ? QStringLiteral("chosen") : QStringLiteral("none")));
            TvColorSchemeManager::instance()->activateScheme(chosen ? QStringLiteral("Breeze") : QString());
        }
        QCoreApplication::processEvents();
        askAsAView();
        QCoreApplication::processEvents();
        // Every cell that shows the change now was announced.
        for (const auto &[model, before, announced] : watches) {
            int changed = 0;
            const Test::Snapshot after(*model);
            if (const QString missed = Test::unannounced(*before, after, *announced, &changed); !missed.isEmpty()) {
                m_unannounced = QStringLiteral("a changed cell was not announced:\n") + missed;
                return;
            }
        }
    }

    // Appearance filters for the key filter steps (written only where the test runs with
    // configuration folders of its own).
    static constexpr const char *filterConfigs[] = {"",
        "[Key Filter #1]\nid=expired-look\nis-expired=true\nforeground-color=255,0,0\nfont-bold=true\n"
        "match-contexts=appearance\n",
        "[Key Filter #1]\nid=openpgp-look\nis-openpgp-key=true\nbackground-color=0,0,255\nfont-italic=true\n"
        "match-contexts=appearance\n"
        "[Key Filter "
        "#2]\nid=full-look\nis-at-least-validity=full\nforeground-color=0,128,0\nmatch-contexts=appearance\n"};

    static void writeFilterConfig(const char *text)
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir().mkpath(config)) {
            return;
        }
        QFile file(config + QStringLiteral("/libvemorarc"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
        }
    }

    void comboStep()
    {
        const bool userIDs = m_keys.chance(50);
        const QString which = userIDs ? QStringLiteral("user-ID combo ") : QStringLiteral("key combo ");
        const int kind = m_keys.below(7);
        const auto each = [this, userIDs](auto f) {
            forEach([&f, userIDs](Stack &s) { f(userIDs ? *s.userIDCombo : *s.keyCombo); });
        };
        if (kind == 0) {
            const int filter = m_keys.below(int(m_keyFilters.size()));
            note(which + QStringLiteral("key filter %1").arg(filter));
            each([this, filter](ComboStack &c) { c.filter->setKeyFilter(m_keyFilters[filter]); });
            return;
        }
        if (kind == 1) {
            const QString text = searchTexts.at(m_keys.below(int(searchTexts.size())));
            note(which + QStringLiteral("id filter \"%1\"").arg(text));
            each([&text](ComboStack &c) { c.filter->setIdFilter(text); });
            return;
        }
        if (kind == 2) {
            const QString fpr
                = m_keys.chance(30) ? QString() : QString::fromStdString(poolFingerprint(m_keys.below(poolSize)));
            note(which + QStringLiteral("always accepts %1").arg(fpr.left(1)));
            each([&fpr](ComboStack &c) {
                c.filter->alwaysAcceptedFingerprint = fpr;
                c.filter->invalidate();
            });
            return;
        }
        if (kind == 3 || kind == 4) {
            const bool prepend = kind == 3;
            const QString data = QStringLiteral("i%1").arg(++m_customItems);
            note(which + (prepend ? QStringLiteral("prepends ") : QStringLiteral("appends ")) + data);
            each([prepend, &data](ComboStack &c) {
                auto item = new Selection::CustomItem {QIcon(), data, data, QString()};
                if (prepend) {
                    c.custom->prependItem(item);
                    c.leading.prepend(QStringLiteral("c:") + data);
                } else {
                    c.custom->appendItem(item);
                    c.trailing.append(QStringLiteral("c:") + data);
                }
            });
            return;
        }
        if (kind == 5) {
            const QString data = QStringLiteral("i%1").arg(1 + m_keys.below(std::max(m_customItems, 1)));
            note(which + QStringLiteral("removes ") + data);
            each([&data](ComboStack &c) {
                c.custom->removeItem(data);
                const QString name = QStringLiteral("c:") + data;
                if (!c.leading.removeOne(name)) {
                    c.trailing.removeOne(name);
                }
            });
            return;
        }
        // The user chooses an entry, most often a custom one.
        const int pick = m_keys.below(1000);
        note(which + QStringLiteral("chooses entry %1").arg(pick));
        each([pick](ComboStack &c) {
            const int count = c.custom->rowCount();
            if (count == 0) {
                return;
            }
            const int customs = int(c.leading.size() + c.trailing.size());
            int row = pick % count;
            if (customs > 0 && pick % 3 != 0) {
                const int n = pick % customs;
                row = n < c.leading.size() ? n : count - customs + n;
            }
            c.combo.setCurrentIndex(row);
            // A choice of the user's own, not one to keep.
            c.chosenCustom.clear();
        });
    }

    std::mt19937 m_random;
    std::mt19937 m_detailsRandom;
    Keys m_keys;
    std::vector<std::unique_ptr<Stack>> m_stacks;
    const std::vector<std::shared_ptr<const KeyFilter>> m_keyFilters = makeKeyFilters();
    int m_customItems = 0;
    int m_groupNames = 0;
    // A settings step's cell that changed without an announcement.
    QString m_unannounced;
};

} // namespace

class RandomChangesTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<KeyCache> cache;

private Q_SLOTS:
    void initTestCase()
    {
        // Listed and empty: nothing that a cell looks up waits for the engine.
        cache = Test::fillKeyCache();
        previousHandler = qInstallMessageHandler(contextHandler);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        Test::emptyKeyCache(cache);
    }

    void randomSequences()
    {
        const unsigned first = environmentNumber("VEMO_MODEL_SEED", 700569);
        // A few seconds under the sanitizers; the environment makes a longer campaign.
        const unsigned seeds = environmentNumber("VEMO_MODEL_SEEDS", 2);
        const unsigned steps = environmentNumber("VEMO_MODEL_STEPS", 30);
        const bool verbose = environmentNumber("VEMO_MODEL_VERBOSE", 0) != 0;
        QElapsedTimer timer;
        timer.start();
        // A line per seed, and every few seconds within a long one: the runner takes a test that
        // prints nothing for its stall limit for a hung one, and a long campaign is not.
        QElapsedTimer sinceLine;
        sinceLine.start();
        for (unsigned seed = first; seed - first < seeds; ++seed) {
            Sequence sequence(seed);
            for (unsigned n = 1; n <= steps; ++n) {
                if (sinceLine.hasExpired(Vemo::Test::scaledMs(5000))) {
                    qInfo("seed %u: step %u of %u", seed, n, steps);
                    sinceLine.restart();
                }
                currentContext = QStringLiteral("seed %1 step %2").arg(seed).arg(n);
                sequence.step();
                if (verbose) {
                    qInfo("%s: %s", qPrintable(currentContext), qPrintable(sequence.describe()));
                }
                if (QTest::currentTestFailed()) {
                    QFAIL(qPrintable(currentContext));
                }
                if (const QString problem = sequence.check(); !problem.isEmpty()) {
                    QFAIL(qPrintable(currentContext + QStringLiteral(": ") + problem));
                }
            }
            qInfo("seed %u: %u steps passed (%u of %u seeds, %lld ms)", seed, steps, seed - first + 1, seeds,
                timer.elapsed());
            sinceLine.restart();
        }
        currentContext.clear();
        qInfo("%u seeds of %u steps from seed %u in %lld ms", seeds, steps, first, timer.elapsed());
    }
};

QTEST_MAIN(RandomChangesTest)

#include "tst_randomchanges.moc"
