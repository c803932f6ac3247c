#include <Vemo/selection/keyusagemask.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <gpgme++/key.h>

namespace {

bool refuse(QString *statusString, const QString &text, const char *reason)
{
    qCDebug(vemoUiLogCategory) << "checkKeyUsage:" << reason;
    if (statusString) {
        *statusString = text;
    }
    return false;
}

bool hasTrustedUserID(const GpgME::Key &key)
{
    for (const GpgME::UserID &userID : key.userIDs()) {
        if (!userID.isRevoked() && userID.validity() > GpgME::UserID::Never) {
            return true;
        }
    }
    return false;
}

} // namespace

bool Vemo::checkKeyUsage(const GpgME::Key &key, unsigned int mask, QString *statusString)
{
    using Usage = KeySelectionKeyUsage;
    if (mask & Usage::UseValid) {
        if (key.isInvalid()) {
            // Only a validating listing judges validity; without it the flag means nothing yet.
            if (key.keyListMode() & GpgME::Validate) {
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
    if ((mask & Usage::UseEncryption) && !keyHasEncrypt(key)) {
        return refuse(statusString, tvi18n("The key is not designated for encryption."), "key can't encrypt");
    }
    if ((mask & Usage::UseSigning) && !keyHasSign(key)) {
        return refuse(statusString, tvi18n("The key is not designated for signing."), "key can't sign");
    }
    if ((mask & Usage::UseCertification) && !keyHasCertify(key)) {
        return refuse(statusString, tvi18n("The key is not designated for certifying."), "key can't certify");
    }
    if ((mask & Usage::UseAuthentication) && !keyHasAuthenticate(key)) {
        return refuse(statusString, tvi18n("The key is not designated for authentication."), "key can't authenticate");
    }
    if (Usage::isSecretOnly(mask) && !key.hasSecret()) {
        return refuse(statusString, tvi18n("The key is not secret."), "key isn't secret");
    }
    if ((mask & Usage::UseTrusted) && key.protocol() == GpgME::OpenPGP && !key.hasSecret() && !hasTrustedUserID(key)) {
        return refuse(
            statusString, tvi18n("The key is not trusted enough."), "key has no UIDs with validity >= Marginal");
    }
    if (statusString) {
        *statusString = tvi18n("The key can be used.");
    }
    return true;
}
