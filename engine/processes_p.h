#pragma once

// Test seams of engine/processes.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <QString>

#include <functional>
#include <optional>

namespace Vemo::Testing {

// The program run wherever gpgconf is needed (an empty text is used as given); no value restores
// Vemo::gpgConfPath().
VEMO_TESTS_EXPORT void setGpgConfProgram(const std::optional<QString> &program);

// The clock of the gpg-agent launch's rate limit, in milliseconds since the epoch; an empty
// function restores the system clock.
VEMO_TESTS_EXPORT void setClock(std::function<qint64()> clock);

// The calling thread's gpg-agent launch state.
VEMO_TESTS_EXPORT int launchFailureCount();
VEMO_TESTS_EXPORT bool launchInProgress();
// Forgets the calling thread's launch state (a running launch is not stopped).
VEMO_TESTS_EXPORT void resetLaunchState();

// True while a restart's gpgconf process exists.
VEMO_TESTS_EXPORT bool restartInProgress();

} // namespace Vemo::Testing
