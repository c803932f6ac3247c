#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/platform/tvconfigskeleton.h>

#include <chrono>
#include <memory>

namespace Vemo {

// The four thresholds, in days ahead, within which the expiry checker warns of an expiring key:
// the user's own keys, other people's keys, root and intermediate certificates of an S/MIME
// chain. -1 switches the near-expiry warning off; 0 warns only of keys that expire today.
class VEMO_EXPORT ExpiryCheckerSettings
{
public:
    ExpiryCheckerSettings(std::chrono::days ownKeyThreshold, std::chrono::days otherKeyThreshold,
        std::chrono::days rootCertThreshold, std::chrono::days chainCertThreshold);
    ExpiryCheckerSettings(const ExpiryCheckerSettings &other);
    ExpiryCheckerSettings &operator=(const ExpiryCheckerSettings &other);
    // A moved-from object reads as the configuration's defaults (30, 14, 14, 14 days) and may be
    // assigned to or changed again.
    ExpiryCheckerSettings(ExpiryCheckerSettings &&other) noexcept;
    ExpiryCheckerSettings &operator=(ExpiryCheckerSettings &&other) noexcept;
    ~ExpiryCheckerSettings();

    std::chrono::days ownKeyThreshold() const;
    std::chrono::days otherKeyThreshold() const;
    std::chrono::days rootCertThreshold() const;
    std::chrono::days chainCertThreshold() const;

    void setOwnKeyThreshold(std::chrono::days threshold);
    void setOtherKeyThreshold(std::chrono::days threshold);
    void setRootCertThreshold(std::chrono::days threshold);
    void setChainCertThreshold(std::chrono::days threshold);

private:
    class Private;
    Private &record();
    std::unique_ptr<Private> d;
};

// The thresholds as stored in "vemo-expirycheckerrc", group "General", each between -1 and 999.
class VEMO_EXPORT ExpiryCheckerConfigBase : public TvConfigSkeleton
{
public:
    ExpiryCheckerConfigBase();
    ~ExpiryCheckerConfigBase() override;

    int defaultOwnKeyThresholdInDaysValue_helper() const;
    int defaultOtherKeyThresholdInDaysValue_helper() const;
    int defaultRootCertificateThresholdInDaysValue_helper() const;
    int defaultIntermediateCertificateThresholdInDaysValue_helper() const;

protected:
    int ownKeyThresholdInDays = 30;
    int otherKeyThresholdInDays = 14;
    int rootCertificateThresholdInDays = 14;
    int intermediateCertificateThresholdInDays = 14;
};

class VEMO_EXPORT ExpiryCheckerConfig : public ExpiryCheckerConfigBase
{
public:
    // The thresholds as the members hold them now; later changes do not reach the result.
    ExpiryCheckerSettings settings() const;

    // The items, for binding widgets; null if the skeleton has no such item.
    TvConfigSkeleton::ItemInt *ownKeyThresholdInDaysItem() const;
    TvConfigSkeleton::ItemInt *otherKeyThresholdInDaysItem() const;
    TvConfigSkeleton::ItemInt *rootCertificateThresholdInDaysItem() const;
    TvConfigSkeleton::ItemInt *intermediateCertificateThresholdInDaysItem() const;
};

} // namespace Vemo
