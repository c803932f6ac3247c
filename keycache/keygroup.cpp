/*
 * A key group is a value type whose data lives in a Private record held by a unique pointer.
 * Copying clones the record. Moving hands the record over and leaves the source a fresh default
 * record marked frozen. Every setter, insert and erase checks that flag and does nothing on a
 * moved-from group. Its getters read like a default group with an empty id, so isNull() is true.
 * Keys are held in the Keys set, so equal keys collapse into one.
 */
#include <Vemo/keycache/keygroup.h>

#include <QDebug>

#include <utility>

using namespace Vemo;

class KeyGroup::Private
{
public:
    Private() = default;
    Private(const Id &id, const QString &name, const std::vector<GpgME::Key> &keys, Source source)
        : id(id), name(name), keys(keys.cbegin(), keys.cend()), source(source)
    { }

    // The empty record a move leaves behind; it reads as a default group.
    static std::unique_ptr<Private> movedFrom()
    {
        auto empty = std::make_unique<Private>();
        empty->frozen = true;
        return empty;
    }
    // A copy is a group of its own, changeable even when its original was moved from.
    std::unique_ptr<Private> clone() const
    {
        auto copy = std::make_unique<Private>(*this);
        copy->frozen = false;
        return copy;
    }

    Id id;
    QString name;
    Keys keys;
    Source source = UnknownSource;
    // A new group starts immutable; only setIsImmutable(false) marks it editable.
    bool isImmutable = true;
    // A moved-from group ignores changes: what was written to it would otherwise look like the
    // data that moved away.
    bool frozen = false;
};

KeyGroup::KeyGroup() : d(std::make_unique<Private>()) { }

// std::set's range constructor keeps the first of equivalent elements, as a group must.
KeyGroup::KeyGroup(const Id &id, const QString &name, const std::vector<GpgME::Key> &keys, Source source)
    : d(std::make_unique<Private>(id, name, keys, source))
{ }

KeyGroup::~KeyGroup() = default;

KeyGroup::KeyGroup(const KeyGroup &other) : d(other.d->clone()) { }

KeyGroup &KeyGroup::operator=(const KeyGroup &other)
{
    if (this != &other) {
        d = other.d->clone();
    }
    return *this;
}

// std::exchange puts a new frozen record into the source, so its d is never null and its getters
// keep working.
KeyGroup::KeyGroup(KeyGroup &&other) noexcept : d(std::exchange(other.d, Private::movedFrom())) { }

KeyGroup &KeyGroup::operator=(KeyGroup &&other) noexcept
{
    if (this != &other) {
        d = std::exchange(other.d, Private::movedFrom());
    }
    return *this;
}

bool KeyGroup::isNull() const
{
    // An empty id marks a null group, and both default construction and moving from produce one.
    return d->id.isEmpty();
}

KeyGroup::Id KeyGroup::id() const
{
    return d->id;
}

KeyGroup::Source KeyGroup::source() const
{
    return d->source;
}

void KeyGroup::setName(const QString &name)
{
    if (!d->frozen) {
        d->name = name;
    }
}

QString KeyGroup::name() const
{
    return d->name;
}

void KeyGroup::setKeys(const Keys &keys)
{
    // When the caller passes this group's own keys() back, the set is left as it is.
    if (!d->frozen && &keys != &d->keys) {
        d->keys = keys;
    }
}

void KeyGroup::setKeys(const std::vector<GpgME::Key> &keys)
{
    if (!d->frozen) {
        d->keys = Keys(keys.cbegin(), keys.cend());
    }
}

const KeyGroup::Keys &KeyGroup::keys() const
{
    return d->keys;
}

void KeyGroup::setIsImmutable(bool isImmutable)
{
    if (!d->frozen) {
        d->isImmutable = isImmutable;
    }
}

bool KeyGroup::isImmutable() const
{
    return d->isImmutable;
}

bool KeyGroup::insert(const GpgME::Key &key)
{
    if (d->frozen || key.isNull()) {
        return false;
    }
    // The pair's second is false when the set already holds an equal key, so a duplicate is
    // reported as not inserted.
    return d->keys.insert(key).second;
}

bool KeyGroup::erase(const GpgME::Key &key)
{
    if (d->frozen || key.isNull()) {
        return false;
    }
    // On a set, erase returns 0 or 1, so false means the key was not in the group.
    return d->keys.erase(key) > 0;
}

QDebug operator<<(QDebug debug, const KeyGroup &group)
{
    const bool spacing = debug.autoInsertSpaces();
    if (group.isNull()) {
        debug.setAutoInsertSpaces(false);
        debug << "Null";
    } else {
        debug.setAutoInsertSpaces(false);
        debug << group.name() << " (id: " << group.id() << ", source: " << static_cast<int>(group.source())
              << ", keys: " << group.keys().size() << ", isImmutable: " << (group.isImmutable() ? "true" : "false")
              << ")";
    }
    debug.setAutoInsertSpaces(spacing);
    // With spacing on, streaming an empty string makes the stream add its usual blank after the
    // group, as it does after other items.
    if (spacing) {
        debug << "";
    }
    return debug;
}
