#pragma once

// Test seams of the layer. Not installed; not for applications.

#include <Vemo/qgpgme_export.h>

#include <gpgme++/error.h>
#include <gpgme++/global.h>

namespace QGpgME {
class CryptoConfig;
class Protocol;

namespace Testing {

// Switches the back-end of protocol off (openpgp()/smime() return null) or on again.
QGPGME_TESTS_EXPORT void setBackendDisabled(GpgME::Protocol protocol, bool disabled);

// Replaces the back-end of protocol by backend (not owned; null restores the real one), e.g. to
// hand out stand-in jobs.
QGPGME_TESTS_EXPORT void setBackendOverride(GpgME::Protocol protocol, const Protocol *backend);

// The next job of the layer that is started fails to start with error (the start call returns
// it; GPG_ERR_INV_ENGINE when error is no error). Applies once.
QGPGME_TESTS_EXPORT void failNextJobStart(const GpgME::Error &error = GpgME::Error());

// While holding is on, every job started afterwards waits before its engine work until
// releaseHeldJobs() is called or the job is cancelled (a cancelled held job answers with a
// cancelled error without touching the engine). Turning holding off releases nothing by itself.
QGPGME_TESTS_EXPORT void setHoldJobs(bool hold);
QGPGME_TESTS_EXPORT void releaseHeldJobs();
// The number of jobs waiting in the hold right now.
QGPGME_TESTS_EXPORT int heldJobCount();

// The number of jobs started since the first use of a job seam (failed starts included); tests
// compare two readings.
QGPGME_TESTS_EXPORT int startedJobCount();

// The jobs started and not finished yet. A test that ends with jobs still starting their engine
// lets the process exit while a worker forks, which the sanitizers' allocator does not survive.
QGPGME_TESTS_EXPORT int runningJobCount();

// Makes cryptoConfig() return config (not owned; null restores the real configuration).
QGPGME_TESTS_EXPORT void setCryptoConfigOverride(CryptoConfig *config);
// Makes cryptoConfig() return null, as when gpgconf is not usable.
QGPGME_TESTS_EXPORT void setCryptoConfigDisabled(bool disabled);

// Undoes every seam above (releases held jobs).
QGPGME_TESTS_EXPORT void resetAll();

} // namespace Testing
} // namespace QGpgME
