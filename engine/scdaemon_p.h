#pragma once

// Test seam of engine/scdaemon.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <gpgme++/error.h>

#include <string>
#include <vector>

namespace Vemo::Testing {

// From now on SCDaemon::getReaders() answers readers, or error with no readers, without asking
// scdaemon, until clearStagedReaders().
VEMO_TESTS_EXPORT void stageReaders(const std::vector<std::string> &readers);
VEMO_TESTS_EXPORT void stageReadersError(const GpgME::Error &error);
VEMO_TESTS_EXPORT void clearStagedReaders();

} // namespace Vemo::Testing
