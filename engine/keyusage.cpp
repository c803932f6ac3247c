/*
 * Wraps a set of key-usage flags behind a private pointer. Each can* getter tests one flag, each
 * set* call turns one flag on or off, and value and setValue read or replace them all. Copies get
 * their own flags, and equality compares the flags only.
 */
#include <Vemo/engine/keyusage.h>

using namespace Vemo;

class KeyUsage::Private
{
public:
    Flags flags;

    void set(Flag flag, bool on) { flags.setFlag(flag, on); }
};

KeyUsage::KeyUsage() : d(new Private) { }

KeyUsage::KeyUsage(Flags flags) : d(new Private {flags}) { }

KeyUsage::KeyUsage(const KeyUsage &other) : d(new Private(*other.d)) { }

// The source gets a new empty Private, so it stays usable with no flags set.
KeyUsage::KeyUsage(KeyUsage &&other) noexcept : d(std::exchange(other.d, std::make_unique<Private>())) { }

KeyUsage &KeyUsage::operator=(const KeyUsage &other)
{
    if (this != &other) {
        *d = *other.d;
    }
    return *this;
}

KeyUsage &KeyUsage::operator=(KeyUsage &&other) noexcept
{
    // Swapping hands the target's old flags to the source rather than clearing them.
    std::swap(d, other.d);
    return *this;
}

KeyUsage::~KeyUsage() = default;

KeyUsage::Flags KeyUsage::value() const
{
    return d->flags;
}

void KeyUsage::setValue(Flags flags)
{
    d->flags = flags;
}

bool KeyUsage::canCertify() const
{
    return d->flags.testFlag(Certify);
}

bool KeyUsage::canSign() const
{
    return d->flags.testFlag(Sign);
}

bool KeyUsage::canEncrypt() const
{
    return d->flags.testFlag(Encrypt);
}

bool KeyUsage::canAuthenticate() const
{
    return d->flags.testFlag(Authenticate);
}

bool KeyUsage::isGroupKey() const
{
    return d->flags.testFlag(Group);
}

void KeyUsage::setCanCertify(bool on)
{
    d->set(Certify, on);
}

void KeyUsage::setCanSign(bool on)
{
    d->set(Sign, on);
}

void KeyUsage::setCanEncrypt(bool on)
{
    d->set(Encrypt, on);
}

void KeyUsage::setCanAuthenticate(bool on)
{
    d->set(Authenticate, on);
}

void KeyUsage::setIsGroupKey(bool on)
{
    d->set(Group, on);
}

bool KeyUsage::operator==(const KeyUsage &other) const
{
    return d->flags == other.d->flags;
}
