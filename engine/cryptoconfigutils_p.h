#pragma once

// The override tables behind the scoped classes of engine/cryptoconfigutils.h. Not installed: the
// scoped classes are their only users.

#include <QString>

#include <string>

namespace Vemo {

// Process-wide, unlocked: set and read on one thread.
void setFakeCryptoConfigIntValue(const char *componentName, const char *entryName, int value);
void clearFakeCryptoConfigIntValue(const char *componentName, const char *entryName);
void setFakeCryptoConfigStringValue(const char *componentName, const char *entryName, const QString &value);
void clearFakeCryptoConfigStringValue(const char *componentName, const char *entryName);

} // namespace Vemo
