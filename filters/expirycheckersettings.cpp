/*
 * Holds the expiry checker's four day thresholds, both as a value type and as entries of a stored
 * configuration. ExpiryCheckerSettings keeps its values in a heap Private that a move can leave
 * null. Its getters then fall back to a default Private, and its setters rebuild one through
 * record(). ExpiryCheckerConfigBase registers bounded integer items on its int members, and
 * ExpiryCheckerConfig::settings() copies those members into an ExpiryCheckerSettings.
 */
#include <Vemo/filters/expirycheckersettings.h>

namespace {

constexpr int DefaultOwnKeyThreshold = 30;
constexpr int DefaultOtherThreshold = 14;
// These bounds are set on each configuration item; the settings class itself accepts any day
// count.
constexpr int MinimumThreshold = -1;
constexpr int MaximumThreshold = 999;

} // namespace

// The member defaults match the constants above, so a default-built Private gives what getters
// report and what record() creates for a moved-from object.
class Vemo::ExpiryCheckerSettings::Private
{
public:
    std::chrono::days ownKeyThreshold {DefaultOwnKeyThreshold};
    std::chrono::days otherKeyThreshold {DefaultOtherThreshold};
    std::chrono::days rootCertThreshold {DefaultOtherThreshold};
    std::chrono::days chainCertThreshold {DefaultOtherThreshold};
};

Vemo::ExpiryCheckerSettings::ExpiryCheckerSettings(std::chrono::days ownKeyThreshold,
    std::chrono::days otherKeyThreshold, std::chrono::days rootCertThreshold, std::chrono::days chainCertThreshold)
    : d(new Private {ownKeyThreshold, otherKeyThreshold, rootCertThreshold, chainCertThreshold})
{ }

// A moved-from source has no Private, so the copy gets a fresh default one rather than a null
// pointer.
Vemo::ExpiryCheckerSettings::ExpiryCheckerSettings(const ExpiryCheckerSettings &other)
    : d(other.d ? new Private(*other.d) : new Private)
{ }

Vemo::ExpiryCheckerSettings &Vemo::ExpiryCheckerSettings::operator=(const ExpiryCheckerSettings &other)
{
    if (this != &other) {
        // record() first gives a moved-from target a Private, then copies in the source's values,
        // or the defaults if the source was moved from.
        record() = other.d ? *other.d : Private();
    }
    return *this;
}

Vemo::ExpiryCheckerSettings::ExpiryCheckerSettings(ExpiryCheckerSettings &&other) noexcept = default;

Vemo::ExpiryCheckerSettings &Vemo::ExpiryCheckerSettings::operator=(ExpiryCheckerSettings &&other) noexcept
{
    if (this != &other) {
        // Deletes this object's Private and takes the other's, leaving the other null until
        // record() rebuilds it.
        d = std::move(other.d);
    }
    return *this;
}

Vemo::ExpiryCheckerSettings::~ExpiryCheckerSettings() = default;

// Every setter and copy assignment goes through here, which is how writing to a moved-from object
// works.
Vemo::ExpiryCheckerSettings::Private &Vemo::ExpiryCheckerSettings::record()
{
    if (!d) {
        d = std::make_unique<Private>();
    }
    return *d;
}

// A null d reads from a temporary default Private, so this gives 30 days after a move.
std::chrono::days Vemo::ExpiryCheckerSettings::ownKeyThreshold() const
{
    return d ? d->ownKeyThreshold : Private().ownKeyThreshold;
}

std::chrono::days Vemo::ExpiryCheckerSettings::otherKeyThreshold() const
{
    return d ? d->otherKeyThreshold : Private().otherKeyThreshold;
}

std::chrono::days Vemo::ExpiryCheckerSettings::rootCertThreshold() const
{
    return d ? d->rootCertThreshold : Private().rootCertThreshold;
}

std::chrono::days Vemo::ExpiryCheckerSettings::chainCertThreshold() const
{
    return d ? d->chainCertThreshold : Private().chainCertThreshold;
}

void Vemo::ExpiryCheckerSettings::setOwnKeyThreshold(std::chrono::days threshold)
{
    record().ownKeyThreshold = threshold;
}

void Vemo::ExpiryCheckerSettings::setOtherKeyThreshold(std::chrono::days threshold)
{
    record().otherKeyThreshold = threshold;
}

void Vemo::ExpiryCheckerSettings::setRootCertThreshold(std::chrono::days threshold)
{
    record().rootCertThreshold = threshold;
}

void Vemo::ExpiryCheckerSettings::setChainCertThreshold(std::chrono::days threshold)
{
    record().chainCertThreshold = threshold;
}

Vemo::ExpiryCheckerConfigBase::ExpiryCheckerConfigBase() : TvConfigSkeleton(QStringLiteral("vemo-expirycheckerrc"))
{
    setCurrentGroup(QStringLiteral("General"));
    // The member is passed by reference to the item, and currentGroup() must already be set, as
    // the line above does.
    const auto addThreshold = [this](const QString &key, int &member, int defaultValue) {
        auto *item = new ItemInt(currentGroup(), key, member, defaultValue);
        item->setMinValue(MinimumThreshold);
        item->setMaxValue(MaximumThreshold);
        addItem(item, key);
    };
    // Each key must match the string its Item getter looks up below, or that getter returns null.
    addThreshold(QStringLiteral("ownKeyThresholdInDays"), ownKeyThresholdInDays, DefaultOwnKeyThreshold);
    addThreshold(QStringLiteral("otherKeyThresholdInDays"), otherKeyThresholdInDays, DefaultOtherThreshold);
    addThreshold(
        QStringLiteral("rootCertificateThresholdInDays"), rootCertificateThresholdInDays, DefaultOtherThreshold);
    addThreshold(QStringLiteral("intermediateCertificateThresholdInDays"), intermediateCertificateThresholdInDays,
        DefaultOtherThreshold);
}

Vemo::ExpiryCheckerConfigBase::~ExpiryCheckerConfigBase() = default;

// These repeat the defaults given to the items above.
int Vemo::ExpiryCheckerConfigBase::defaultOwnKeyThresholdInDaysValue_helper() const
{
    return DefaultOwnKeyThreshold;
}

int Vemo::ExpiryCheckerConfigBase::defaultOtherKeyThresholdInDaysValue_helper() const
{
    return DefaultOtherThreshold;
}

int Vemo::ExpiryCheckerConfigBase::defaultRootCertificateThresholdInDaysValue_helper() const
{
    return DefaultOtherThreshold;
}

int Vemo::ExpiryCheckerConfigBase::defaultIntermediateCertificateThresholdInDaysValue_helper() const
{
    return DefaultOtherThreshold;
}

// Each int becomes a day count unchanged: a stored -1 gives days(-1), and 999 gives days(999).
Vemo::ExpiryCheckerSettings Vemo::ExpiryCheckerConfig::settings() const
{
    return ExpiryCheckerSettings(std::chrono::days(ownKeyThresholdInDays), std::chrono::days(otherKeyThresholdInDays),
        std::chrono::days(rootCertificateThresholdInDays), std::chrono::days(intermediateCertificateThresholdInDays));
}

TvConfigSkeleton::ItemInt *Vemo::ExpiryCheckerConfig::ownKeyThresholdInDaysItem() const
{
    return dynamic_cast<ItemInt *>(findItem(QStringLiteral("ownKeyThresholdInDays")));
}

TvConfigSkeleton::ItemInt *Vemo::ExpiryCheckerConfig::otherKeyThresholdInDaysItem() const
{
    return dynamic_cast<ItemInt *>(findItem(QStringLiteral("otherKeyThresholdInDays")));
}

TvConfigSkeleton::ItemInt *Vemo::ExpiryCheckerConfig::rootCertificateThresholdInDaysItem() const
{
    return dynamic_cast<ItemInt *>(findItem(QStringLiteral("rootCertificateThresholdInDays")));
}

TvConfigSkeleton::ItemInt *Vemo::ExpiryCheckerConfig::intermediateCertificateThresholdInDaysItem() const
{
    return dynamic_cast<ItemInt *>(findItem(QStringLiteral("intermediateCertificateThresholdInDays")));
}
