#include <Vemo/qgpgme/cryptoconfig.h>

#include <Vemo/qgpgme/gpgconfcryptoconfig_p.h>
#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include <gpgme++/global.h>

#include <atomic>
#include <memory>

using namespace QGpgME;

CryptoConfigEntry::~CryptoConfigEntry() = default;
CryptoConfigGroup::~CryptoConfigGroup() = default;
CryptoConfigComponent::~CryptoConfigComponent() = default;
CryptoConfig::~CryptoConfig() = default;

namespace {
struct ConfigSeams
{
    std::atomic<CryptoConfig *> override {nullptr};
    std::atomic<bool> disabled {false};
};
ConfigSeams &configSeams()
{
    static ConfigSeams s;
    return s;
}
} // namespace

CryptoConfig *QGpgME::cryptoConfig()
{
    if (configSeams().disabled) {
        return nullptr;
    }
    if (CryptoConfig *config = configSeams().override) {
        return config;
    }
    // Made on first use from the GUI thread, kept for the life of the process (entry pointers
    // held by editors must stay valid).
    static const std::unique_ptr<GpgConfCryptoConfig> config = []() -> std::unique_ptr<GpgConfCryptoConfig> {
        registerMetaTypes();
        if (const GpgME::Error error = GpgME::checkEngine(GpgME::GpgConfEngine)) {
            qCWarning(QGPGME_LOG) << "cryptoConfig: gpgconf is not usable:" << error.asString();
            return nullptr;
        }
        return std::make_unique<GpgConfCryptoConfig>();
    }();
    return config.get();
}

void Testing::setCryptoConfigOverride(CryptoConfig *config)
{
    configSeams().override = config;
}

void Testing::setCryptoConfigDisabled(bool disabled)
{
    configSeams().disabled = disabled;
}

void Testing::resetConfigSeams()
{
    configSeams().override = nullptr;
    configSeams().disabled = false;
}
