#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/models/keylist.h>
#include <Vemo/models/keylistmodelinterface.h>

#include <QAbstractItemModel>
#include <QFlags>

#include <gpgme++/key.h>

#include <memory>
#include <vector>

namespace Vemo {

class DragHandler;
class KeyGroup;

// The rows of keys (OpenPGP keys and X.509 certificates) and key groups that the library's key
// lists show, 17 columns each. Filled by its owner or following the process-wide key cache; how
// rows are arranged is up to the implementations that the two factories make.
//
// The bulk operations (setKeys, setGroups, clear, a reload from the key cache) are one model reset
// each; single insertions, removals and changes are announced as such. What the rows show besides
// the keys (the attribute order, the default locale, the time zone, the key filters' look, the
// colour scheme, the application's font) is followed too: a change is announced from the event
// loop as one dataChanged over every row (in the roles a look changes, or in all).
//
// A model may be kept anywhere, also in a static holder that is destroyed after main() returned
// and after the application object.
class VEMO_EXPORT AbstractKeyListModel : public QAbstractItemModel, public KeyListModelInterface
{
    Q_OBJECT
    Q_INTERFACES(Vemo::KeyListModelInterface)
public:
    enum Column {
        NameColumn,
        EMailColumn,
        ValidFromColumn,
        ValidUntilColumn,
        ProtocolColumn,
        KeyIDColumn,
        FingerprintColumn,
        IssuerColumn,
        SerialNumberColumn,
        CertificationTrustColumn,
        OriginColumn,
        LastUpdateColumn,
        StatusColumn,
        SummaryColumn,
        TagsColumn,
        AlgorithmColumn,
        KeygripColumn,
        ColumnCount,
    };

    enum ItemType {
        Keys = 0x01,
        Groups = 0x02,
        All = Keys | Groups,
    };
    Q_DECLARE_FLAGS(ItemTypes, ItemType)

    ~AbstractKeyListModel() override;

    // A table with every key (by fingerprint) and then every group (in the order added) as
    // top-level rows.
    static AbstractKeyListModel *createFlatKeyListModel(QObject *parent = nullptr);
    // A tree with every certificate under the certificate that issued it. Top-level rows: the keys
    // without (held) issuer, in fingerprint order, then every group. Issuer links that would close
    // a loop are cut, so such a certificate stands at the top level.
    static AbstractKeyListModel *createHierarchicalKeyListModel(QObject *parent = nullptr);

    void setToolTipOptions(int flags);
    int toolTipOptions() const;

    // The keys whose certification remarks the Tags column shows.
    void setRemarkKeys(const std::vector<GpgME::Key> &keys);
    std::vector<GpgME::Key> remarkKeys() const;

    void setDragHandler(const std::shared_ptr<DragHandler> &dragHandler);

    GpgME::Key key(const QModelIndex &index) const override;
    std::vector<GpgME::Key> keys(const QList<QModelIndex> &indexes) const override;
    KeyGroup group(const QModelIndex &index) const override;
    using QAbstractItemModel::index;
    QModelIndex index(const GpgME::Key &key) const override;
    QModelIndex index(const GpgME::Key &key, int column) const;
    QList<QModelIndex> indexes(const std::vector<GpgME::Key> &keys) const override;
    QModelIndex index(const KeyGroup &group) const override;
    QModelIndex index(const KeyGroup &group, int column) const;

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A key group value replaces the group of a group row, whatever the role.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

public Q_SLOTS:
    void setKeys(const std::vector<GpgME::Key> &keys, const std::vector<GpgME::Key::Origin> &extraOrigins = {});
    // Following the key cache shows its keys (and groups) and reloads once per change of it; the
    // model holds the cache for as long as it follows it. The model never waits for the cache:
    // until the cache's first listing is done it shows nothing, and that listing's end is one reset.
    void useKeyCache(bool value, Vemo::KeyList::Options options);
    QModelIndex addKey(const GpgME::Key &key);
    QList<QModelIndex> addKeys(const std::vector<GpgME::Key> &keys);
    void removeKey(const GpgME::Key &key);

    void setGroups(const std::vector<Vemo::KeyGroup> &groups);
    QModelIndex addGroup(const Vemo::KeyGroup &group);
    bool removeGroup(const Vemo::KeyGroup &group);

    void clear(Vemo::AbstractKeyListModel::ItemTypes types);
    void clear();

Q_SIGNALS:
    // A certificate that waited at the top level for its issuer is about to move under it (the
    // move itself is announced as a removal and an insertion), and where it went.
    void rowAboutToBeMoved(const QModelIndex &old_parent, int old_row);
    void rowMoved(const QModelIndex &new_parent, int new_row);

protected:
    explicit AbstractKeyListModel(QObject *parent = nullptr);

    // True between this model's own modelAboutToBeReset() and modelReset(); the hooks announce
    // nothing while it is.
    bool modelResetInProgress() const;

    // The arrangement of rows. Keys come sorted by primary fingerprint.
    virtual GpgME::Key keyForIndex(const QModelIndex &index) const = 0;
    virtual QModelIndex indexForKey(const GpgME::Key &key, int column) const = 0;
    virtual QList<QModelIndex> insertKeys(const std::vector<GpgME::Key> &keys) = 0;
    virtual void eraseKey(const GpgME::Key &key) = 0;
    virtual KeyGroup groupForIndex(const QModelIndex &index) const = 0;
    virtual QModelIndex indexForGroup(const KeyGroup &group, int column) const = 0;
    virtual void replaceGroups(const std::vector<KeyGroup> &groups) = 0;
    virtual QModelIndex appendGroup(const KeyGroup &group) = 0;
    virtual bool updateGroup(const QModelIndex &index, const KeyGroup &group) = 0;
    virtual bool eraseGroup(const KeyGroup &group) = 0;
    virtual void clearItems(ItemTypes types) = 0;

private:
    // The library's proxies read what the rows keep for them (the search texts).
    friend struct KeyRowAccess;
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

Q_DECLARE_OPERATORS_FOR_FLAGS(Vemo::AbstractKeyListModel::ItemTypes)
