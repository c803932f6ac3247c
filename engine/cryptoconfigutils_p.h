#pragma once

// The tables behind the test overrides of the typed option reads (engine/cryptoconfigutils.h).
// Not installed: applications use the scoped classes of engine/fakecryptoconfigvalues.h.

#include <Vemo/engine/fakecryptoconfigvalues.h>
#include <Vemo/vemo_export.h>

#include <QString>

namespace Vemo {

// Process-wide, unlocked: set and read on one thread. Use the scoped classes.
VEMO_EXPORT void setFakeCryptoConfigIntValue(const char *componentName, const char *entryName, int value);
VEMO_EXPORT void clearFakeCryptoConfigIntValue(const char *componentName, const char *entryName);
VEMO_EXPORT void setFakeCryptoConfigStringValue(const char *componentName, const char *entryName, const QString &value);
VEMO_EXPORT void clearFakeCryptoConfigStringValue(const char *componentName, const char *entryName);

} // namespace Vemo
