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
    // Made on first use from the GUI thread and never destroyed: entry pointers held by editors
    // must stay valid, also in editors that go at the end of the process.
    static GpgConfCryptoConfig *const config = []() -> GpgConfCryptoConfig * {
        registerMetaTypes();
        if (const GpgME::Error error = GpgME::checkEngine(GpgME::GpgConfEngine)) {
            qCWarning(QGPGME_LOG) << "cryptoConfig: gpgconf is not usable:" << error.asString();
            return nullptr;
        }
        return new GpgConfCryptoConfig;
    }();
    return config;
}

std::atomic<_detail::CryptoConfigSource> _detail::cryptoConfigSource {&_detail::gpgconfCryptoConfig};

CryptoConfig *QGpgME::cryptoConfig()
{
    return _detail::cryptoConfigSource.load()();
}
