// Whether keys, user IDs and groups are usable under the engine's compliance mode and how well
// they are certified.

#include <Vemo/filters/formatting.h>

#include <Vemo/filters/formatting_p.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <algorithm>

using namespace Vemo;

namespace {

// Prefixes a star and a blank to the compliance mode's name for compliant items; the key and the
// user-ID short texts both use it, so they show the same word.
QString compliantWord()
{
    return QChar(0x2605) + QLatin1Char(' ') + DeVSCompliance::name(true);
}

// Only a listing made with the Validate mode carries user-ID validity; without it the short texts
// say "not checked" rather than judge certification.
bool isValidated(const GpgME::Key &key)
{
    return key.keyListMode() & GpgME::Validate;
}

} // namespace

QString Formatting::complianceMode()
{
    const QString mode = getCryptoConfigStringValue("gpg", "compliance");
    // The default mode "gnupg" maps to an empty string, matching the header's promise; any other
    // configured value is returned unchanged.
    return mode == QLatin1String("gnupg") ? QString() : mode;
}

QString Formatting::complianceStringForKey(const GpgME::Key &key)
{
    // Outside a compliant engine configuration there is nothing to report, so the text is empty;
    // for a key that isRemoteKey() reports, compliance is not judged and the text is "unknown".
    if (!DeVSCompliance::isCompliant()) {
        return {};
    }
    if (isRemoteKey(key)) {
        return tvi18nc("@info the compliance of the key with certain requirements is unknown", "unknown");
    }
    return DeVSCompliance::name(DeVSCompliance::keyIsCompliant(key));
}

QString Formatting::complianceStringForUserID(const GpgME::UserID &userID)
{
    if (!DeVSCompliance::isCompliant()) {
        return {};
    }
    if (isRemoteKey(userID.parent())) {
        return tvi18nc("@info the compliance of the key with certain requirements is unknown", "unknown");
    }
    return DeVSCompliance::name(DeVSCompliance::userIDIsCompliant(userID));
}

Formatting::ComplianceWord Formatting::complianceWordShort(const GpgME::Key &key)
{
    // Order decides which word wins: compliance first, then disabled, revoked, expired and
    // invalid, e.g. a revoked and expired key reads "revoked". A key listed without validation
    // ends at NotChecked even when its user IDs are fully valid.
    if (DeVSCompliance::isCompliant() && DeVSCompliance::keyIsCompliant(key)) {
        return ComplianceWord::Compliant;
    }
    if (key.isDisabled()) {
        return ComplianceWord::Disabled;
    }
    if (key.isRevoked()) {
        return ComplianceWord::Revoked;
    }
    if (key.isExpired()) {
        return ComplianceWord::Expired;
    }
    if (key.isInvalid()) {
        return ComplianceWord::Invalid;
    }
    if (isValidated(key)) {
        return allUserIDsHaveFullValidity(key) ? ComplianceWord::Certified : ComplianceWord::NotCertified;
    }
    return ComplianceWord::NotChecked;
}

QString Formatting::complianceWordText(ComplianceWord word)
{
    switch (word) {
    case ComplianceWord::Compliant:
        return compliantWord();
    case ComplianceWord::Disabled:
        return tvi18n("disabled");
    case ComplianceWord::Revoked:
        return tvi18n("revoked");
    case ComplianceWord::Expired:
        return tvi18n("expired");
    case ComplianceWord::Invalid:
        return tvi18n("invalid");
    case ComplianceWord::Certified:
        return tvi18nc("As in all user IDs are valid.", "certified");
    case ComplianceWord::NotCertified:
        return tvi18nc("As in not all user IDs are valid.", "not certified");
    case ComplianceWord::NotChecked:
    // NotChecked and Count both fall through to the final return, so the sentinel also reads "not
    // checked".
    case ComplianceWord::Count:
        break;
    }
    return tvi18nc("The validity of the user IDs has not been/could not be checked", "not checked");
}

QString Formatting::complianceStringShort(const GpgME::Key &key)
{
    return complianceWordText(complianceWordShort(key));
}

QString Formatting::complianceStringShort(const GpgME::UserID &userID)
{
    const GpgME::Key key = userID.parent();
    const bool validated = isValidated(key);
    // Unlike the key variant, a validated user ID with Full or Ultimate validity reads "certified"
    // before the disabled, revoked, expired and invalid tests; those tests take the key's state or
    // the user ID's own.
    if (DeVSCompliance::isCompliant() && DeVSCompliance::userIDIsCompliant(userID)) {
        return compliantWord();
    }
    if (validated && userID.validity() >= GpgME::UserID::Full) {
        return tvi18nc("As in 'this user ID is valid.'", "certified");
    }
    if (key.isDisabled()) {
        return tvi18n("disabled");
    }
    if (key.isRevoked() || userID.isRevoked()) {
        return tvi18n("revoked");
    }
    if (key.isExpired() || isExpired(userID)) {
        return tvi18n("expired");
    }
    if (key.isInvalid() || userID.isInvalid()) {
        return tvi18n("invalid");
    }
    if (validated) {
        return tvi18nc("As in 'this user ID is not certified'", "not certified");
    }
    return tvi18nc("The validity of this user ID has not been/could not be checked", "not checked");
}

QString Formatting::complianceStringShort(const KeyGroup &group)
{
    const auto &keys = group.keys();
    // std::all_of is true for an empty group, so a group without keys reads "all certified"; only
    // full validity of every user ID counts here, not compliance or revocation.
    const bool allCertified = std::all_of(
        keys.cbegin(), keys.cend(), [](const GpgME::Key &key) { return allUserIDsHaveFullValidity(key); });
    return allCertified ? tvi18nc("As in all keys are valid.", "all certified")
                        : tvi18nc("As in not all keys are valid.", "not all certified");
}
