#pragma once

// An in-memory CryptoConfig for table-driven tests of the configuration code, installed with
// QGpgME::Testing::setCryptoConfigOverride().

#include <Vemo/qgpgme/cryptoconfig.h>

#include <QVariant>

#include <memory>

namespace QGpgME {
namespace Testing {

class FakeCryptoConfigEntry;

// Components, groups and entries are created by addEntry(); each entry keeps a current value and
// a default value. sync() only counts calls and marks entries clean; clear() restores the values
// of the last sync (or of creation). Pointers stay valid for the life of the configuration.
class FakeCryptoConfig : public CryptoConfig
{
public:
    FakeCryptoConfig();
    ~FakeCryptoConfig() override;

    // Adds (or returns the existing) entry componentName/groupName/entryName. value and
    // defaultValue: bool for None (int/uint for a list of None: the count), QString for String
    // and Path/DirPath (a local file name), int, uint, QUrl for URL; QStringList for string,
    // path and LDAP lists (LDAP as server strings); QVariantList of int or uint for number lists.
    FakeCryptoConfigEntry *addEntry(const QString &componentName, const QString &groupName, const QString &entryName,
        CryptoConfigEntry::ArgType type, bool isList, const QVariant &value, const QVariant &defaultValue = {});
    void setComponentDescription(const QString &componentName, const QString &description);
    void setGroupDescription(const QString &componentName, const QString &groupName, const QString &description);
    void setGroupIconName(const QString &componentName, const QString &groupName, const QString &iconName);

    int syncCount() const;
    bool lastSyncRuntime() const;
    // The error that the next sync() returns (once).
    void setNextSyncError(const GpgME::Error &error);

    QStringList componentList() const override;
    CryptoConfigComponent *component(const QString &name) const override;
    CryptoConfigEntry *entry(const QString &componentName, const QString &entryName) const override;
    GpgME::Error sync(bool runtime) override;
    void clear() override;

private:
    class Private;
    std::unique_ptr<Private> d;
};

class FakeCryptoConfigEntry : public CryptoConfigEntry
{
public:
    ~FakeCryptoConfigEntry() override;

    void setDescription(const QString &description);
    void setLevel(Level level);
    void setReadOnly(bool readOnly);
    void setRuntime(bool runtime);
    // The value as stored (see FakeCryptoConfig::addEntry).
    QVariant value() const;

    QString name() const override;
    QString description() const override;
    QString path() const override;
    bool isOptional() const override;
    bool isReadOnly() const override;
    bool isList() const override;
    bool isRuntime() const override;
    Level level() const override;
    ArgType argType() const override;
    bool isSet() const override;
    bool isDirty() const override;
    bool boolValue() const override;
    QString stringValue() const override;
    int intValue() const override;
    unsigned int uintValue() const override;
    QUrl urlValue() const override;
    unsigned int numberOfTimesSet() const override;
    QStringList stringValueList() const override;
    std::vector<int> intValueList() const override;
    std::vector<unsigned int> uintValueList() const override;
    QList<QUrl> urlValueList() const override;
    void resetToDefault() override;
    void setBoolValue(bool value) override;
    void setStringValue(const QString &value) override;
    void setIntValue(int value) override;
    void setUIntValue(unsigned int value) override;
    void setURLValue(const QUrl &url) override;
    void setNumberOfTimesSet(unsigned int count) override;
    void setStringValueList(const QStringList &values) override;
    void setIntValueList(const std::vector<int> &values) override;
    void setUIntValueList(const std::vector<unsigned int> &values) override;
    bool setURLValueList(const QList<QUrl> &urls) override;

private:
    friend class FakeCryptoConfig;
    FakeCryptoConfigEntry(const QString &path, CryptoConfigEntry::ArgType type, bool isList, const QVariant &value,
        const QVariant &defaultValue);
    void markClean();
    void restoreClean();
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Testing
} // namespace QGpgME
