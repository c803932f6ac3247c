/*
 * Keeps the process-wide ordered list of key filters and answers queries about it. reload() fills
 * the list with the built-in filters, then with filters built from the configuration groups that
 * loadKeyFilterConfigGroups() selects and sorts, then fits the default filters to the protocol. A
 * Model exposes the same vector to views, and each change of the vector is wrapped in a model
 * reset. Lookups by key, id or index scan the list in order and return a shared empty pointer on
 * no match; appearance queries take the first matching filter with a usable value, except the
 * font, which merges every matching description.
 */
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/filters/keyfiltermanager_p.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/tvconfigbasedkeyfilter.h>

#include <Vemo/keycache/keyhelpers.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/platform/tvsharedconfig.h>
#include <Vemo/qgpgme/stablesort_p.h>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>

using namespace Vemo;

namespace {

// Built-in specificities count down from the largest unsigned value: All gets the maximum, the
// others the maximum minus 2 to 7.
constexpr unsigned int maxSpecificity = std::numeric_limits<unsigned int>::max();

// Every built-in filter offers itself for restricting lists only (no appearance) and leaves out
// disabled keys.
class BuiltInKeyFilter : public DefaultKeyFilter
{
public:
    // The subclasses add their own criteria in their constructor bodies, after these common ones.
    BuiltInKeyFilter(const char *id, const QString &name, const QString &description, unsigned int specificity)
    {
        setId(QLatin1String(id));
        setName(name);
        setDescription(description);
        setSpecificity(specificity);
        setMatchContexts(Filtering);
        setDisabled(NotSet);
    }
};

class MyCertificatesKeyFilter : public BuiltInKeyFilter
{
public:
    MyCertificatesKeyFilter()
        : BuiltInKeyFilter("my-certificates", tvi18nc("My own Certificates", "My Own"),
              tvi18n("My own certificates (except disabled ones)"), maxSpecificity - 2)
    {
        // Only keys with a secret part match.
        setHasSecret(Set);
    }
};

class FullCertificatesKeyFilter : public BuiltInKeyFilter
{
public:
    FullCertificatesKeyFilter()
        : BuiltInKeyFilter("trusted-certificates", tvi18nc("Certified Certificates", "Certified"),
              tvi18n("Certificates for which the primary user ID is certified (except disabled ones)"),
              maxSpecificity - 4)
    {
        setRevoked(NotSet);
        // IsAtLeast with reference level Full: only keys whose validity is Full or higher pass,
        // and revoked keys are left out as well.
        setValidity(IsAtLeast);
        setValidityReferenceLevel(GpgME::UserID::Full);
    }
};

class OtherCertificatesKeyFilter : public BuiltInKeyFilter
{
public:
    OtherCertificatesKeyFilter()
        : BuiltInKeyFilter("other-certificates", tvi18nc("Not Certified Certificates", "Not Certified"),
              tvi18n("Certificates for which the primary user ID is not certified (except disabled ones)"),
              maxSpecificity - 6)
    {
        // Own keys are left out here, though Certified does not leave them out.
        setHasSecret(NotSet);
        setValidity(IsAtMost);
        setValidityReferenceLevel(GpgME::UserID::Marginal);
    }
};

class AllCertificatesKeyFilter : public BuiltInKeyFilter
{
public:
    AllCertificatesKeyFilter()
        : BuiltInKeyFilter("all-certificates", tvi18nc("All Certificates", "All"),
              tvi18n("All certificates (except disabled ones)"), maxSpecificity)
    { }
};

class UncertifiedOpenPGPKeysFilter : public BuiltInKeyFilter
{
public:
    UncertifiedOpenPGPKeysFilter()
        : BuiltInKeyFilter("not-certified-certificates", tvi18nc("Certificates to certify by the user", "To Certify"),
              tvi18n("Certificates that are not fully certified and that you may want to certify yourself "
                     "(except disabled ones)"),
              maxSpecificity - 7)
    {
        // Only OpenPGP keys that are not bad; the validity test itself is in matches() below.
        setIsOpenPGP(Set);
        setIsBad(NotSet);
    }

    bool matches(const GpgME::Key &key, MatchContexts contexts) const override
    {
        // A key matches when the common criteria pass and at least one of its user IDs falls short
        // of full validity.
        return DefaultKeyFilter::matches(key, contexts) && !allUserIDsHaveFullValidity(key);
    }

    bool matches(const GpgME::UserID &userID, MatchContexts contexts) const override
    {
        // A user ID is judged by its key's criteria plus its own validity, so a fully valid user
        // ID of an otherwise uncertified key does not match.
        return DefaultKeyFilter::matches(userID.parent(), contexts) && userID.validity() < GpgME::UserID::Full;
    }
};

class KeyFullyCertifiedFilter : public BuiltInKeyFilter
{
public:
    KeyFullyCertifiedFilter()
        : BuiltInKeyFilter("full-certificates", tvi18nc("Fully Certified Certificates", "Fully Certified"),
              tvi18n("Certificates for which all user IDs are certified (except disabled ones)"), maxSpecificity - 3)
    { }

    bool matches(const GpgME::Key &key, MatchContexts contexts) const override
    {
        // The counterpart of the test above: every user ID must have full validity.
        return DefaultKeyFilter::matches(key, contexts) && allUserIDsHaveFullValidity(key);
    }

    bool matches(const GpgME::UserID &userID, MatchContexts contexts) const override
    {
        return DefaultKeyFilter::matches(userID.parent(), contexts) && userID.validity() >= GpgME::UserID::Full;
    }
};

class KeyNotValidFilter : public BuiltInKeyFilter
{
public:
    KeyNotValidFilter()
        : BuiltInKeyFilter("not-validated-certificates",
              tvi18nc("Not Fully Certified Certificates", "Not Fully Certified"),
              tvi18n("Certificates for which not all user IDs are certified (except disabled ones)"),
              maxSpecificity - 5)
    { }

    bool matches(const GpgME::Key &key, MatchContexts contexts) const override
    {
        // The same test as UncertifiedOpenPGPKeysFilter, without its OpenPGP and bad-key
        // restrictions.
        return DefaultKeyFilter::matches(key, contexts) && !allUserIDsHaveFullValidity(key);
    }

    bool matches(const GpgME::UserID &userID, MatchContexts contexts) const override
    {
        return DefaultKeyFilter::matches(userID.parent(), contexts) && userID.validity() < GpgME::UserID::Full;
    }
};

// Never destroyed: a reference to it may be held past the end of main().
const std::shared_ptr<KeyFilter> &nullFilter()
{
    // The pointer it holds stays empty, so callers test the returned reference for null to detect
    // no match.
    static const auto *const filter = new std::shared_ptr<KeyFilter>;
    return *filter;
}

} // namespace

// filter must not be null: every role but the default one dereferences it. DecorationRole gives
// the theme icon name as a string, not a QIcon.
QVariant Vemo::filterData(const std::shared_ptr<KeyFilter> &filter, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return filter->name();
    case Qt::DecorationRole:
        return filter->icon();
    case Qt::ToolTipRole:
        return filter->description();
    case KeyFilterManager::FilterIdRole:
        return filter->id();
    case KeyFilterManager::FilterMatchContextsRole:
        return QVariant::fromValue(filter->availableMatchContexts());
    case KeyFilterManager::FilterRole:
        return QVariant::fromValue(filter);
    default:
        return {};
    }
}

void Vemo::adjustFiltersToProtocol(std::vector<std::shared_ptr<KeyFilter>> &filters, GpgME::Protocol protocol)
{
    // Any other protocol, UnknownProtocol included, leaves the list untouched.
    if (protocol != GpgME::OpenPGP && protocol != GpgME::CMS) {
        return;
    }
    const DefaultKeyFilter::TriState wanted
        = protocol == GpgME::OpenPGP ? DefaultKeyFilter::Set : DefaultKeyFilter::NotSet;
    const DefaultKeyFilter::TriState contradicting
        = protocol == GpgME::OpenPGP ? DefaultKeyFilter::NotSet : DefaultKeyFilter::Set;
    // Only DefaultKeyFilter instances are inspected; one that demands the other protocol is
    // erased, e.g. under CMS a filter whose isOpenPGP is Set.
    filters.erase(std::remove_if(filters.begin(), filters.end(),
                      [contradicting](const std::shared_ptr<KeyFilter> &filter) {
                          const auto defaultFilter = dynamic_cast<const DefaultKeyFilter *>(filter.get());
                          return defaultFilter && defaultFilter->isOpenPGP() == contradicting;
                      }),
        filters.end());
    // The survivors, including those that left the protocol open, are then made to require it, so
    // every default filter left matches only keys of that protocol.
    for (const std::shared_ptr<KeyFilter> &filter : filters) {
        if (auto defaultFilter = dynamic_cast<DefaultKeyFilter *>(filter.get())) {
            defaultFilter->setIsOpenPGP(wanted);
        }
    }
}

namespace {

class Model : public QAbstractListModel
{
public:
    // Holds a reference to the manager's vector, not a copy, so it sees each change; the vector
    // must outlive the model.
    explicit Model(const std::vector<std::shared_ptr<KeyFilter>> &filters) : m_filters(filters) { }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // Flat list: only the root has rows.
        return parent.isValid() ? 0 : static_cast<int>(m_filters.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rejects indexes of other models and rows out of range, e.g. an index kept across a
        // reload that shortened the list.
        if (!index.isValid() || index.model() != this || index.row() < 0
            || static_cast<std::size_t>(index.row()) >= m_filters.size()) {
            return {};
        }
        const std::shared_ptr<KeyFilter> &filter = m_filters[index.row()];
        return filterData(filter, role);
    }

    // Public wrappers so the manager can bracket its changes to the vector with the protected
    // reset calls.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    const std::vector<std::shared_ptr<KeyFilter>> &m_filters;
};

} // namespace

class KeyFilterManager::Private
{
public:
    std::vector<std::shared_ptr<KeyFilter>> filters;
    // Declared after filters, so it binds to an already constructed vector and is destroyed before
    // it.
    Model model {filters};
    GpgME::Protocol protocol = GpgME::UnknownProtocol;
};

KeyFilterManager *KeyFilterManager::mSelf = nullptr;

KeyFilterManagerBirths &KeyFilterManagerBirths::instance()
{
    static KeyFilterManagerBirths *const births = new KeyFilterManagerBirths;
    return *births;
}

KeyFilterManager *KeyFilterManager::instance()
{
    // The constructor stores itself in mSelf, so the result of new need not be kept. Once the
    // destructor clears mSelf, the next call builds a new manager.
    if (!mSelf) {
        new KeyFilterManager();
    }
    return mSelf;
}

KeyFilterManager::KeyFilterManager(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    mSelf = this;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Deleted when the event loop is about to quit; without an application object the manager
        // is never scheduled for deletion here.
        connect(app, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
    }
    // Filled before made is emitted, so followers attach to a model that already lists the
    // filters.
    reload();
    Q_EMIT KeyFilterManagerBirths::instance().made(this);
}

KeyFilterManager::~KeyFilterManager()
{
    // Cleared first, so instance() no longer returns this manager while it is being torn down.
    mSelf = nullptr;
    // The reset around the clear tells views and proxies that the rows are gone before the model
    // itself is destroyed with d.
    d->model.beginReset();
    d->filters.clear();
    d->model.endReset();
}

void KeyFilterManager::reload()
{
    d->model.beginReset();
    // References handed out by filterMatching and the like now dangle, while copies of the
    // shared_ptr keep their filter alive.
    d->filters.clear();
    // Built-ins first, in this fixed order; lookups take the first match, so this order decides
    // which filter wins, e.g. filterMatching tries My Own before Certified.
    d->filters.push_back(std::make_shared<MyCertificatesKeyFilter>());
    d->filters.push_back(std::make_shared<FullCertificatesKeyFilter>());
    d->filters.push_back(std::make_shared<OtherCertificatesKeyFilter>());
    d->filters.push_back(std::make_shared<AllCertificatesKeyFilter>());
    d->filters.push_back(std::make_shared<UncertifiedOpenPGPKeysFilter>());
    d->filters.push_back(std::make_shared<KeyFullyCertifiedFilter>());
    d->filters.push_back(std::make_shared<KeyNotValidFilter>());
    // Configured filters follow, already limited to the protocol and in descending specificity.
    for (const TvConfigGroup &group : loadKeyFilterConfigGroups(d->protocol)) {
        d->filters.push_back(std::make_shared<TvConfigBasedKeyFilter>(group));
    }
    // Applied to the built-ins too, so under CMS the OpenPGP-only To Certify filter is erased.
    adjustFiltersToProtocol(d->filters, d->protocol);
    d->model.endReset();
    qCDebug(vemoLogCategory) << "KeyFilterManager::"
                             << "reload"
                             << "final filter count is" << d->filters.size();
}

void KeyFilterManager::alwaysFilterByProtocol(GpgME::Protocol protocol)
{
    // Setting the same protocol again rebuilds nothing and emits nothing.
    if (protocol == d->protocol) {
        return;
    }
    d->protocol = protocol;
    reload();
    // Emitted after the reload, so filter models that adjust their custom filters find the
    // manager's list already rebuilt.
    Q_EMIT alwaysFilterByProtocolChanged(protocol);
}

GpgME::Protocol KeyFilterManager::protocol() const
{
    return d->protocol;
}

std::vector<TvConfigGroup> KeyFilterManager::loadKeyFilterConfigGroups(GpgME::Protocol protocol)
{
    // Made for each reload, which is rare: a reload may come when static objects are gone.
    const QRegularExpression groupName(QStringLiteral("^Key Filter #\\d+$"));
    // Length of the prefix, so the digits after it can be parsed as the group number.
    const qsizetype prefixLength = QStringLiteral("Key Filter #").size();

    const TvSharedConfigPtr config = TvSharedConfig::openConfig(
        QStringLiteral("libvemorarc"), TvConfig::FullConfig, QStandardPaths::GenericConfigLocation);

    // By group number; of two names with the same number the first one met stays.
    std::map<int, TvConfigGroup> byNumber;
    for (const QString &name : config->groupList()) {
        if (!groupName.match(name).hasMatch()) {
            continue;
        }
        bool ok = false;
        // The pattern admits only digits, but a number too large for int fails toInt and is filed
        // under 0, colliding with a group numbered 0.
        int number = QStringView(name).mid(prefixLength).toInt(&ok);
        if (!ok) {
            number = 0;
        }
        // Since both parse to 1, "Key Filter #1" and "Key Filter #01" never both load.
        byNumber.try_emplace(number, config, name);
    }

    const bool compliant = DeVSCompliance::isCompliant();
    const bool restricted = protocol == GpgME::OpenPGP || protocol == GpgME::CMS;
    const bool wantOpenPGP = protocol == GpgME::OpenPGP;

    std::vector<std::pair<unsigned int, TvConfigGroup>> groups;
    for (const auto &[number, group] : byNumber) {
        // Groups that have an is-de-vs key at all are dropped outside compliance mode, whatever
        // the key's value.
        if (!compliant && group.hasKey("is-de-vs")) {
            continue;
        }
        // Under a restricting protocol a group without is-openpgp-key passes, since the default
        // read is the wanted value; under UnknownProtocol this test is skipped.
        if (restricted && group.readEntry("is-openpgp-key", wantOpenPGP) != wantOpenPGP) {
            continue;
        }
        // A filter is built only to read the group's specificity.
        groups.emplace_back(TvConfigBasedKeyFilter(group).specificity(), group);
    }
    // Descending specificity; the stable sort keeps equal specificities in ascending group-number
    // order, e.g. #3 before #10, as the map yields them.
    QGpgME::stableSort(groups, [](const auto &lhs, const auto &rhs) { return lhs.first > rhs.first; });

    std::vector<TvConfigGroup> result;
    result.reserve(groups.size());
    for (auto &entry : groups) {
        result.push_back(std::move(entry.second));
    }
    qCDebug(vemoLogCategory) << "loadKeyFilterConfigGroups"
                             << "result:" << result;
    return result;
}

const std::shared_ptr<KeyFilter> &KeyFilterManager::filterMatching(
    const GpgME::Key &key, KeyFilter::MatchContexts contexts) const
{
    // First match in list order, built-ins before configured ones.
    const auto it = std::find_if(d->filters.cbegin(), d->filters.cend(),
        [&](const std::shared_ptr<KeyFilter> &filter) { return filter->matches(key, contexts); });
    // No match returns the shared empty pointer, never a reference to a temporary.
    return it != d->filters.cend() ? *it : nullFilter();
}

std::vector<std::shared_ptr<KeyFilter>> KeyFilterManager::filtersMatching(
    const GpgME::Key &key, KeyFilter::MatchContexts contexts) const
{
    std::vector<std::shared_ptr<KeyFilter>> result;
    // Every match, in list order; the returned copies keep their filters alive across a reload.
    std::copy_if(d->filters.cbegin(), d->filters.cend(), std::back_inserter(result),
        [&](const std::shared_ptr<KeyFilter> &filter) { return filter->matches(key, contexts); });
    return result;
}

const std::shared_ptr<KeyFilter> &KeyFilterManager::keyFilterByID(const QString &id) const
{
    // Ids are compared exactly; with duplicate ids the earliest filter wins.
    const auto it = std::find_if(d->filters.cbegin(), d->filters.cend(),
        [&](const std::shared_ptr<KeyFilter> &filter) { return filter->id() == id; });
    return it != d->filters.cend() ? *it : nullFilter();
}

QAbstractItemModel *KeyFilterManager::model() const
{
    return &d->model;
}

const std::shared_ptr<KeyFilter> &KeyFilterManager::fromModelIndex(const QModelIndex &index) const
{
    // An index of another model, e.g. a proxy's, gives the null filter; map it to this model
    // first.
    if (!index.isValid() || index.model() != &d->model || index.row() < 0
        || static_cast<std::size_t>(index.row()) >= d->filters.size()) {
        return nullFilter();
    }
    return d->filters[index.row()];
}

QModelIndex KeyFilterManager::toModelIndex(const std::shared_ptr<KeyFilter> &filter) const
{
    if (!filter) {
        return {};
    }
    // Compares pointers, not ids, so a filter from before a reload is not found.
    const auto it = std::find(d->filters.cbegin(), d->filters.cend(), filter);
    if (it == d->filters.cend()) {
        return {};
    }
    // The row is the position in the vector, one for one with Model's rows.
    return d->model.index(static_cast<int>(it - d->filters.cbegin()), 0);
}

namespace {

// Value must be default-constructible: with no matching filter or no accepted value the result is
// Value(), e.g. an invalid QColor or an empty QString.
template<typename Item, typename Value, typename Accept>
Value firstAppearance(const std::vector<std::shared_ptr<KeyFilter>> &filters, const Item &item,
    Value (KeyFilter::*getter)() const, Accept accept)
{
    for (const std::shared_ptr<KeyFilter> &filter : filters) {
        // Only the Appearance context counts, so filters offered just for restricting lists, like
        // every built-in, never style keys.
        if (filter->matches(item, KeyFilter::Appearance)) {
            Value value = (filter.get()->*getter)();
            // A matching filter without a usable value, e.g. an invalid colour, lets a later
            // filter supply one.
            if (accept(value)) {
                return value;
            }
        }
    }
    return {};
}

bool isValidColor(const QColor &color)
{
    return color.isValid();
}

} // namespace

QFont KeyFilterManager::font(const GpgME::Key &key, const QFont &baseFont) const
{
    KeyFilter::FontDescription description;
    // Unlike the colours, every matching filter contributes: the flags add up, and the earliest
    // full font wins because resolve prefers the accumulated side's font.
    for (const std::shared_ptr<KeyFilter> &filter : d->filters) {
        if (filter->matches(key, KeyFilter::Appearance)) {
            description = description.resolve(filter->fontDescription());
        }
    }
    // With no match the default description returns the base font unchanged.
    return description.font(baseFont);
}

QColor KeyFilterManager::bgColor(const GpgME::Key &key) const
{
    // Background and foreground are looked up separately, so they may come from different filters.
    return firstAppearance(d->filters, key, &KeyFilter::bgColor, isValidColor);
}

QColor KeyFilterManager::fgColor(const GpgME::Key &key) const
{
    return firstAppearance(d->filters, key, &KeyFilter::fgColor, isValidColor);
}

QColor KeyFilterManager::bgColor(const GpgME::UserID &userID) const
{
    return firstAppearance(d->filters, userID, &KeyFilter::bgColor, isValidColor);
}

QColor KeyFilterManager::fgColor(const GpgME::UserID &userID) const
{
    return firstAppearance(d->filters, userID, &KeyFilter::fgColor, isValidColor);
}

std::optional<std::uint64_t> KeyFilterManager::appearanceMatches(const GpgME::Key &key) const
{
    // Bits are indexed by list position, so a list of more than 64 filters cannot fit in the mask.
    if (d->filters.size() > 64) {
        return std::nullopt;
    }
    std::uint64_t matches = 0;
    for (std::size_t i = 0; i < d->filters.size(); ++i) {
        if (d->filters[i]->matches(key, KeyFilter::Appearance)) {
            // Filter i sets bit i, e.g. matches at positions 0 and 3 give 9.
            matches |= std::uint64_t(1) << i;
        }
    }
    return matches;
}

QIcon KeyFilterManager::icon(const GpgME::Key &key) const
{
    const QString name
        = firstAppearance(d->filters, key, &KeyFilter::icon, [](const QString &icon) { return !icon.isEmpty(); });
    // An empty name gives a null icon without asking the theme.
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}
