#pragma once

#include <Vemo/vemo_export.h>

namespace Vemo::SystemInfo {

// The environment variable VEMO_HIGH_CONTRAST_MODE holds a decimal number other than 0. Read once,
// on the first call; later changes of the environment are not seen.
VEMO_EXPORT bool isHighContrastModeActive();
// High contrast is asked for and the application has chosen no colour scheme of its own (asked
// anew on each call).
VEMO_EXPORT bool isHighContrastColorSchemeInUse();

} // namespace Vemo::SystemInfo
