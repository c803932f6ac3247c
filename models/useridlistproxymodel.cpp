#include <Vemo/models/useridlistproxymodel.h>

#include <Vemo/keycache/keycache.h>
#include <Vemo/models/useridlistmodel.h>

using namespace Vemo;

class UserIDListProxyModel::Private
{
public:
    bool showOnlyOwnCertifications = false;
};

UserIDListProxyModel::UserIDListProxyModel(QObject *parent) : QSortFilterProxyModel(parent), d(new Private) { }

UserIDListProxyModel::~UserIDListProxyModel() = default;

void UserIDListProxyModel::setShowOnlyOwnCertifications(bool value)
{
    d->showOnlyOwnCertifications = value;
    invalidateRowsFilter();
}

bool UserIDListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!d->showOnlyOwnCertifications || !sourceParent.isValid()) {
        return true;
    }
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const char *signerKeyID = index.data(Qt::UserRole).value<const char *>();
    if (!signerKeyID) {
        return false;
    }
    const GpgME::Key &signer = KeyCache::instance()->findByKeyIDOrFingerprint(signerKeyID);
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
