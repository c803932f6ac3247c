#pragma once

// Test seams of engine/gnupg.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <gpgme++/global.h>

namespace Vemo::Testing {

// Presets the cached version of engine, as if it had been read from the installation.
VEMO_TESTS_EXPORT void setEngineVersion(GpgME::Engine engine, int major, int minor, int patch);
// Forgets the cached version of engine, so that the next check asks the installation again.
VEMO_TESTS_EXPORT void clearEngineVersion(GpgME::Engine engine);

// Sets the given engine version while it lives and restores the cache's previous state after.
class VEMO_TESTS_EXPORT FakeEngineVersion
{
public:
    FakeEngineVersion(GpgME::Engine engine, int major, int minor, int patch);
    ~FakeEngineVersion();
    FakeEngineVersion(const FakeEngineVersion &) = delete;
    FakeEngineVersion &operator=(const FakeEngineVersion &) = delete;

private:
    GpgME::Engine m_engine;
    bool m_hadVersion = false;
    int m_saved[3] = {0, 0, 0};
};

} // namespace Vemo::Testing
