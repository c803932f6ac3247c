#include <Vemo/qgpgme/cryptoconfig.h>

#include <Vemo/qgpgme/gpgconfcryptoconfig_p.h>
#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/sources_p.h>

#include <gpgme++/global.h>

#include <atomic>
#include <memory>

using namespace QGpgME;

CryptoConfigEntry::~CryptoConfigEntry() = default;
CryptoConfigGroup::~CryptoConfigGroup() = default;
CryptoConfigComponent::~CryptoConfigComponent() = default;
CryptoConfig::~CryptoConfig() = default;

CryptoConfig *_detail::gpgconfCryptoConfig()
{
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

std::atomic<_detail::CryptoConfigSource> _detail::cryptoConfigSource {&_detail::gpgconfCryptoConfig};

CryptoConfig *QGpgME::cryptoConfig()
{
    return _detail::cryptoConfigSource.load()();
}
