// The test seams of the layer. They replace the back-ends, the configuration and the job gate of
// sources_p.h while a test wants them replaced; nothing here runs in an application that does not
// call them.

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include <Vemo/qgpgme/sources_p.h>

#include <gpg-error.h>

#include <condition_variable>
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

BackendSeams &backendSeams()
{
    static BackendSeams s;
    return s;
}

const Protocol *seamBackend(GpgME::Protocol protocol)
{
    BackendSeams &s = backendSeams();
    const bool isOpenPGP = protocol == GpgME::OpenPGP;
    if (isOpenPGP ? s.openpgpDisabled.load() : s.smimeDisabled.load()) {
        return nullptr;
    }
    if (const Protocol *override = isOpenPGP ? s.openpgpOverride.load() : s.smimeOverride.load()) {
        return override;
    }
    return _detail::engineBackend(protocol);
}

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

CryptoConfig *seamCryptoConfig()
{
    if (configSeams().disabled) {
        return nullptr;
    }
    if (CryptoConfig *config = configSeams().override) {
        return config;
    }
    return _detail::gpgconfCryptoConfig();
}

// Counts starts, fails the next one on request, and holds jobs while holding is on. Whether a
// job is held, and by which release it is let go, is fixed when it gets its worker: a release
// reaches every job started before it, also one whose worker has not reached the hold yet.
class SeamJobGate : public _detail::JobGate
{
public:
    GpgME::Error started(const GpgME::Error &error) override
    {
        std::lock_guard lock(mutex);
        ++startCount;
        if (failNext && !error) {
            failNext = false;
            return failError ? failError : GpgME::Error::fromCode(GPG_ERR_INV_ENGINE);
        }
        return error;
    }

    std::function<void(const std::atomic<bool> &)> passage() override
    {
        std::lock_guard lock(mutex);
        const bool holdThis = hold;
        const unsigned long generation = releaseGeneration;
        return [this, holdThis, generation](const std::atomic<bool> &jobCanceled) {
            std::unique_lock lock(mutex);
            if (holdThis && !jobCanceled && releaseGeneration == generation) {
                ++held;
                changed.wait(lock, [&] { return jobCanceled || releaseGeneration != generation; });
                --held;
            }
        };
    }

    void canceled() override
    {
        // Taking the lock orders the caller's flag before a waiting passage checks it again.
        {
            std::lock_guard lock(mutex);
        }
        changed.notify_all();
    }

    void release()
    {
        {
            std::lock_guard lock(mutex);
            ++releaseGeneration;
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool hold = false;
    unsigned long releaseGeneration = 0;
    int held = 0;
    int startCount = 0;
    bool failNext = false;
    GpgME::Error failError;
};

// Put in at the first use of a job seam and never destroyed: workers stopped at process exit
// still pass it.
SeamJobGate &seamJobGate()
{
    static SeamJobGate *const gate = [] {
        auto *g = new SeamJobGate;
        _detail::jobGate = g;
        return g;
    }();
    return *gate;
}

} // namespace

void Testing::setBackendDisabled(GpgME::Protocol protocol, bool disabled)
{
    (protocol == GpgME::OpenPGP ? backendSeams().openpgpDisabled : backendSeams().smimeDisabled) = disabled;
    _detail::backendSource = &seamBackend;
}

void Testing::setBackendOverride(GpgME::Protocol protocol, const Protocol *backend)
{
    (protocol == GpgME::OpenPGP ? backendSeams().openpgpOverride : backendSeams().smimeOverride) = backend;
    _detail::backendSource = &seamBackend;
}

void Testing::failNextJobStart(const GpgME::Error &error)
{
    SeamJobGate &gate = seamJobGate();
    std::lock_guard lock(gate.mutex);
    gate.failNext = true;
    gate.failError = error;
}

void Testing::setHoldJobs(bool hold)
{
    SeamJobGate &gate = seamJobGate();
    std::lock_guard lock(gate.mutex);
    gate.hold = hold;
}

void Testing::releaseHeldJobs()
{
    seamJobGate().release();
}

int Testing::heldJobCount()
{
    SeamJobGate &gate = seamJobGate();
    std::lock_guard lock(gate.mutex);
    return gate.held;
}

int Testing::runningJobCount()
{
    return JobPrivate::runningCount();
}

int Testing::startedJobCount()
{
    SeamJobGate &gate = seamJobGate();
    std::lock_guard lock(gate.mutex);
    return gate.startCount;
}

void Testing::setCryptoConfigOverride(CryptoConfig *config)
{
    configSeams().override = config;
    _detail::cryptoConfigSource = &seamCryptoConfig;
}

void Testing::setCryptoConfigDisabled(bool disabled)
{
    configSeams().disabled = disabled;
    _detail::cryptoConfigSource = &seamCryptoConfig;
}

void Testing::resetAll()
{
    BackendSeams &b = backendSeams();
    b.openpgpDisabled = false;
    b.smimeDisabled = false;
    b.openpgpOverride = nullptr;
    b.smimeOverride = nullptr;
    _detail::backendSource = &_detail::engineBackend;

    configSeams().override = nullptr;
    configSeams().disabled = false;
    _detail::cryptoConfigSource = &_detail::gpgconfCryptoConfig;

    SeamJobGate &gate = seamJobGate();
    {
        std::lock_guard lock(gate.mutex);
        gate.hold = false;
        gate.failNext = false;
        gate.failError = GpgME::Error();
    }
    gate.release();
}
