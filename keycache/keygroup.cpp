#include <Vemo/keycache/keygroup.h>

#include <QDebug>

using namespace Vemo;

class KeyGroup::Private
{
public:
    Private() = default;
    Private(const Id &id, const QString &name, const std::vector<GpgME::Key> &keys, Source source)
        : id(id), name(name), keys(keys.cbegin(), keys.cend()), source(source)
    { }

    Id id;
    QString name;
    Keys keys;
    Source source = UnknownSource;
    bool isImmutable = true;
};

KeyGroup::KeyGroup() : d(std::make_unique<Private>()) { }

// std::set's range constructor keeps the first of equivalent elements, as a group must.
KeyGroup::KeyGroup(const Id &id, const QString &name, const std::vector<GpgME::Key> &keys, Source source)
    : d(std::make_unique<Private>(id, name, keys, source))
{ }

KeyGroup::~KeyGroup() = default;

KeyGroup::KeyGroup(const KeyGroup &other)
    : d(other.d ? std::make_unique<Private>(*other.d) : std::make_unique<Private>())
{ }

KeyGroup &KeyGroup::operator=(const KeyGroup &other)
{
    if (this == &other) {
        return *this;
    }
    // A moved-from side gets a fresh record (target) or counts as a default group (source).
    const Private empty;
    const Private &source = other.d ? *other.d : empty;
    if (d) {
        *d = source;
    } else {
        d = std::make_unique<Private>(source);
    }
    return *this;
}

KeyGroup::KeyGroup(KeyGroup &&other) noexcept = default;

KeyGroup &KeyGroup::operator=(KeyGroup &&other) noexcept = default;

bool KeyGroup::isNull() const
{
    return !d || d->id.isEmpty();
}

KeyGroup::Id KeyGroup::id() const
{
    return d ? d->id : Id();
}

KeyGroup::Source KeyGroup::source() const
{
    return d ? d->source : UnknownSource;
}

void KeyGroup::setName(const QString &name)
{
    if (d) {
        d->name = name;
    }
}

QString KeyGroup::name() const
{
    return d ? d->name : QString();
}

void KeyGroup::setKeys(const Keys &keys)
{
    if (d && &keys != &d->keys) {
        d->keys = keys;
    }
}

void KeyGroup::setKeys(const std::vector<GpgME::Key> &keys)
{
    if (d) {
        d->keys = Keys(keys.cbegin(), keys.cend());
    }
}

const KeyGroup::Keys &KeyGroup::keys() const
{
    static const Keys noKeys;
    return d ? d->keys : noKeys;
}

void KeyGroup::setIsImmutable(bool isImmutable)
{
    if (d) {
        d->isImmutable = isImmutable;
    }
}

bool KeyGroup::isImmutable() const
{
    return d ? d->isImmutable : true;
}

bool KeyGroup::insert(const GpgME::Key &key)
{
    if (!d || key.isNull()) {
        return false;
    }
    return d->keys.insert(key).second;
}

bool KeyGroup::erase(const GpgME::Key &key)
{
    if (!d || key.isNull()) {
        return false;
    }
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
    if (spacing) {
        debug << "";
    }
    return debug;
}
