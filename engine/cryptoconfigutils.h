#pragma once

#include <Vemo/vemo_export.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <gpgme++/global.h>

#include <string>

namespace QGpgME {
class CryptoConfig;
class CryptoConfigEntry;
} // namespace QGpgME

namespace Vemo {

// Typed reads of the engine's gpgconf options through QGpgME::cryptoConfig(). Nothing is cached:
// every read asks the configuration again. A missing configuration or entry, or an entry of
// another type, gives false, the default, an empty text or an empty list.

// The entry, owned by config; null when config is null or has no such entry.
VEMO_EXPORT QGpgME::CryptoConfigEntry *getCryptoConfigEntry(
    const QGpgME::CryptoConfig *config, const char *componentName, const char *entryName);

VEMO_EXPORT bool getCryptoConfigBoolValue(const char *componentName, const char *entryName);
VEMO_EXPORT int getCryptoConfigIntValue(const char *componentName, const char *entryName, int defaultValue);
VEMO_EXPORT QString getCryptoConfigStringValue(const char *componentName, const char *entryName);
VEMO_EXPORT QList<QUrl> getCryptoConfigUrlList(const char *componentName, const char *entryName);

// The configured OpenPGP keyserver (gpg's, else dirmngr's); "none" when it is switched off.
VEMO_EXPORT QString keyserver();
VEMO_EXPORT bool haveKeyserverConfigured();
VEMO_EXPORT bool haveX509DirectoryServerConfigured();
// For a protocol other than OpenPGP and CMS: dirmngr is off for both.
VEMO_EXPORT bool isDirmngrDisabled(GpgME::Protocol protocol);

// For automated checks of applications: integer and string reads of one component's entry answer
// the given value while the object lives, whatever the configuration says.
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
