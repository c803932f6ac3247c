#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/keycache/keyorder.h>

#include <QMetaType>
#include <QString>

#include <gpgme++/key.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QDebug;

namespace Vemo {

// A named set of keys that can stand for several recipients or senders. The type only holds data:
// it enforces neither unique ids nor its own immutable flag; the key cache and the application do.
// A group that has been moved from reads as a null, empty, immutable group and ignores changes.
class VEMO_EXPORT KeyGroup
{
public:
    using Id = QString;
    using Keys = std::set<GpgME::Key, _detail::ByFingerprint<std::less>>;

    // Fixed to int: groups read from outside may carry values beyond the named ones.
    enum Source : int {
        UnknownSource,
        ApplicationConfig,
        GnuPGConfig,
        TagSource,
    };

    KeyGroup();
    // Keys with the fingerprint of an earlier key in the list are dropped.
    KeyGroup(const Id &id, const QString &name, const std::vector<GpgME::Key> &keys, Source source);
    ~KeyGroup();

    KeyGroup(const KeyGroup &other);
    KeyGroup &operator=(const KeyGroup &other);
    KeyGroup(KeyGroup &&other) noexcept;
    KeyGroup &operator=(KeyGroup &&other) noexcept;

    // True without an id.
    bool isNull() const;

    Id id() const;
    Source source() const;

    void setName(const QString &name);
    QString name() const;

    void setKeys(const Keys &keys);
    void setKeys(const std::vector<GpgME::Key> &keys);
    const Keys &keys() const;

    // Advisory: the setters work on immutable groups too.
    void setIsImmutable(bool isImmutable);
    bool isImmutable() const;

    // False for a null key and when a key with the same fingerprint is a member already (which stays).
    bool insert(const GpgME::Key &key);
    // Removes the member with the key's fingerprint; false when there is none.
    bool erase(const GpgME::Key &key);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo

// Name, id, source, key count and immutable flag, or "Null".
VEMO_EXPORT QDebug operator<<(QDebug debug, const Vemo::KeyGroup &group);

Q_DECLARE_METATYPE(Vemo::KeyGroup)
Q_DECLARE_METATYPE(std::vector<Vemo::KeyGroup>)
