#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/filters/keyfilter.h>

#include <Vemo/platform/tvconfiggroup.h>

#include <QObject>

#include <gpgme++/global.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QFont;
class QIcon;
class QModelIndex;

namespace GpgME {
class Key;
class UserID;
} // namespace GpgME

namespace Vemo {

// The process-wide list of key filters: the seven built-in ones first, then those configured in
// "libvemorarc", by specificity. Asked which filters match a key and in which colours, font and
// icon a key or user ID is shown. GUI thread only.
class VEMO_EXPORT KeyFilterManager : public QObject
{
    Q_OBJECT
public:
    enum ModelRoles {
        FilterIdRole = Qt::UserRole,
        FilterMatchContextsRole,
        FilterRole,
    };

    static KeyFilterManager *instance();

    ~KeyFilterManager() override;

    // Rebuilds the list from the built-in filters and the configuration.
    void reload();

    // Restricts every filter to one protocol (UnknownProtocol: no restriction).
    void alwaysFilterByProtocol(GpgME::Protocol protocol);
    GpgME::Protocol protocol() const;

    // The configured filter groups for a protocol, in their final order.
    static std::vector<TvConfigGroup> loadKeyFilterConfigGroups(GpgME::Protocol protocol);

    // References into the list stay valid until the next reload; keep a copy of the pointer.
    const std::shared_ptr<KeyFilter> &filterMatching(const GpgME::Key &key, KeyFilter::MatchContexts contexts) const;
    std::vector<std::shared_ptr<KeyFilter>> filtersMatching(
        const GpgME::Key &key, KeyFilter::MatchContexts contexts) const;
    const std::shared_ptr<KeyFilter> &keyFilterByID(const QString &id) const;

    QAbstractItemModel *model() const;
    const std::shared_ptr<KeyFilter> &fromModelIndex(const QModelIndex &index) const;
    QModelIndex toModelIndex(const std::shared_ptr<KeyFilter> &filter) const;

    QFont font(const GpgME::Key &key, const QFont &baseFont) const;
    QColor bgColor(const GpgME::Key &key) const;
    QColor fgColor(const GpgME::Key &key) const;
    QColor bgColor(const GpgME::UserID &userID) const;
    QColor fgColor(const GpgME::UserID &userID) const;
    QIcon icon(const GpgME::Key &key) const;
    // The filters that match the key for its appearance, one bit for each in their order; none
    // when there are more than 64 filters. The font, colours and icon of a key follow from these
    // bits alone: keys with the same bits look alike.
    std::optional<std::uint64_t> appearanceMatches(const GpgME::Key &key) const;

Q_SIGNALS:
    void alwaysFilterByProtocolChanged(GpgME::Protocol protocol);

private:
    explicit KeyFilterManager(QObject *parent = nullptr);

    class Private;
    std::unique_ptr<Private> d;
    static KeyFilterManager *mSelf;
};

} // namespace Vemo
