#pragma once

// Test overrides of the typed option reads (engine/cryptoconfigutils.h). Not installed; not for
// applications.

#include <Vemo/vemo_export.h>

#include <QString>

#include <string>

namespace Vemo {

// Process-wide, unlocked: set and read on one thread. Use the scoped classes below.
VEMO_EXPORT void setFakeCryptoConfigIntValue(const char *componentName, const char *entryName, int value);
VEMO_EXPORT void clearFakeCryptoConfigIntValue(const char *componentName, const char *entryName);
VEMO_EXPORT void setFakeCryptoConfigStringValue(const char *componentName, const char *entryName, const QString &value);
VEMO_EXPORT void clearFakeCryptoConfigStringValue(const char *componentName, const char *entryName);

namespace Tests {

// Overrides do not nest: a later one replaces the value, and the first destructor removes the
// override whatever value it set.
class VEMO_EXPORT FakeCryptoConfigIntValue
{
public:
    FakeCryptoConfigIntValue(const char *componentName, const char *entryName, int value);
    ~FakeCryptoConfigIntValue();
    FakeCryptoConfigIntValue(const FakeCryptoConfigIntValue &) = delete;
    FakeCryptoConfigIntValue &operator=(const FakeCryptoConfigIntValue &) = delete;

private:
    std::string m_componentName;
    std::string m_entryName;
};

class VEMO_EXPORT FakeCryptoConfigStringValue
{
public:
    FakeCryptoConfigStringValue(const char *componentName, const char *entryName, const QString &value);
    ~FakeCryptoConfigStringValue();
    FakeCryptoConfigStringValue(const FakeCryptoConfigStringValue &) = delete;
    FakeCryptoConfigStringValue &operator=(const FakeCryptoConfigStringValue &) = delete;

private:
    std::string m_componentName;
    std::string m_entryName;
};

} // namespace Tests
} // namespace Vemo
