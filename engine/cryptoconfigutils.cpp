/*
 * Reads typed gpgconf options from the shared QGpgME::cryptoConfig() and derives keyserver,
 * directory-server and dirmngr answers from those reads. Integer and string reads first look in
 * two process-wide override tables, keyed by component name and then entry name, and fall back to
 * the configuration only when no override exists. The scoped test classes write an override in
 * their constructor and remove it in their destructor. Removal also drops a component's map once
 * it is empty, so a table with no overrides left is empty again and lookups can skip it cheaply.
 */
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/cryptoconfigutils_p.h>

#include <Vemo/engine/gnupg.h>

#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include <string>
#include <unordered_map>

namespace {

// Component name to entry name to value; a null name is stored under the empty string, so null and
// "" address the same override.
template<typename T>
using OverrideTable = std::unordered_map<std::string, std::unordered_map<std::string, T>>;

OverrideTable<int> &intOverrides()
{
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static OverrideTable<int> &table = *new OverrideTable<int>;
    return table;
}

OverrideTable<QString> &stringOverrides()
{
    static OverrideTable<QString> &table = *new OverrideTable<QString>;
    return table;
}

std::string toStd(const char *s)
{
    return s ? std::string(s) : std::string();
}

// The returned pointer points into the table and is valid only until the table next changes; the
// empty check spares building two std::strings on each read while no override exists.
template<typename T>
const T *findOverride(const OverrideTable<T> &table, const char *componentName, const char *entryName)
{
    if (table.empty()) {
        return nullptr;
    }
    const auto component = table.find(toStd(componentName));
    if (component == table.end()) {
        return nullptr;
    }
    const auto entry = component->second.find(toStd(entryName));
    return entry == component->second.end() ? nullptr : &entry->second;
}

// A missing component or entry is a no-op; erasing a component once its last entry is gone lets
// findOverride's empty test succeed again.
template<typename T>
void clearOverride(OverrideTable<T> &table, const char *componentName, const char *entryName)
{
    const auto component = table.find(toStd(componentName));
    if (component == table.end()) {
        return;
    }
    component->second.erase(toStd(entryName));
    if (component->second.empty()) {
        table.erase(component);
    }
}

QGpgME::CryptoConfigEntry *configEntry(const char *componentName, const char *entryName)
{
    return Vemo::getCryptoConfigEntry(QGpgME::cryptoConfig(), componentName, entryName);
}

} // namespace

QGpgME::CryptoConfigEntry *Vemo::getCryptoConfigEntry(
    const QGpgME::CryptoConfig *config, const char *componentName, const char *entryName)
{
    if (!config) {
        return nullptr;
    }
    // Both names are converted as Latin-1.
    return config->entry(QString::fromLatin1(componentName), QString::fromLatin1(entryName));
}

bool Vemo::getCryptoConfigBoolValue(const char *componentName, const char *entryName)
{
    const QGpgME::CryptoConfigEntry *entry = configEntry(componentName, entryName);
    // Only a plain flag entry (no argument, not a list) yields its value; a list entry or one
    // taking an argument gives false. Boolean reads have no override.
    if (entry && entry->argType() == QGpgME::CryptoConfigEntry::ArgType_None && !entry->isList()) {
        return entry->boolValue();
    }
    return false;
}

int Vemo::getCryptoConfigIntValue(const char *componentName, const char *entryName, int defaultValue)
{
    // An override wins even when the configuration or entry is missing: after
    // FakeCryptoConfigIntValue("gpg", "x", 5), this returns 5 for ("gpg", "x").
    if (const int *value = findOverride(intOverrides(), componentName, entryName)) {
        return *value;
    }
    const QGpgME::CryptoConfigEntry *entry = configEntry(componentName, entryName);
    // An entry of any other argument type, for example a string, yields defaultValue.
    if (entry && entry->argType() == QGpgME::CryptoConfigEntry::ArgType_Int) {
        return entry->intValue();
    }
    return defaultValue;
}

QString Vemo::getCryptoConfigStringValue(const char *componentName, const char *entryName)
{
    if (const QString *value = findOverride(stringOverrides(), componentName, entryName)) {
        return *value;
    }
    const QGpgME::CryptoConfigEntry *entry = configEntry(componentName, entryName);
    if (entry && entry->argType() == QGpgME::CryptoConfigEntry::ArgType_String) {
        return entry->stringValue();
    }
    return {};
}

QList<QUrl> Vemo::getCryptoConfigUrlList(const char *componentName, const char *entryName)
{
    const QGpgME::CryptoConfigEntry *entry = configEntry(componentName, entryName);
    // Only list entries of LDAP URLs or paths are read; a single-valued entry gives an empty list.
    if (entry && entry->isList()
        && (entry->argType() == QGpgME::CryptoConfigEntry::ArgType_LDAPURL
            || entry->argType() == QGpgME::CryptoConfigEntry::ArgType_Path)) {
        return entry->urlValueList();
    }
    return {};
}

QString Vemo::keyserver()
{
    QString result = getCryptoConfigStringValue("gpg", "keyserver");
    if (result.isEmpty()) {
        result = getCryptoConfigStringValue("dirmngr", "keyserver");
    }
    if (result.endsWith(QLatin1String("://none"))) {
        result = QStringLiteral("none");
    }
    return result;
}

bool Vemo::haveKeyserverConfigured()
{
    // For engines that pass the 2.4.4 check, or the 2.2.42 check but not the 2.3.0 one, only an
    // explicit "none" means no keyserver; an empty value still counts as configured.
    if (engineIsVersion(2, 4, 4, GpgME::GpgConfEngine)
        || (engineIsVersion(2, 2, 42, GpgME::GpgConfEngine) && !engineIsVersion(2, 3, 0, GpgME::GpgConfEngine))) {
        return keyserver() != QLatin1String("none");
    }
    // Any other engine passing the 2.1.19 check reports a keyserver whatever the configuration
    // says.
    if (engineIsVersion(2, 1, 19, GpgME::GpgConfEngine)) {
        return true;
    }
    // Remaining engines: configured exactly when some value is set.
    return !keyserver().isEmpty();
}

bool Vemo::haveX509DirectoryServerConfigured()
{
    // True as soon as any one of the three lists has an entry.
    return !getCryptoConfigUrlList("dirmngr", "ldapserver").empty()
        || !getCryptoConfigUrlList("dirmngr", "LDAP Server").empty()
        || !getCryptoConfigUrlList("gpgsm", "keyserver").empty();
}

bool Vemo::isDirmngrDisabled(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        return getCryptoConfigBoolValue("gpg", "disable-dirmngr");
    case GpgME::CMS:
        return getCryptoConfigBoolValue("gpgsm", "disable-dirmngr");
    default:
        return getCryptoConfigBoolValue("gpg", "disable-dirmngr")
            && getCryptoConfigBoolValue("gpgsm", "disable-dirmngr");
    }
}

void Vemo::setFakeCryptoConfigIntValue(const char *componentName, const char *entryName, int value)
{
    // operator[] creates the component and entry maps as needed and replaces a value already set
    // for the same pair.
    intOverrides()[toStd(componentName)][toStd(entryName)] = value;
}

void Vemo::clearFakeCryptoConfigIntValue(const char *componentName, const char *entryName)
{
    clearOverride(intOverrides(), componentName, entryName);
}

void Vemo::setFakeCryptoConfigStringValue(const char *componentName, const char *entryName, const QString &value)
{
    stringOverrides()[toStd(componentName)][toStd(entryName)] = value;
}

void Vemo::clearFakeCryptoConfigStringValue(const char *componentName, const char *entryName)
{
    clearOverride(stringOverrides(), componentName, entryName);
}

// The names are copied into members so the destructor clears the same key even after the caller's
// C strings are gone.
Vemo::Tests::FakeCryptoConfigIntValue::FakeCryptoConfigIntValue(
    const char *componentName, const char *entryName, int value)
    : m_componentName(toStd(componentName)), m_entryName(toStd(entryName))
{
    setFakeCryptoConfigIntValue(m_componentName.c_str(), m_entryName.c_str(), value);
}

Vemo::Tests::FakeCryptoConfigIntValue::~FakeCryptoConfigIntValue()
{
    clearFakeCryptoConfigIntValue(m_componentName.c_str(), m_entryName.c_str());
}

Vemo::Tests::FakeCryptoConfigStringValue::FakeCryptoConfigStringValue(
    const char *componentName, const char *entryName, const QString &value)
    : m_componentName(toStd(componentName)), m_entryName(toStd(entryName))
{
    setFakeCryptoConfigStringValue(m_componentName.c_str(), m_entryName.c_str(), value);
}

Vemo::Tests::FakeCryptoConfigStringValue::~FakeCryptoConfigStringValue()
{
    clearFakeCryptoConfigStringValue(m_componentName.c_str(), m_entryName.c_str());
}
