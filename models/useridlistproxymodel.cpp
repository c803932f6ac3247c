#include <Vemo/models/useridlistproxymodel.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/whenkeycachelisted_p.h>
#include <Vemo/models/useridlistmodel.h>

using namespace Vemo;

class UserIDListProxyModel::Private
{
public:
    bool showOnlyOwnCertifications = false;
    // Held while the filter asks it, so that it has keys to answer with also when the
    // application holds no cache.
    std::shared_ptr<const KeyCache> cache;
    WhenKeyCacheListed cacheListed;
};

UserIDListProxyModel::UserIDListProxyModel(QObject *parent) : QSortFilterProxyModel(parent), d(new Private) { }

UserIDListProxyModel::~UserIDListProxyModel() = default;

void UserIDListProxyModel::setShowOnlyOwnCertifications(bool value)
{
    d->showOnlyOwnCertifications = value;
    if (value) {
        d->cache = KeyCache::instance();
        if (!d->cache->initialized()) {
            // Until then the filter knows no signer; the first listing shows the user's own.
            d->cacheListed.run(this, [this] { invalidateRowsFilter(); });
        }
    } else {
        d->cacheListed.cancel();
        d->cache.reset();
    }
    invalidateRowsFilter();
}

bool UserIDListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!d->showOnlyOwnCertifications || !sourceParent.isValid()) {
        return true;
    }
    // A filter never waits: before the first listing no signer is known.
    if (!d->cache || !d->cache->initialized()) {
        return false;
    }
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const char *signerKeyID = index.data(Qt::UserRole).value<const char *>();
    if (!signerKeyID) {
        return false;
    }
    const GpgME::Key signer = d->cache->findByKeyIDOrFingerprint(signerKeyID);
    return !signer.isNull() && signer.hasSecret();
}

GpgME::UserID::Signature UserIDListProxyModel::signature(const QModelIndex &index) const
{
    const auto *source = qobject_cast<const UserIDListModel *>(sourceModel());
    return source ? source->signature(mapToSource(index)) : GpgME::UserID::Signature();
}

GpgME::UserID UserIDListProxyModel::userID(const QModelIndex &index) const
{
    const auto *source = qobject_cast<const UserIDListModel *>(sourceModel());
    return source ? source->userID(mapToSource(index)) : GpgME::UserID();
}
