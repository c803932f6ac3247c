/*
 * Builds and drives the model stack shared by the key and user-ID selection combos: a filter proxy
 * over the source, a sort-and-format proxy over that, and a custom-items proxy on top that the
 * combo shows. createProxies() must run before linkProxies(), and combo and widget must be set
 * before the methods that read them. The id filter and the loading entry's state live here.
 */
#include <Vemo/selection/selectioncombo_p.h>

#include <Vemo/keycache/useridaddress_p.h>
#include <Vemo/models/keylist.h>
#include <Vemo/platform/tvlocalizedstring.h>

namespace Vemo::Selection {

ComboState::ComboState(Rows rows, bool secretOnly, KeyUsage::Flags usage)
    : rows(rows), cache(KeyCache::mutableInstance()), secretOnly(secretOnly), usage(usage)
{ }

void ComboState::stackProxies(QObject *owner, QAbstractItemModel *source)
{
    createProxies(owner, source);
    linkProxies();
}

void ComboState::createProxies(QObject *owner, QAbstractItemModel *source)
{
    stackSource = source;
    filterProxy = new SortFilterProxyModel(owner);
    sortProxy = new SortAndFormatCertificatesProxyModel(rows, usage, owner);
    customProxy = new CustomItemsProxyModel(rows, owner);
}

void ComboState::linkProxies()
{
    // Linking again would reset the whole stack. Once the filter proxy sits on stackSource, the
    // chain is already built.
    if (filterProxy->sourceModel() == stackSource) {
        return;
    }
    filterProxy->setSourceModel(stackSource);
    sortProxy->setSourceModel(filterProxy);
    // Without sort(), the sort proxy would keep the source order and never apply lessThan.
    sortProxy->sort(0, Qt::AscendingOrder);
    customProxy->setSourceModel(sortProxy);
}

void ComboState::useKeyCache()
{
    // With secretOnly, the combo lists only the user's own secret keys. Otherwise it lists every
    // cached key.
    model->useKeyCache(true, secretOnly ? KeyList::SecretKeysOnly : KeyList::AllCachedKeys);
}

void ComboState::setIdFilter(const QString &id)
{
    filterProxy->setIdFilter(id);
    // Remembered so that selectPerfectIdMatch() can fall back to the address when no fingerprint
    // is found.
    perfectMatchMbox = id;
}

bool ComboState::selectPerfectIdMatch() const
{
    if (perfectMatchMbox.isEmpty()) {
        return false;
    }
    // By the one rule for a user ID's address: a revoked user ID no longer holds it.
    const QByteArray mailbox = perfectMatchMbox.toUtf8();
    const auto matches = [&mailbox](const GpgME::UserID &userID) {
        return userIDHoldsAddress(userID, std::string_view(mailbox.constData(), mailbox.size()));
    };
    // The scan covers the custom items too. They carry no key or user ID, so they never match.
    for (int row = 0; row < customProxy->rowCount(); ++row) {
        const QModelIndex index = customProxy->index(row, 0);
        bool found = false;
        if (rows == Rows::UserIDs) {
            // Only the entry's own user ID counts, not the other user IDs of its key.
            const auto userID = index.data(UserIDRole).value<GpgME::UserID>();
            found = !userID.isNull() && matches(userID);
        } else {
            const auto key = index.data(KeyRole).value<GpgME::Key>();
            const std::vector<GpgME::UserID> userIDs = key.userIDs();
            found = !key.isNull() && std::any_of(userIDs.cbegin(), userIDs.cend(), matches);
        }
        if (found) {
            combo->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

void ComboState::updateToolTip()
{
    widget->setToolTip(combo->currentData(Qt::ToolTipRole).toString());
}

void ComboState::addCustomItem(
    bool prepend, const QIcon &icon, const QString &text, const QVariant &data, const QString &toolTip)
{
    auto item = new CustomItem {icon, text, data, toolTip};
    if (prepend) {
        customProxy->prependItem(item);
    } else {
        customProxy->appendItem(item);
    }
}

void ComboState::endListing()
{
    // Removing does nothing when no loading entry is present, for example when the ended listing
    // was not started by refreshKeys().
    customProxy->removeItem(loadingKeysData);
    if (enabledPending) {
        // Brings back the enabled state that refreshKeys() saved before it disabled the widget.
        widget->setEnabled(enabledToRestore);
        enabledPending = false;
    }
}

int ComboState::rowOfFingerprint(const QString &fingerprint) const
{
    return combo->findData(fingerprint, FingerprintRole, Qt::MatchExactly);
}

QString ComboState::loadingText()
{
    return tvi18n("Loading keys ...");
}

} // namespace Vemo::Selection
