#include <Vemo/selection/keyselectioncombo_p.h>

#include <Vemo/filters/defaultkeyfilter.h>
#include <Vemo/filters/keyfilter.h>
#include <Vemo/filters/keyfiltermanager.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/models/abstractkeylistmodel.h>
#include <Vemo/models/keylistmodelinterface.h>
#include <Vemo/models/keyrowrecord_p.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/qgpgme/dn.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/selection/listingsearchtexts_p.h>

#include <QFont>
#include <QRegularExpression>

#include <gpgme++/key.h>

#include <algorithm>
#include <cstring>

using namespace Vemo;
using namespace Vemo::Selection;

SortFilterProxyModel::~SortFilterProxyModel() = default;

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const auto *keys = qobject_cast<const AbstractKeyListModel *>(source);
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    if (!keys || !index.isValid()) {
        if (!alwaysAcceptedFingerprint.isEmpty()
            && index.data(FingerprintRole).toString() == alwaysAcceptedFingerprint) {
            return true;
        }
        return KeyListSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
    // Every row of every listing passes here: the key's own bytes are compared, instead of a
    // text made for each row.
    const GpgME::Key key = keys->key(index);
    const char *fingerprint = key.primaryFingerprint();
    if (!alwaysAcceptedFingerprint.isEmpty()) {
        if (m_acceptedFor != alwaysAcceptedFingerprint) {
            m_acceptedFor = alwaysAcceptedFingerprint;
            m_acceptedLatin1 = alwaysAcceptedFingerprint.toLatin1();
            // A text with a null character is no fingerprint.
            m_acceptedComparable = !m_acceptedLatin1.contains('\0');
        }
        if (fingerprint && m_acceptedComparable && std::strcmp(m_acceptedLatin1.constData(), fingerprint) == 0) {
            return true;
        }
    }
    if (fingerprint && !sourceParent.isValid() && !keys->hasChildren(index)) {
        if (const std::optional<bool> verdict = verdictFromListing(key, fingerprint, sourceRow)) {
            return *verdict;
        }
    }
    return KeyListSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

std::optional<bool> SortFilterProxyModel::verdictFromListing(
    const GpgME::Key &key, const char *fingerprint, int row) const
{
    // Only the id filter as setIdFilter() set it is known to be plain text, searched in the
    // user IDs (and fingerprints) of the key in column 0.
    if (m_idFilter.isEmpty() || filterKeyColumn() != 0 || !(filterRegularExpression() == m_idExpression)) {
        return std::nullopt;
    }
    const std::uint64_t listing = ListingSearchTexts::listingCount();
    if (!m_listing || m_listing->madeAt() != listing) {
        // Without a listing, asked again when the cache moves or the rows are filtered anew.
        if (!m_listing && listing == m_listingMissingAt && row != 0) {
            return std::nullopt;
        }
        m_listing = ListingSearchTexts::current();
        m_holdingKnown = false;
        if (!m_listing) {
            m_listingMissingAt = ListingSearchTexts::listingCount();
            return std::nullopt;
        }
    }
    if (!m_holdingKnown) {
        const QString folded = foldedForSearch(m_idFilter);
        m_holding = m_listing->holding(folded);
        // A fingerprint of digits and A to F holds only a text of hexadecimal digits.
        m_idMayBeInFingerprints = std::all_of(folded.cbegin(), folded.cend(),
            [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
        m_holdingKnown = true;
    }
    // A model of all the cache's keys lists them in the listing's order.
    const int place = m_listing->indexOf(fingerprint, row);
    if (place < 0 || m_idMayBeInFingerprints || !m_listing->userIDsDecide(place)) {
        return std::nullopt;
    }
    // As the inherited filter judges a key whose user IDs hold the text it searches: by the key
    // filter.
    if (!std::binary_search(m_holding.cbegin(), m_holding.cend(), place)) {
        return false;
    }
    const std::shared_ptr<const KeyFilter> filter = keyFilter();
    return !filter || filter->matches(key, KeyFilter::Filtering);
}

QString SortFilterProxyModel::acceptDefaultKey(const QMap<GpgME::Protocol, QString> &defaultKeys)
{
    GpgME::Protocol protocol = GpgME::UnknownProtocol;
    if (const auto filter = std::dynamic_pointer_cast<const DefaultKeyFilter>(keyFilter())) {
        if (filter->isOpenPGP() == DefaultKeyFilter::Set) {
            protocol = GpgME::OpenPGP;
        } else if (filter->isOpenPGP() == DefaultKeyFilter::NotSet) {
            protocol = GpgME::CMS;
        }
    }

    QString fingerprint = defaultKeys.value(protocol);
    if (fingerprint.isEmpty()) {
        fingerprint = defaultKeys.value(GpgME::UnknownProtocol);
    }

    QString alwaysAccepted = fingerprint;
    const std::shared_ptr<const KeyCache> cache = KeyCache::instance();
    if (protocol != GpgME::UnknownProtocol && !cache->initialized()) {
        // Looking the key up now would wait for the listing inside whatever called us (possibly
        // a model signal); the first listing's end runs this again with the keys at hand.
        alwaysAccepted.clear();
    } else if (protocol != GpgME::UnknownProtocol) {
        // A default of the other protocol must not be forced into a list that excludes it.
        const GpgME::Key &key = cache->findByFingerprint(fingerprint.toLatin1().toStdString());
        if (key.isNull() || key.protocol() != protocol) {
            alwaysAccepted.clear();
        }
    }
    if (alwaysAcceptedFingerprint != alwaysAccepted) {
        alwaysAcceptedFingerprint = alwaysAccepted;
        invalidate();
    }
    return fingerprint;
}

void SortFilterProxyModel::setIdFilter(const QString &id)
{
    // An address is text, never a pattern: "a+b@x.org" must find its own key and nothing else.
    const QString pattern = QRegularExpression::escape(id);
    // Known before the rows are filtered with it. A null character would be searched across
    // the user IDs' separators.
    m_idFilter = id.contains(QChar(0)) ? QString() : id;
    m_idExpression = QRegularExpression(pattern, filterRegularExpression().patternOptions());
    m_holdingKnown = false;
    setFilterRegularExpression(pattern);
    // The filter's own copy, which compares at once.
    m_idExpression = filterRegularExpression();
}

namespace {

// A user ID's text in the sort order. A certificate's user IDs that carry only an address sort
// under the certificate's subject name.
QString sortText(const GpgME::UserID &userID)
{
    const GpgME::Key key = userID.parent();
    QString name;
    QString email;
    if (key.protocol() == GpgME::OpenPGP) {
        name = QString::fromUtf8(userID.name());
        email = QString::fromUtf8(userID.email());
    } else {
        const QGpgME::DN dn(userID.id());
        name = dn[QStringLiteral("CN")];
        email = dn[QStringLiteral("EMAIL")];
        if (name.isEmpty()) {
            name = QGpgME::DN(key.userID(0).id())[QStringLiteral("CN")];
        }
    }
    if (email.isEmpty()) {
        return name;
    }
    return name.isEmpty() ? email : tvi18nc("Name <email>", "%1 <%2>", name, email);
}

qint64 newestUsableSubkeyCreation(const GpgME::Key &key)
{
    qint64 newest = 0;
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        if (!subkey.isBad()) {
            newest = std::max<qint64>(newest, subkey.creationTime());
        }
    }
    return newest;
}

} // namespace

SortAndFormatCertificatesProxyModel::SortAndFormatCertificatesProxyModel(KeyUsage::Flags usage, QObject *parent)
    : SortAndFormatCertificatesProxyModel(Rows::Keys, usage, parent)
{ }

SortAndFormatCertificatesProxyModel::SortAndFormatCertificatesProxyModel(
    Rows rows, KeyUsage::Flags usage, QObject *parent)
    : QSortFilterProxyModel(parent), m_iconProvider {KeyUsage(usage)}, m_rows(rows)
{ }

QVariant SortAndFormatCertificatesProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (m_rows == Rows::UserIDs) {
        const auto userID = QSortFilterProxyModel::data(index, UserIDRole).value<GpgME::UserID>();
        if (userID.isNull()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return Formatting::summaryLine(userID);
        case Qt::DecorationRole:
            return m_iconProvider.icon(userID.parent());
        case Qt::ToolTipRole:
            return Formatting::toolTip(userID, 0x672);
        case Qt::FontRole:
            return KeyFilterManager::instance()->font(userID.parent(), QFont());
        default:
            return QSortFilterProxyModel::data(index, role);
        }
    }
    const auto key = QSortFilterProxyModel::data(index, KeyRole).value<GpgME::Key>();
    if (key.isNull()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A key list model keeps the line of each key (and works it out again when what it comes
        // from changes); the combo asks for it each time it measures or paints its entries.
        if (summariesKept()) {
            if (const QVariant kept = QSortFilterProxyModel::data(
                    index.siblingAtColumn(AbstractKeyListModel::SummaryColumn), Qt::DisplayRole);
                kept.metaType() == QMetaType::fromType<QString>()) {
                return kept;
            }
        }
        return Formatting::summaryLine(key);
    case Qt::DecorationRole:
        return m_iconProvider.icon(key);
    case Qt::ToolTipRole:
        return Formatting::toolTip(key, 0x672);
    default:
        return QSortFilterProxyModel::data(index, role);
    }
}

bool SortAndFormatCertificatesProxyModel::summariesKept() const
{
    // The library's filter proxies pass the data of a key list model through unchanged.
    const auto *filter = qobject_cast<const KeyListSortFilterProxyModel *>(sourceModel());
    return filter && qobject_cast<const AbstractKeyListModel *>(filter->sourceModel());
}

bool SortAndFormatCertificatesProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    GpgME::UserID leftUserID;
    GpgME::UserID rightUserID;
    if (m_rows == Rows::UserIDs) {
        leftUserID = left.data(UserIDRole).value<GpgME::UserID>();
        rightUserID = right.data(UserIDRole).value<GpgME::UserID>();
    } else {
        // Rows without a key go last; keys are sorted by their first user ID.
        const auto leftKey = left.data(KeyRole).value<GpgME::Key>();
        const auto rightKey = right.data(KeyRole).value<GpgME::Key>();
        if (leftKey.isNull()) {
            return false;
        }
        if (rightKey.isNull()) {
            return true;
        }
        leftUserID = leftKey.userID(0);
        rightUserID = rightKey.userID(0);
    }
    if (leftUserID.isNull()) {
        return false;
    }
    if (rightUserID.isNull()) {
        return true;
    }
    if (const int order = QString::localeAwareCompare(sortText(leftUserID), sortText(rightUserID))) {
        return order < 0;
    }
    // Better validated keys first, then the newer ones.
    if (leftUserID.validity() != rightUserID.validity()) {
        return leftUserID.validity() > rightUserID.validity();
    }
    const GpgME::Key leftKey = leftUserID.parent();
    const GpgME::Key rightKey = rightUserID.parent();
    const qint64 leftTime = newestUsableSubkeyCreation(leftKey);
    const qint64 rightTime = newestUsableSubkeyCreation(rightKey);
    if (leftTime != rightTime) {
        return leftTime > rightTime;
    }
    const char *leftFingerprint = leftKey.primaryFingerprint();
    const char *rightFingerprint = rightKey.primaryFingerprint();
    return std::strcmp(leftFingerprint ? leftFingerprint : "", rightFingerprint ? rightFingerprint : "") < 0;
}

CustomItemsProxyModel::CustomItemsProxyModel(QObject *parent) : CustomItemsProxyModel(Rows::Keys, parent) { }

CustomItemsProxyModel::CustomItemsProxyModel(Rows rows, QObject *parent) : QAbstractProxyModel(parent), m_rows(rows) { }

CustomItemsProxyModel::~CustomItemsProxyModel()
{
    qDeleteAll(m_leading);
    qDeleteAll(m_trailing);
}

int CustomItemsProxyModel::sourceCount() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

bool CustomItemsProxyModel::isCustom(int row) const
{
    return row < leadingCount() || row >= leadingCount() + sourceCount();
}

CustomItem *CustomItemsProxyModel::item(int row) const
{
    if (row < 0) {
        return nullptr;
    }
    if (row < leadingCount()) {
        return m_leading.at(row);
    }
    const qsizetype trailing = row - leadingCount() - sourceCount();
    return trailing >= 0 && trailing < m_trailing.size() ? m_trailing.at(trailing) : nullptr;
}

QModelIndex CustomItemsProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    // A flat list: nothing lives under a row, and there is only the one column.
    if (parent.isValid() || row < 0 || row >= rowCount() || column != 0) {
        return {};
    }
    if (isCustom(row)) {
        return createIndex(row, column, item(row));
    }
    if (!sourceModel()) {
        return {};
    }
    const QModelIndex sourceIndex = sourceModel()->index(row - leadingCount(), column);
    return createIndex(row, column, sourceIndex.internalPointer());
}

QModelIndex CustomItemsProxyModel::parent(const QModelIndex &) const
{
    return {};
}

int CustomItemsProxyModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return leadingCount() + sourceCount() + int(m_trailing.size());
}

int CustomItemsProxyModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// The base class would ask the source, which knows nothing of the custom rows.
bool CustomItemsProxyModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QModelIndex CustomItemsProxyModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

QVariant CustomItemsProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (!isCustom(index.row())) {
        return sourceModel()->data(mapToSource(index), role);
    }
    const CustomItem *custom = item(index.row());
    if (!custom) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return custom->text;
    case Qt::DecorationRole:
        return custom->icon;
    case Qt::ToolTipRole:
        return custom->toolTip;
    case Qt::UserRole:
        return custom->data;
    case UserIDRole:
        return m_rows == Rows::UserIDs ? custom->data : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags CustomItemsProxyModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QModelIndex CustomItemsProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || isCustom(proxyIndex.row())) {
        return {};
    }
    return sourceModel()->index(proxyIndex.row() - leadingCount(), proxyIndex.column());
}

QModelIndex CustomItemsProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.parent().isValid() || sourceIndex.column() != 0) {
        return {};
    }
    return createIndex(sourceIndex.row() + leadingCount(), sourceIndex.column(), sourceIndex.internalPointer());
}

void CustomItemsProxyModel::setSourceModel(QAbstractItemModel *source)
{
    if (source == sourceModel()) {
        return;
    }
    beginResetModel();
    for (const auto &connection : std::as_const(m_sourceConnections)) {
        disconnect(connection);
    }
    m_sourceConnections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Only the source's top level is shown; changes below a source row are not ours.
        m_sourceConnections = {
            connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                    if (topLeft.parent().isValid() || topLeft.column() > 0) {
                        return;
                    }
                    // The source has more columns than this list; name only the one shown.
                    const QModelIndex first = mapFromSource(topLeft);
                    const QModelIndex last = mapFromSource(bottomRight.siblingAtColumn(0));
                    Q_EMIT dataChanged(first, last, roles);
                }),
            connect(source, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    // Sections in this list's terms, and only those that exist: a sorting source
                    // renumbers its rows after a removal, naming rows that are already gone.
                    const int offset = orientation == Qt::Vertical ? leadingCount() : 0;
                    const int count = orientation == Qt::Vertical ? rowCount() : columnCount();
                    first = std::max(first + offset, 0);
                    last = std::min(last + offset, count - 1);
                    if (first <= last) {
                        Q_EMIT headerDataChanged(orientation, first, last);
                    }
                }),
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid()) {
                        beginInsertRows({}, first + leadingCount(), last + leadingCount());
                    }
                }),
            connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &parent) {
                    if (!parent.isValid()) {
                        endInsertRows();
                    }
                }),
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) {
                    if (!parent.isValid()) {
                        beginRemoveRows({}, first + leadingCount(), last + leadingCount());
                    }
                }),
            connect(source, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &parent) {
                    if (!parent.isValid()) {
                        endRemoveRows();
                    }
                }),
            connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex &from, int first, int last, const QModelIndex &to, int row) {
                    if (!from.isValid() && !to.isValid()) {
                        beginMoveRows({}, first + leadingCount(), last + leadingCount(), {}, row + leadingCount());
                    }
                }),
            connect(source, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &from, int, int, const QModelIndex &to) {
                    if (!from.isValid() && !to.isValid()) {
                        endMoveRows();
                    }
                }),
            connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
                &CustomItemsProxyModel::sourceLayoutAboutToBeChanged),
            connect(source, &QAbstractItemModel::layoutChanged, this, &CustomItemsProxyModel::sourceLayoutChanged),
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &CustomItemsProxyModel::beginResetModel),
            connect(source, &QAbstractItemModel::modelReset, this, &CustomItemsProxyModel::endResetModel),
        };
        // Column changes of the source are not forwarded: this list always has exactly one column.
    }
    endResetModel();
}

void CustomItemsProxyModel::sourceLayoutAboutToBeChanged(
    const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint)
{
    if (!parents.isEmpty() && !parents.contains(QPersistentModelIndex())) {
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, hint);
    // The source's row count may change within the layout change, and the trailing items move
    // with it.
    const int first = leadingCount();
    const int end = first + sourceCount();
    for (const QModelIndex &proxyIndex : persistentIndexList()) {
        if (proxyIndex.row() >= first && proxyIndex.row() < end) {
            m_layoutChangeProxyIndexes.push_back(proxyIndex);
            m_layoutChangeSourceIndexes.push_back(QPersistentModelIndex(mapToSource(proxyIndex)));
        } else if (proxyIndex.row() >= end) {
            m_layoutChangeTrailingIndexes.push_back(proxyIndex);
            m_layoutChangeTrailingPositions.push_back(proxyIndex.row() - end);
        }
    }
}

void CustomItemsProxyModel::sourceLayoutChanged(
    const QList<QPersistentModelIndex> &parents, QAbstractItemModel::LayoutChangeHint hint)
{
    if (!parents.isEmpty() && !parents.contains(QPersistentModelIndex())) {
        return;
    }
    for (qsizetype i = 0; i < m_layoutChangeProxyIndexes.size(); ++i) {
        changePersistentIndex(m_layoutChangeProxyIndexes.at(i), mapFromSource(m_layoutChangeSourceIndexes.at(i)));
    }
    const int end = leadingCount() + sourceCount();
    for (qsizetype i = 0; i < m_layoutChangeTrailingIndexes.size(); ++i) {
        const QModelIndex &before = m_layoutChangeTrailingIndexes.at(i);
        const int row = end + m_layoutChangeTrailingPositions.at(i);
        changePersistentIndex(before, createIndex(row, before.column(), item(row)));
    }
    m_layoutChangeProxyIndexes.clear();
    m_layoutChangeSourceIndexes.clear();
    m_layoutChangeTrailingIndexes.clear();
    m_layoutChangeTrailingPositions.clear();
    Q_EMIT layoutChanged({}, hint);
}

void CustomItemsProxyModel::prependItem(CustomItem *item)
{
    beginInsertRows({}, 0, 0);
    m_leading.prepend(item);
    endInsertRows();
}

void CustomItemsProxyModel::appendItem(CustomItem *item)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_trailing.append(item);
    endInsertRows();
}

void CustomItemsProxyModel::removeItem(const QVariant &data)
{
    for (qsizetype i = 0; i < m_leading.size(); ++i) {
        if (m_leading.at(i)->data == data) {
            beginRemoveRows({}, int(i), int(i));
            delete m_leading.takeAt(i);
            endRemoveRows();
            return;
        }
    }
    for (qsizetype i = 0; i < m_trailing.size(); ++i) {
        if (m_trailing.at(i)->data == data) {
            const int row = leadingCount() + sourceCount() + int(i);
            beginRemoveRows({}, row, row);
            delete m_trailing.takeAt(i);
            endRemoveRows();
            return;
        }
    }
}
