#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/platform/tvconfigskeleton.h>

#include <QString>
#include <QStringList>

namespace Vemo {

// The settings of OpenPGP certificate creation, group "CertificateCreationWizard" of the
// application's own configuration. The library only reads them. Every value is read when the
// object is built, so build a new object for each use to see changed settings.
class VEMO_EXPORT OpenPGPCertificateCreationConfig : public TvConfigSkeleton
{
public:
    OpenPGPCertificateCreationConfig();
    ~OpenPGPCertificateCreationConfig() override;

    // "OpenPGPAttributeOrder": "NAME!" and "EMAIL!" (any case) mark the fields as required.
    QStringList requiredFields() const { return mRequiredFields; }
    QString cnPlaceholder() const { return mCnPlaceholder; }
    bool prefillCN() const { return mPrefillCN; }
    QString emailPlaceholder() const { return mEmailPlaceholder; }
    QString emailHint() const { return mEmailHint; }
    QString emailLabel() const { return mEmailLabel; }
    bool prefillEmail() const { return mPrefillEmail; }
    QString emailRegex() const { return mEmailRegex; }
    QString email() const { return mEmail; }
    QString namePlaceholder() const { return mNamePlaceholder; }
    QString nameRegex() const { return mNameRegex; }
    QString nameHint() const { return mNameHint; }
    QString nameLabel() const { return mNameLabel; }
    bool prefillName() const { return mPrefillName; }
    QString name() const { return mName; }
    // In days; negative: no default period.
    int validityPeriodInDays() const { return mValidityPeriodInDays; }
    // In days; below 1 counts as 1.
    int validityPeriodInDaysMin() const { return mValidityPeriodInDaysMin; }
    // In days; negative: no upper limit.
    int validityPeriodInDaysMax() const { return mValidityPeriodInDaysMax; }
    bool hideAdvanced() const { return mHideAdvanced; }
    bool withPassphrase() const { return mWithPassphrase; }

    static bool defaultPrefillCNValue_helper() { return true; }
    static bool defaultPrefillEmailValue_helper() { return true; }
    static bool defaultPrefillNameValue_helper() { return true; }
    static int defaultValidityPeriodInDaysValue_helper() { return -1; }
    static int defaultValidityPeriodInDaysMinValue_helper() { return 1; }
    static int defaultValidityPeriodInDaysMaxValue_helper() { return -1; }
    static bool defaultHideAdvancedValue_helper() { return false; }
    static bool defaultWithPassphraseValue_helper() { return false; }

private:
    QStringList mRequiredFields;
    QString mCnPlaceholder;
    bool mPrefillCN = true;
    QString mEmailPlaceholder;
    QString mEmailHint;
    QString mEmailLabel;
    bool mPrefillEmail = true;
    QString mEmailRegex;
    QString mEmail;
    QString mNamePlaceholder;
    QString mNameRegex;
    QString mNameHint;
    QString mNameLabel;
    bool mPrefillName = true;
    QString mName;
    int mValidityPeriodInDays = -1;
    int mValidityPeriodInDaysMin = 1;
    int mValidityPeriodInDaysMax = -1;
    bool mHideAdvanced = false;
    bool mWithPassphrase = false;
};

} // namespace Vemo
