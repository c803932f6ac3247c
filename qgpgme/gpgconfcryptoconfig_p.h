#pragma once

// The crypto configuration over gpgme++'s GpgME::Configuration (gpgconf).

#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme_export.h>

#include <gpgme++/configuration.h>

#include <memory>
#include <string>
#include <vector>

namespace QGpgME {

class GpgConfCryptoConfigComponent;

// Exported for tests, which read a home's files afresh with a configuration of their own.
class QGPGME_TESTS_EXPORT GpgConfCryptoConfig : public CryptoConfig
{
public:
    GpgConfCryptoConfig();
    ~GpgConfCryptoConfig() override;

    // Whether the last load worked (an empty configuration otherwise).
    GpgME::Error loadError() const;

    QStringList componentList() const override;
    CryptoConfigComponent *component(const QString &name) const override;
    CryptoConfigEntry *entry(const QString &componentName, const QString &entryName) const override;
    GpgME::Error sync(bool runtime) override;
    void clear() override;

private:
    GpgME::Error load();
    std::vector<std::unique_ptr<GpgConfCryptoConfigComponent>> mComponents;
    GpgME::Error mLoadError;
};

class GpgConfCryptoConfigEntry : public CryptoConfigEntry
{
public:
    GpgConfCryptoConfigEntry(const QString &groupPath, const GpgME::Configuration::Option &option);
    ~GpgConfCryptoConfigEntry() override;

    // Points the wrapper to the option of a fresh load (a null option when it is gone).
    void rebind(const GpgME::Configuration::Option &option);
    const GpgME::Configuration::Option &option() const;
    // The string values gpgconf lists for the option now, byte for byte.
    std::vector<std::string> listedStrings() const;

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
    bool writable(const char *function) const;
    bool setValue(const GpgME::Configuration::Argument &argument, const char *function);
    bool unset(const char *function);
    bool storeStrings(const QStringList &values, const char *function);
    bool storeBytes(const std::vector<std::string> &values, const char *function);
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace QGpgME
