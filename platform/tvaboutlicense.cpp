/*
 * Keeps one licence key in a private object; copies duplicate it, and moves leave the source still
 * able to answer key().
 */
#include <Vemo/platform/tvaboutlicense.h>

#include <utility>

class TvAboutLicense::Private
{
public:
    LicenseKey key = Unknown;
};

TvAboutLicense::TvAboutLicense(LicenseKey key) : d(new Private)
{
    d->key = key;
}

TvAboutLicense::TvAboutLicense(const TvAboutLicense &other) : d(new Private(*other.d)) { }

// The source receives a new Private whose key is Unknown, so calling key() on it stays defined.
TvAboutLicense::TvAboutLicense(TvAboutLicense &&other) noexcept : d(std::exchange(other.d, std::make_unique<Private>()))
{ }

TvAboutLicense &TvAboutLicense::operator=(const TvAboutLicense &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

TvAboutLicense &TvAboutLicense::operator=(TvAboutLicense &&other) noexcept
{
    if (this != &other)
        std::swap(d, other.d);
    return *this;
}

TvAboutLicense::~TvAboutLicense() = default;

TvAboutLicense::LicenseKey TvAboutLicense::key() const
{
    return d->key;
}
