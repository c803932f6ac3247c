#pragma once

// Test seams of engine/processes.h. Not installed; not for applications.

#include <Vemo/vemo_export.h>

#include <QString>

#include <functional>
#include <optional>

namespace Vemo::ProcessesTesting {

// The program run wherever gpgconf is needed (an empty text is used as given); no value restores
// Vemo::gpgConfPath().
VEMO_EXPORT void setGpgConfProgram(const std::optional<QString> &program);

// The clock of the gpg-agent launch's rate limit, in milliseconds since the epoch; an empty
// function restores the system clock.
VEMO_EXPORT void setClock(std::function<qint64()> clock);

// The calling thread's gpg-agent launch state.
VEMO_EXPORT int launchFailureCount();
VEMO_EXPORT bool launchInProgress();
// Forgets the calling thread's launch state (a running launch is not stopped).
VEMO_EXPORT void resetLaunchState();

// True while a restart's gpgconf process exists.
VEMO_EXPORT bool restartInProgress();

} // namespace Vemo::ProcessesTesting
