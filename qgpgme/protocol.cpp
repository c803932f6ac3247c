/*
 * Makes the engine back-ends that hand out jobs, and holds the debug forms and metatype
 * registration of the engine values. openpgp() and smime() register the metatypes first and then
 * ask backendSource, a swappable function pointer that defaults to engineBackend(), for the
 * back-end. engineBackend() checks the engines once and returns back-ends that live until process
 * exit. Each factory gives its job a fresh context of the back-end's protocol, and returns null
 * when no context can be made.
 */
#include <Vemo/qgpgme/protocol.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/keygenerationjob.h>
#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/listallkeysjob.h>
#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme/protocolbackend_p.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/quickjob.h>
#include <Vemo/qgpgme/sources_p.h>

#include <gpgme++/context.h>

#include <atomic>
#include <mutex>

using namespace QGpgME;

namespace {

// Returns null, after a warning, when the engine refuses a context; each factory then returns null
// instead of a job without a context.
std::unique_ptr<GpgME::Context> newContext(GpgME::Protocol protocol)
{
    std::unique_ptr<GpgME::Context> context = GpgME::Context::create(protocol);
    if (!context) {
        qCWarning(QGPGME_LOG) << "ProtocolBackend: cannot create an engine context for"
                              << (protocol == GpgME::OpenPGP ? "OpenPGP" : "CMS");
    }
    return context;
}

// Job classes keep their constructors protected; the back-end is their friend.
} // namespace

// The statics are set up on the first call, thread-safely by the language's rules. Any protocol
// other than OpenPGP gets the CMS back-end, or null when its engine check failed.
const Protocol *_detail::engineBackend(GpgME::Protocol protocol)
{
    // The engine's presence is checked once: installing gpgsm while running is not supported.
    static const bool openpgpAvailable = !GpgME::checkEngine(GpgME::OpenPGP);
    static const bool smimeAvailable = !GpgME::checkEngine(GpgME::CMS);
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const ProtocolBackend &openpgpBackend = *new ProtocolBackend(GpgME::OpenPGP);
    static const ProtocolBackend &smimeBackend = *new ProtocolBackend(GpgME::CMS);
    if (protocol == GpgME::OpenPGP) {
        return openpgpAvailable ? &openpgpBackend : nullptr;
    }
    return smimeAvailable ? &smimeBackend : nullptr;
}

// Atomic so that a test seam can swap the source while another thread calls openpgp() or smime().
std::atomic<_detail::BackendSource> _detail::backendSource {&_detail::engineBackend};

namespace {
std::atomic<QGpgME::KeyDebugFormatter> s_keyDebugFormatter {nullptr};
} // namespace

void QGpgME::setKeyDebugFormatter(KeyDebugFormatter formatter)
{
    s_keyDebugFormatter = formatter;
}

QDebug operator<<(QDebug debug, const GpgME::Key &key)
{
    // Loaded once into a local, so a formatter reset to null by another thread cannot be called
    // between the check and the call.
    if (const QGpgME::KeyDebugFormatter formatter = s_keyDebugFormatter.load()) {
        return formatter(debug, key);
    }
    // The saver undoes nospace() when it goes out of scope, so the caller's stream keeps its
    // spacing.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "GpgME::Key(fpr: " << key.primaryFingerprint() << ")";
    return debug;
}

QDebug GpgME::operator<<(QDebug debug, const Error &err)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "GpgME::Error(" << err.encodedError() << " (" << err.asString() << "))";
    return debug;
}

void QGpgME::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The library is initialized before any context exists, since every back-end call
        // registers first.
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
    // Registering here covers the queued signals of jobs from a test's back-end as well.
    registerMetaTypes();
    return _detail::backendSource.load()(GpgME::OpenPGP);
}

const Protocol *QGpgME::smime()
{
    registerMetaTypes();
    return _detail::backendSource.load()(GpgME::CMS);
}
