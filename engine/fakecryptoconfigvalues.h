#pragma once

// Scoped overrides of the typed option reads (engine/cryptoconfigutils.h) for automated checks
// of applications: while one lives, getCryptoConfigIntValue() or getCryptoConfigStringValue() of
// that component and entry answer its value without asking the engine. Process-wide and
// unlocked: use them on one thread.

#include <Vemo/vemo_export.h>

#include <QString>

#include <string>

namespace Vemo {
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
