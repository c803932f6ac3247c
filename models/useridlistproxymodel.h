#pragma once

#include <Vemo/vemo_export.h>

#include <QSortFilterProxyModel>

#include <gpgme++/key.h>

#include <memory>

namespace Vemo {

// Filters a UserIDListModel down to the certifications made with the user's own keys (those the
// key cache holds a secret key for); the user-ID rows always stay.
class VEMO_EXPORT UserIDListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit UserIDListProxyModel(QObject *parent = nullptr);
    ~UserIDListProxyModel() override;

    // While on, the proxy holds the key cache and filters by what it knows, without waiting:
    // before the cache's first listing no certification passes, and the listing's end filters
    // again.
    void setShowOnlyOwnCertifications(bool value);

    // Null when the source is no UserIDListModel.
    GpgME::UserID::Signature signature(const QModelIndex &index) const;
    GpgME::UserID userID(const QModelIndex &index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
