#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

#include <gpgme++/global.h>
#include <gpgme++/key.h>

#include <string>
#include <string_view>
#include <vector>

class QPushButton;

namespace Vemo {

// What a key can do: some subkey has the capability, also when the key is expired or revoked.
VEMO_EXPORT bool keyHasCertify(const GpgME::Key &key);
VEMO_EXPORT bool keyHasSign(const GpgME::Key &key);
VEMO_EXPORT bool keyHasEncrypt(const GpgME::Key &key);
VEMO_EXPORT bool keyHasAuthenticate(const GpgME::Key &key);

// The library's compliance mode is never active: the mode is off, the engine counts as not
// compliant, every key, user ID and algorithm passes and the compliance names are empty.
namespace DeVSCompliance {
VEMO_EXPORT bool isActive();
VEMO_EXPORT bool isCompliant();
VEMO_EXPORT bool isBetaCompliance();
VEMO_EXPORT bool algorithmIsCompliant(std::string_view algo);
VEMO_EXPORT bool allSubkeysAreCompliant(const GpgME::Key &key);
VEMO_EXPORT bool userIDIsCompliant(const GpgME::UserID &id);
VEMO_EXPORT bool keyIsCompliant(const GpgME::Key &key);
VEMO_EXPORT const std::vector<std::string> &compliantAlgorithms(GpgME::Protocol protocol);
VEMO_EXPORT const std::vector<std::string> &preferredCompliantAlgorithms();
// Styles button as (not) compliant: icon and background; a null button is left alone.
VEMO_EXPORT void decorate(QPushButton *button);
VEMO_EXPORT void decorate(QPushButton *button, bool compliant);
VEMO_EXPORT QString name();
VEMO_EXPORT QString name(bool compliant);
} // namespace DeVSCompliance

VEMO_EXPORT bool gnupgUsesDeVsCompliance();
VEMO_EXPORT bool gnupgIsDeVsCompliant();

// Whether gpg's "compliance" option is exactly mode (case-sensitive; null counts as empty).
VEMO_EXPORT bool gpgComplianceP(const char *mode);

} // namespace Vemo
