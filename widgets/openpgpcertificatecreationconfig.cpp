/*
 * Registers each setting of group CertificateCreationWizard with the skeleton: the name the item
 * has, the member it fills, its default and the key it has in the configuration. Each default
 * comes from the matching static helper in the header, so the members' initial values and the
 * values used for a missing entry agree.
 */
#include <Vemo/widgets/openpgpcertificatecreationconfig.h>

using namespace Vemo;

OpenPGPCertificateCreationConfig::OpenPGPCertificateCreationConfig() : TvConfigSkeleton(QString())
{
    // Set before the items are added, so every item below is filed under this group.
    setCurrentGroup(QStringLiteral("CertificateCreationWizard"));
    // Two names per item: the first is the item's own, the last the key it is stored under, e.g.
    // requiredFields is read from OpenPGPAttributeOrder.
    addItemStringList(
        QStringLiteral("requiredFields"), mRequiredFields, QStringList(), QStringLiteral("OpenPGPAttributeOrder"));
    addItemString(QStringLiteral("cnPlaceholder"), mCnPlaceholder, QString(), QStringLiteral("CN_placeholder"));
    addItemBool(QStringLiteral("prefillCN"), mPrefillCN, defaultPrefillCNValue_helper(), QStringLiteral("CN_prefill"));
    addItemString(
        QStringLiteral("emailPlaceholder"), mEmailPlaceholder, QString(), QStringLiteral("EMAIL_placeholder"));
    addItemString(QStringLiteral("emailHint"), mEmailHint, QString(), QStringLiteral("EMAIL_hint"));
    addItemString(QStringLiteral("emailLabel"), mEmailLabel, QString(), QStringLiteral("EMAIL_label"));
    addItemBool(QStringLiteral("prefillEmail"), mPrefillEmail, defaultPrefillEmailValue_helper(),
        QStringLiteral("EMAIL_prefill"));
    addItemString(QStringLiteral("emailRegex"), mEmailRegex, QString(), QStringLiteral("EMAIL_regex"));
    addItemString(QStringLiteral("email"), mEmail, QString(), QStringLiteral("EMAIL"));
    addItemString(QStringLiteral("namePlaceholder"), mNamePlaceholder, QString(), QStringLiteral("NAME_placeholder"));
    addItemString(QStringLiteral("nameRegex"), mNameRegex, QString(), QStringLiteral("NAME_regex"));
    addItemString(QStringLiteral("nameHint"), mNameHint, QString(), QStringLiteral("NAME_hint"));
    addItemString(QStringLiteral("nameLabel"), mNameLabel, QString(), QStringLiteral("NAME_label"));
    addItemBool(
        QStringLiteral("prefillName"), mPrefillName, defaultPrefillNameValue_helper(), QStringLiteral("NAME_prefill"));
    addItemString(QStringLiteral("name"), mName, QString(), QStringLiteral("NAME"));
    // The three validity items are stored under their item names; their defaults -1, 1 and -1 mean
    // no default period, a one-day minimum and no upper limit, as the header's getters describe.
    addItemInt(QStringLiteral("ValidityPeriodInDays"), mValidityPeriodInDays, defaultValidityPeriodInDaysValue_helper(),
        QStringLiteral("ValidityPeriodInDays"));
    addItemInt(QStringLiteral("ValidityPeriodInDaysMin"), mValidityPeriodInDaysMin,
        defaultValidityPeriodInDaysMinValue_helper(), QStringLiteral("ValidityPeriodInDaysMin"));
    addItemInt(QStringLiteral("ValidityPeriodInDaysMax"), mValidityPeriodInDaysMax,
        defaultValidityPeriodInDaysMaxValue_helper(), QStringLiteral("ValidityPeriodInDaysMax"));
    addItemBool(QStringLiteral("HideAdvanced"), mHideAdvanced, defaultHideAdvancedValue_helper(),
        QStringLiteral("HideAdvanced"));
    // WithPassphrase is also the item name the dialog passes to isImmutable() to decide whether
    // the passphrase box may be changed.
    addItemBool(QStringLiteral("WithPassphrase"), mWithPassphrase, defaultWithPassphraseValue_helper(),
        QStringLiteral("WithPassphrase"));
}

OpenPGPCertificateCreationConfig::~OpenPGPCertificateCreationConfig() = default;
