/*
 * Judges a GpgME key against a usage mask for the selection widgets. checkKeyUsage runs its tests
 * in turn and hands every refusal to refuse(), which logs the reason for developers, stores the
 * translated text for the user and yields false, so each test ends the check with one return. The
 * subkey test runs only when UseValid comes with encryption or signing, and it weighs a subkey's
 * invalid flag only for a key from a validating listing.
 */
#include <Vemo/selection/keyusagemask.h>
#include <Vemo/selection/keyusagemask_p.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <gpgme++/key.h>

namespace {

// statusString may be null; the reason goes only to the debug log, the text only to the caller.
bool refuse(QString *statusString, const QString &text, const char *reason)
{
    qCDebug(vemoUiLogCategory) << "checkKeyUsage:" << reason;
    if (statusString) {
        *statusString = text;
    }
    return false;
}

// The first user ID that is not revoked and has validity above Never decides; a key without user
// IDs yields false.
bool hasTrustedUserID(const GpgME::Key &key)
{
    for (const GpgME::UserID &userID : key.userIDs()) {
        if (!userID.isRevoked() && userID.validity() > GpgME::UserID::Never) {
            return true;
        }
    }
    return false;
}

// Tells whether the key came from a listing with the Validate mode bit set.
bool isValidated(const GpgME::Key &key)
{
    return key.keyListMode() & GpgME::Validate;
}

} // namespace

bool Vemo::Selection::hasUsableSubkey(
    const GpgME::Key &key, bool (GpgME::Subkey::*capability)() const, bool judgeInvalid)
{
    // The member pointer picks the capability, such as &GpgME::Subkey::canEncrypt; the first
    // subkey with it that passes the other tests ends the scan.
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        if ((subkey.*capability)() && !subkey.isExpired() && !subkey.isRevoked() && !subkey.isDisabled()
            && !(judgeInvalid && subkey.isInvalid())) {
            return true;
        }
    }
    return false;
}

bool Vemo::checkKeyUsage(const GpgME::Key &key, unsigned int mask, QString *statusString)
{
    using Usage = KeySelectionKeyUsage;
    if (mask & Usage::UseValid) {
        if (key.isInvalid()) {
            // Only a validating listing judges validity; without it the flag means nothing yet.
            if (isValidated(key)) {
                return refuse(statusString, tvi18n("The key is not valid."), "key is invalid");
            }
            qCDebug(vemoUiLogCategory) << "checkKeyUsage:"
                                       << "key is invalid - ignoring";
        }
        if (key.isExpired()) {
            return refuse(statusString, tvi18n("The key is expired."), "key is expired");
        }
        if (key.isRevoked()) {
            return refuse(statusString, tvi18n("The key is revoked."), "key is revoked");
        }
        if (key.isDisabled()) {
            return refuse(statusString, tvi18n("The key is disabled."), "key is disabled");
        }
    }
    // A valid key is no use when every subkey for the purpose has expired or was revoked.
    const bool valid = mask & Usage::UseValid;
    // Example: UseEncryption|UseValid on a key whose only encryption subkey has expired passes
    // keyHasEncrypt but fails the subkey test.
    if (mask & Usage::UseEncryption) {
        if (!keyHasEncrypt(key)) {
            return refuse(statusString, tvi18n("The key is not designated for encryption."), "key can't encrypt");
        }
        if (valid && !Selection::hasUsableSubkey(key, &GpgME::Subkey::canEncrypt, isValidated(key))) {
            return refuse(statusString, tvi18n("The key has no usable subkey for encryption."),
                "key has no usable encryption subkey");
        }
    }
    if (mask & Usage::UseSigning) {
        if (!keyHasSign(key)) {
            return refuse(statusString, tvi18n("The key is not designated for signing."), "key can't sign");
        }
        if (valid && !Selection::hasUsableSubkey(key, &GpgME::Subkey::canSign, isValidated(key))) {
            return refuse(
                statusString, tvi18n("The key has no usable subkey for signing."), "key has no usable signing subkey");
        }
    }
    if ((mask & Usage::UseCertification) && !keyHasCertify(key)) {
        return refuse(statusString, tvi18n("The key is not designated for certifying."), "key can't certify");
    }
    if ((mask & Usage::UseAuthentication) && !keyHasAuthenticate(key)) {
        return refuse(statusString, tvi18n("The key is not designated for authentication."), "key can't authenticate");
    }
    // Example: UseSecret|UseSigning without UsePublic refuses a key without a secret part; AllKeys
    // holds UsePublic, so it never does.
    if (Usage::isSecretOnly(mask) && !key.hasSecret()) {
        return refuse(statusString, tvi18n("The key is not secret."), "key isn't secret");
    }
    // A key with a secret part and every S/MIME key pass this test untouched.
    if ((mask & Usage::UseTrusted) && key.protocol() == GpgME::OpenPGP && !key.hasSecret() && !hasTrustedUserID(key)) {
        return refuse(
            statusString, tvi18n("The key is not trusted enough."), "key has no UIDs with validity >= Marginal");
    }
    if (statusString) {
        *statusString = tvi18n("The key can be used.");
    }
    return true;
}
