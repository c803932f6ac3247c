#pragma once

// The points where the layer takes its back-ends and its configuration from, and the gate every
// job passes on its way to the engine. A running application gets the layer's own; the test
// seams (qgpgmetest.cpp) point them elsewhere, so that the production code carries no test branch.

#include <gpgme++/error.h>
#include <gpgme++/global.h>

#include <atomic>
#include <functional>

namespace QGpgME {
class CryptoConfig;
class Protocol;

namespace _detail {

// The engine's back-end of protocol; null when the engine is not installed.
const Protocol *engineBackend(GpgME::Protocol protocol);
using BackendSource = const Protocol *(*)(GpgME::Protocol protocol);
// What openpgp() and smime() answer.
extern std::atomic<BackendSource> backendSource;

// The configuration read through gpgconf; null when gpgconf is not usable.
CryptoConfig *gpgconfCryptoConfig();
using CryptoConfigSource = CryptoConfig *(*)();
// What cryptoConfig() answers.
extern std::atomic<CryptoConfigSource> cryptoConfigSource;

// The way of a job to the engine.
class JobGate
{
public:
    // Called at every start with the start error found so far; returns the error the start ends with.
    virtual GpgME::Error started(const GpgME::Error &error) = 0;
    // Called when a started job gets its worker: the returned function runs in the worker before
    // the engine work and returns when the job may go on or canceled is set.
    virtual std::function<void(const std::atomic<bool> &canceled)> passage() = 0;
    // A job was cancelled (its canceled flag is set): a passage waiting for it must return.
    virtual void canceled() = 0;

protected:
    // Gates are never destroyed through this type: the layer's own is a constant, the seams' lives on.
    ~JobGate() = default;
};

// The gate jobs pass; the layer's own lets every job through at once.
extern std::atomic<JobGate *> jobGate;

} // namespace _detail
} // namespace QGpgME
