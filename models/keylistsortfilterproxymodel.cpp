#include <Vemo/models/keylistsortfilterproxymodel.h>

#include <Vemo/models/abstractkeylistmodel.h>

#include <Vemo/filters/keyfilter.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/qgpgme/metatypes.h>

#include <QRegularExpression>

#include <algorithm>

using namespace Vemo;

class KeyListSortFilterProxyModel::Private
{
public:
    std::shared_ptr<const KeyFilter> keyFilter;
};

namespace {

bool matches(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

bool userIDMatches(const QRegularExpression &pattern, const GpgME::UserID &userID)
{
    return matches(pattern, QString::fromUtf8(userID.id()));
}

bool keyMatchesText(const QRegularExpression &pattern, const GpgME::Key &key, const GpgME::UserID &userID,
    const QAbstractItemModel *source)
{
    if (!userID.isNull()) {
        if (userIDMatches(pattern, userID)) {
            return true;
        }
    } else {
        const std::vector<GpgME::UserID> userIDs = key.userIDs();
        if (std::any_of(userIDs.begin(), userIDs.end(),
                [&pattern](const GpgME::UserID &uid) { return userIDMatches(pattern, uid); })) {
            return true;
        }
    }
    // Tags only where the source shows them, and never the placeholder of a key whose remarks
    // were not listed yet.
    if (auto model = qobject_cast<const AbstractKeyListModel *>(source);
        model && (key.keyListMode() & GpgME::SignatureNotations)) {
        const QVariant tags = model->index(key, AbstractKeyListModel::TagsColumn).data(Qt::DisplayRole);
        if (!tags.isNull() && matches(pattern, tags.toString())) {
            return true;
        }
    }
    const std::vector<GpgME::Subkey> subkeys = key.subkeys();
    return std::any_of(subkeys.begin(), subkeys.end(), [&pattern](const GpgME::Subkey &subkey) {
        return matches(pattern, QString::fromLatin1(subkey.fingerprint()));
    });
}

bool filterMatches(const KeyFilter &filter, const GpgME::Key &key, const KeyGroup &group, const GpgME::UserID &userID)
{
    if (!userID.isNull()) {
        return filter.matches(userID, KeyFilter::Filtering);
    }
    if (!key.isNull()) {
        return filter.matches(key, KeyFilter::Filtering);
    }
    if (!group.isNull()) {
        const auto &keys = group.keys();
        return std::any_of(keys.begin(), keys.end(),
            [&filter](const GpgME::Key &member) { return filter.matches(member, KeyFilter::Filtering); });
    }
    return true;
}

} // namespace

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(QObject *parent)
    : AbstractKeyListSortFilterProxyModel(parent), d(std::make_unique<Private>())
{ }

KeyListSortFilterProxyModel::KeyListSortFilterProxyModel(const KeyListSortFilterProxyModel &other)
    : AbstractKeyListSortFilterProxyModel(other), d(std::make_unique<Private>(*other.d))
{ }

KeyListSortFilterProxyModel::~KeyListSortFilterProxyModel() = default;

std::shared_ptr<const KeyFilter> KeyListSortFilterProxyModel::keyFilter() const
{
    return d->keyFilter;
}

void KeyListSortFilterProxyModel::setKeyFilter(const std::shared_ptr<const KeyFilter> &filter)
{
    if (filter == d->keyFilter) {
        return;
    }
    d->keyFilter = filter;
    invalidate();
}

KeyListSortFilterProxyModel *KeyListSortFilterProxyModel::clone() const
{
    return new KeyListSortFilterProxyModel(*this);
}

bool KeyListSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    // Every source of the library answers the key list questions; rows of any other are not ours
    // to judge by key, so none is shown.
    const auto *interface = dynamic_cast<const KeyListModelInterface *>(source);
    if (!interface) {
        return false;
    }

    const QModelIndex rowIndex = source->index(sourceRow, 0, sourceParent);
    for (int child = 0, children = source->rowCount(rowIndex); child < children; ++child) {
        if (filterAcceptsRow(child, rowIndex)) {
            return true;
        }
    }

    const QRegularExpression pattern = filterRegularExpression();
    const int column = filterKeyColumn();
    const GpgME::Key key = interface->key(rowIndex);
    const KeyGroup group = interface->group(rowIndex);
    const GpgME::UserID userID = rowIndex.data(UserIDRole).value<GpgME::UserID>();

    if (column != 0) {
        // A row without key and group is a placeholder ("Loading keys ...") that no search finds.
        if (key.isNull() && group.isNull() && !pattern.pattern().isEmpty()) {
            return false;
        }
        const QString text = source->index(sourceRow, column, sourceParent).data(filterRole()).toString();
        if (!matches(pattern, text)) {
            return false;
        }
    } else if (!key.isNull()) {
        if (!keyMatchesText(pattern, key, userID, source)) {
            return false;
        }
    } else if (!group.isNull()) {
        if (!matches(pattern, group.name())) {
            return false;
        }
    } else {
        return false;
    }

    return !d->keyFilter || filterMatches(*d->keyFilter, key, group, userID);
}
