#pragma once

#include <Vemo/vemo_export.h>

#include <QList>
#include <QModelIndex>
#include <QtPlugin>

#include <Vemo/qgpgme/metatypes.h>

#include <gpgme++/key.h>

#include <vector>

namespace Vemo {

class KeyGroup;

// Item data roles that every key list model, proxy and view of the library shares.
enum KeyListRole {
    // The primary fingerprint as a QString.
    FingerprintRole = 0xF1,
    // The row's GpgME::Key.
    KeyRole,
    // The row's Vemo::KeyGroup.
    GroupRole,
    // The row's GpgME::UserID (rows that stand for one user ID).
    UserIDRole,
    // The text a copy action puts on the clipboard.
    ClipboardRole = 0x1FF,
};

// Asks any model of a chain (the key list models and the proxies stacked on them) for the key or
// key group behind one of its indexes.
class VEMO_EXPORT KeyListModelInterface
{
public:
    virtual ~KeyListModelInterface();

    // A null key for an invalid index or a row without a key.
    virtual GpgME::Key key(const QModelIndex &index) const = 0;
    // Null keys are dropped and neighbouring keys of one fingerprint reduced to the first.
    virtual std::vector<GpgME::Key> keys(const QList<QModelIndex> &indexes) const = 0;

    virtual QModelIndex index(const GpgME::Key &key) const = 0;
    virtual QList<QModelIndex> indexes(const std::vector<GpgME::Key> &keys) const = 0;

    virtual KeyGroup group(const QModelIndex &index) const = 0;
    virtual QModelIndex index(const KeyGroup &group) const = 0;
};

} // namespace Vemo

Q_DECLARE_INTERFACE(Vemo::KeyListModelInterface, "KeyListModelInterface")
