#pragma once

#include <Vemo/qgpgme_export.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gpgme++/error.h>

#include <vector>

namespace QGpgME {

class CryptoConfigComponent;
class CryptoConfigEntry;
class CryptoConfigGroup;

// One gpgconf option. Values read as gpgconf's current value: the changed value, else the set
// value, else the default. Setters change the value in memory only; CryptoConfig::sync() writes it.
class QGPGME_EXPORT CryptoConfigEntry
{
public:
    // Fixed to int: the level comes from gpgconf's output, which may name levels unknown here.
    enum Level : int {
        Level_Basic = 0,
        Level_Advanced = 1,
        Level_Expert = 2,
        Level_Invisible = 3,
        Level_Internal = 4,
    };

    enum ArgType {
        ArgType_None = 0,
        ArgType_String = 1,
        ArgType_Int = 2,
        ArgType_UInt = 3,
        ArgType_Path = 4,
        ArgType_URL = 5,
        ArgType_LDAPURL = 6,
        ArgType_DirPath = 7,
        NumArgType = 8,
    };

    // The most repetitions of an option that setNumberOfTimesSet() takes. gpgconf writes the option
    // that many times into the file and reads it back as often, in a time that grows faster than
    // the count; at this bound a save still takes well under a second.
    static constexpr unsigned int maxNumberOfTimesSet = 10000;

    virtual ~CryptoConfigEntry();

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // "component/group/entry"
    virtual QString path() const = 0;
    virtual bool isOptional() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isList() const = 0;
    virtual bool isRuntime() const = 0;
    virtual Level level() const = 0;
    virtual ArgType argType() const = 0;
    // Whether the option is set in the configuration (not just defaulted).
    virtual bool isSet() const = 0;
    // Whether the value was changed in memory since the last load or sync.
    virtual bool isDirty() const = 0;

    virtual bool boolValue() const = 0;
    // For every type: strings as they are, numbers in decimal, lists joined with ",", paths as
    // local file names, LDAP servers as gpgconf's "host:port:user:password:base-dn:flags".
    virtual QString stringValue() const = 0;
    virtual int intValue() const = 0;
    virtual unsigned int uintValue() const = 0;
    virtual QUrl urlValue() const = 0;
    virtual unsigned int numberOfTimesSet() const = 0;
    // Each value as stored: UTF-8 text, where each byte of a sequence that is no UTF-8 (an old Latin-1
    // file) reads as a character of its own, U+DC80 to U+DCFF, so that values that differ in their
    // bytes never read the same.
    virtual QStringList stringValueList() const = 0;
    virtual std::vector<int> intValueList() const = 0;
    virtual std::vector<unsigned int> uintValueList() const = 0;
    // LDAP servers as the URLs of storedLdapServerUrl() (see qgpgme/ldapserver.h): "ldap:" URLs
    // that name their stored strings, a string this layer cannot read whole as a URL that shows it
    // with its password masked; paths as file URLs.
    virtual QList<QUrl> urlValueList() const = 0;

    virtual void resetToDefault() = 0;
    virtual void setBoolValue(bool value) = 0;
    // Sets any type from its string form (as stringValue() gives it); int and uint lists take
    // "1,2,3". A text that does not fit the type is refused with a warning and changes nothing.
    virtual void setStringValue(const QString &value) = 0;
    virtual void setIntValue(int value) = 0;
    virtual void setUIntValue(unsigned int value) = 0;
    virtual void setURLValue(const QUrl &url) = 0;
    virtual void setNumberOfTimesSet(unsigned int count) = 0;
    // Strings are written in UTF-8, except the characters U+DC80 to U+DCFF, which stand for the
    // bytes of a stored value that are no UTF-8 (see stringValueList()) and are written as those
    // bytes; a value handed back unchanged is written as it was stored.
    virtual void setStringValueList(const QStringList &values) = 0;
    virtual void setIntValueList(const std::vector<int> &values) = 0;
    virtual void setUIntValueList(const std::vector<unsigned int> &values) = 0;
    // An LDAP server URL of urlValueList() that is unchanged is written as the string it stands
    // for, byte for byte, in its new place; any other "ldap:" URL in gpgconf's colon form. A list
    // with a server that gpgconf's field syntax cannot carry, or with a changed URL of a string
    // this layer cannot read, is refused as a whole with a warning naming it (no password in it),
    // changes nothing and returns false.
    virtual bool setURLValueList(const QList<QUrl> &urls) = 0;
};

// A group of options of one component, as gpgconf's group lines split them.
class QGPGME_EXPORT CryptoConfigGroup
{
public:
    virtual ~CryptoConfigGroup();

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QString path() const = 0;
    virtual QString iconName() const = 0;
    virtual CryptoConfigEntry::Level level() const = 0;
    virtual QStringList entryList() const = 0;
    virtual CryptoConfigEntry *entry(const QString &name) const = 0;
};

// One gpgconf component (gpg, gpgsm, gpg-agent, dirmngr, ...).
class QGPGME_EXPORT CryptoConfigComponent
{
public:
    virtual ~CryptoConfigComponent();

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QString iconName() const = 0;
    virtual QStringList groupList() const = 0;
    virtual CryptoConfigGroup *group(const QString &name) const = 0;
};

// The engine's configuration. All returned objects are owned by the configuration and stay
// valid as long as it lives, across sync() and clear().
class QGPGME_EXPORT CryptoConfig
{
public:
    virtual ~CryptoConfig();

    // Component names in gpgconf's order.
    virtual QStringList componentList() const = 0;
    virtual CryptoConfigComponent *component(const QString &name) const = 0;
    // The option entryName of componentName, whatever its group; null when absent.
    virtual CryptoConfigEntry *entry(const QString &componentName, const QString &entryName) const = 0;

    // Writes the changed options of each component (runtime: also tell running components),
    // then re-reads the configuration. Returns the first error. A change that gpgconf refuses
    // gives GPG_ERR_INV_VALUE and a warning naming the option; it stays an unsaved change.
    virtual GpgME::Error sync(bool runtime) = 0;
    // Drops all unsaved changes; the entry objects stay valid.
    virtual void clear() = 0;
};

} // namespace QGpgME
