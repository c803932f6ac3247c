// Status and validity icons of keys, user IDs, key groups and certifications.

#include <Vemo/filters/formatting.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvicon_p.h>

#include <algorithm>

using namespace Vemo;

namespace {

// Marginal, Full and Ultimate give the success icon only when compliant, else the info icon; Never
// gives the error icon; Unknown, Undefined and any other value give the info icon.
QIcon iconForValidity(int validity, bool compliant)
{
    switch (validity) {
    case GpgME::UserID::Marginal:
    case GpgME::UserID::Full:
    case GpgME::UserID::Ultimate:
        return compliant ? Formatting::successIcon() : Formatting::infoIcon();
    case GpgME::UserID::Never:
        return Formatting::errorIcon();
    default:
        return Formatting::infoIcon();
    }
}

QIcon userIDValidityIcon(const GpgME::UserID &userID)
{
    // When the compliance mode is not active every user ID counts as compliant; when it is active,
    // both the engine configuration and the parent key must be compliant, otherwise a valid user
    // ID only gets the info icon.
    const bool compliant = !DeVSCompliance::isActive()
        || (DeVSCompliance::isCompliant() && DeVSCompliance::keyIsCompliant(userID.parent()));
    return iconForValidity(userID.validity(), compliant);
}

template<typename Predicate>
bool anyKey(const KeyGroup &group, Predicate predicate)
{
    const auto &keys = group.keys();
    // An empty group has no matching key, so the checks built on this never fire for it.
    return std::any_of(keys.cbegin(), keys.cend(), predicate);
}

} // namespace

QIcon Formatting::errorIcon()
{
    return tvThemeIcon(QStringLiteral("data-error"));
}

QIcon Formatting::successIcon()
{
    return tvThemeIcon(QStringLiteral("data-success"));
}

QIcon Formatting::infoIcon()
{
    return tvThemeIcon(QStringLiteral("data-information"));
}

QIcon Formatting::questionIcon()
{
    // Falls back to the themed "dialog-question" icon when the theme lacks "data-question".
    return QIcon::fromTheme(QStringLiteral("data-question"), tvThemeIcon(QStringLiteral("dialog-question")));
}

QIcon Formatting::unavailableIcon()
{
    return tvThemeIcon(QStringLiteral("emblem-unavailable"));
}

QIcon Formatting::warningIcon()
{
    return tvThemeIcon(QStringLiteral("data-warning"));
}

QIcon Formatting::IconProvider::icon(const GpgME::Key &key) const
{
    // A key is judged by its first user ID, which also carries the key as its parent.
    return icon(key.userID(0));
}

QIcon Formatting::IconProvider::icon(const GpgME::UserID &userID) const
{
    const GpgME::Key key = userID.parent();
    // Usage checks come first and only for the bits asked for; then bad key or user ID, then
    // revoked or expired user ID, and only then the validity icon.
    if (usage.canEncrypt() && !canBeUsedForEncryption(key)) {
        return errorIcon();
    }
    if (usage.canSign() && !canBeUsedForSigning(key)) {
        return errorIcon();
    }
    // A null user ID has a null parent, which counts as bad.
    if (key.isBad() || userID.isBad()) {
        return errorIcon();
    }
    if (isRevokedOrExpired(userID)) {
        return errorIcon();
    }
    return userIDValidityIcon(userID);
}

QIcon Formatting::IconProvider::icon(const KeyGroup &group) const
{
    // One key unusable for the wanted usage makes the whole group show the error icon.
    if (usage.canEncrypt() && anyKey(group, [](const GpgME::Key &key) { return !canBeUsedForEncryption(key); })) {
        return errorIcon();
    }
    if (usage.canSign() && anyKey(group, [](const GpgME::Key &key) { return !canBeUsedForSigning(key); })) {
        return errorIcon();
    }
    return validityIcon(group);
}

QIcon Formatting::iconForUid(const GpgME::UserID &userID)
{
    if (isRevokedOrExpired(userID)) {
        return errorIcon();
    }
    return userIDValidityIcon(userID);
}

QIcon Formatting::validityIcon(const KeyGroup &group)
{
    // Any bad key marks the group as an error before validity is looked at.
    if (anyKey(group, [](const GpgME::Key &key) { return key.isBad(); })) {
        return errorIcon();
    }
    const auto &keys = group.keys();
    // An empty group stays Unknown and shows the info icon. Otherwise the lowest value across the
    // keys wins, starting from Ultimate: keys at Full and Marginal give Marginal, and one key at
    // Never gives the error icon.
    int validity = GpgME::UserID::Unknown;
    if (!keys.empty()) {
        validity = GpgME::UserID::Ultimate;
        for (const GpgME::Key &key : keys) {
            validity = std::min<int>(validity, minimalValidityOfNotRevokedUserIDs(key));
        }
    }
    const bool compliant = !DeVSCompliance::isActive()
        || (DeVSCompliance::isCompliant() && std::all_of(keys.cbegin(), keys.cend(), [](const GpgME::Key &key) {
               return DeVSCompliance::keyIsCompliant(key);
           }));
    return iconForValidity(validity, compliant);
}

QIcon Formatting::validityIcon(const GpgME::UserID::Signature &certification)
{
    // Only a certification the engine checked without error is judged by its class: 0x10 to 0x13
    // give success, 0x30 gives error, and any other class gives a null icon.
    switch (certification.status()) {
    case GpgME::UserID::Signature::NoError: {
        if (certification.isInvalid()) {
            return errorIcon();
        }
        const unsigned int sigClass = certification.certClass();
        if (sigClass >= 0x10 && sigClass <= 0x13) {
            return successIcon();
        }
        if (sigClass == 0x30) {
            return errorIcon();
        }
        return QIcon();
    }
    // Expired signatures or keys are informational, bad or failed checks are errors, and a missing
    // signer key asks a question; any other status gives a null icon.
    case GpgME::UserID::Signature::SigExpired:
    case GpgME::UserID::Signature::KeyExpired:
        return infoIcon();
    case GpgME::UserID::Signature::BadSignature:
    case GpgME::UserID::Signature::GeneralError:
        return errorIcon();
    case GpgME::UserID::Signature::NoPublicKey:
        return questionIcon();
    default:
        return QIcon();
    }
}
