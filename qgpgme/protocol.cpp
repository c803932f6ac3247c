#include <Vemo/qgpgme/protocol.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocolbackend_p.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/qgpgme/quickjob.h>

#include <gpgme++/context.h>

#include <atomic>
#include <mutex>

using namespace QGpgME;

namespace {

struct BackendSeams
{
    std::atomic<bool> openpgpDisabled {false};
    std::atomic<bool> smimeDisabled {false};
    std::atomic<const Protocol *> openpgpOverride {nullptr};
    std::atomic<const Protocol *> smimeOverride {nullptr};
};

BackendSeams &seams()
{
    static BackendSeams s;
    return s;
}

std::unique_ptr<GpgME::Context> newContext(GpgME::Protocol protocol)
{
    std::unique_ptr<GpgME::Context> context = GpgME::Context::create(protocol);
    if (!context) {
        qCWarning(QGPGME_LOG) << "ProtocolBackend: cannot create an engine context for"
                              << (protocol == GpgME::OpenPGP ? "OpenPGP" : "CMS");
    }
    return context;
}

const Protocol *backend(GpgME::Protocol protocol)
{
    registerMetaTypes();
    BackendSeams &s = seams();
    const bool isOpenPGP = protocol == GpgME::OpenPGP;
    if (isOpenPGP ? s.openpgpDisabled.load() : s.smimeDisabled.load()) {
        return nullptr;
    }
    if (const Protocol *override = isOpenPGP ? s.openpgpOverride.load() : s.smimeOverride.load()) {
        return override;
    }
    // The engine's presence is checked once: installing gpgsm while running is not supported.
    static const bool openpgpAvailable = !GpgME::checkEngine(GpgME::OpenPGP);
    static const bool smimeAvailable = !GpgME::checkEngine(GpgME::CMS);
    static const ProtocolBackend openpgpBackend(GpgME::OpenPGP);
    static const ProtocolBackend smimeBackend(GpgME::CMS);
    if (isOpenPGP) {
        return openpgpAvailable ? &openpgpBackend : nullptr;
    }
    return smimeAvailable ? &smimeBackend : nullptr;
}

// Job classes keep their constructors protected; the back-end is their friend.
} // namespace

namespace {
std::atomic<QGpgME::KeyDebugFormatter> s_keyDebugFormatter {nullptr};
} // namespace

void QGpgME::setKeyDebugFormatter(KeyDebugFormatter formatter)
{
    s_keyDebugFormatter = formatter;
}

QDebug operator<<(QDebug debug, const GpgME::Key &key)
{
    if (const QGpgME::KeyDebugFormatter formatter = s_keyDebugFormatter.load()) {
        return formatter(debug, key);
    }
    const QDebugStateSaver saver(debug);
    debug.nospace() << "GpgME::Key(fpr: " << key.primaryFingerprint() << ")";
    return debug;
}

void QGpgME::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GpgME::initializeLibrary();
        qRegisterMetaType<GpgME::Error>();
        qRegisterMetaType<GpgME::Key>();
        qRegisterMetaType<GpgME::UserID>();
        qRegisterMetaType<GpgME::KeyListResult>();
        qRegisterMetaType<GpgME::KeyGenerationResult>();
        qRegisterMetaType<std::vector<GpgME::Key>>();
    });
}

Protocol::~Protocol() = default;

ProtocolBackend::ProtocolBackend(GpgME::Protocol protocol) : mProtocol(protocol) { }

ProtocolBackend::~ProtocolBackend() = default;

QString ProtocolBackend::name() const
{
    return mProtocol == GpgME::OpenPGP ? QStringLiteral("OpenPGP") : QStringLiteral("SMIME");
}

ListAllKeysJob *ProtocolBackend::listAllKeysJob(bool includeSigs, bool validate) const
{
    auto context = newContext(mProtocol);
    return context ? new ListAllKeysJob(std::move(context), includeSigs, validate) : nullptr;
}

KeyListJob *ProtocolBackend::keyListJob(bool remote, bool includeSigs, bool validate) const
{
    auto context = newContext(mProtocol);
    return context ? new KeyListJob(std::move(context), remote, includeSigs, validate) : nullptr;
}

KeyGenerationJob *ProtocolBackend::keyGenerationJob() const
{
    auto context = newContext(mProtocol);
    return context ? new KeyGenerationJob(std::move(context)) : nullptr;
}

QuickJob *ProtocolBackend::quickJob() const
{
    // Quick key creation exists for OpenPGP only.
    if (mProtocol != GpgME::OpenPGP) {
        return nullptr;
    }
    auto context = newContext(mProtocol);
    return context ? new QuickJob(std::move(context)) : nullptr;
}

const Protocol *QGpgME::openpgp()
{
    return backend(GpgME::OpenPGP);
}

const Protocol *QGpgME::smime()
{
    return backend(GpgME::CMS);
}

void Testing::setBackendDisabled(GpgME::Protocol protocol, bool disabled)
{
    (protocol == GpgME::OpenPGP ? seams().openpgpDisabled : seams().smimeDisabled) = disabled;
}

void Testing::setBackendOverride(GpgME::Protocol protocol, const Protocol *backend)
{
    (protocol == GpgME::OpenPGP ? seams().openpgpOverride : seams().smimeOverride) = backend;
}

void Testing::resetAll()
{
    seams().openpgpDisabled = false;
    seams().smimeDisabled = false;
    seams().openpgpOverride = nullptr;
    seams().smimeOverride = nullptr;
    resetJobSeams();
    resetConfigSeams();
}
