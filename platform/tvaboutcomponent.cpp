/*
 * Holds the name, description, version, web address and licence of one component behind a private
 * pointer. The constructor wraps the given licence key in a TvAboutLicense, and the accessors hand
 * back copies of the stored values. Copying duplicates the private data, so two copies never share
 * state.
 */
#include <Vemo/platform/tvaboutcomponent.h>

#include <utility>

class TvAboutComponent::Private
{
public:
    QString name;
    QString description;
    QString version;
    QString webAddress;
    TvAboutLicense license;
};

TvAboutComponent::TvAboutComponent(const QString &name, const QString &description, const QString &version,
    const QString &webAddress, TvAboutLicense::LicenseKey licenseKey)
    : d(new Private {name, description, version, webAddress, TvAboutLicense(licenseKey)})
{ }

TvAboutComponent::TvAboutComponent(const TvAboutComponent &other) : d(new Private(*other.d)) { }

// The moved-from object gets a fresh default Private, so its d is never null and its accessors
// still answer: empty strings and an Unknown licence.
TvAboutComponent::TvAboutComponent(TvAboutComponent &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Private>()))
{ }

TvAboutComponent &TvAboutComponent::operator=(const TvAboutComponent &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

TvAboutComponent &TvAboutComponent::operator=(TvAboutComponent &&other) noexcept
{
    // Swapping hands this object's old values to other rather than clearing them.
    if (this != &other)
        std::swap(d, other.d);
    return *this;
}

TvAboutComponent::~TvAboutComponent() = default;

QString TvAboutComponent::name() const
{
    return d->name;
}

QString TvAboutComponent::description() const
{
    return d->description;
}

QString TvAboutComponent::version() const
{
    return d->version;
}

QString TvAboutComponent::webAddress() const
{
    return d->webAddress;
}

TvAboutLicense TvAboutComponent::license() const
{
    return d->license;
}
