#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

namespace GpgME {
class Key;
}

namespace Vemo {

// The keys a key selection accepts, as bits of one unsigned mask. The key selection dialog derives
// from this class, so the bits read KeySelectionDialog::UsePublic ... KeySelectionDialog::AllKeys
// and the mask's type KeySelectionDialog::KeyUsageMask.
class KeySelectionKeyUsage
{
public:
    using KeyUsageMask = unsigned int;

    enum KeyUsageFlag : unsigned int {
        UsePublic = 0x1,
        // Without UsePublic only keys with a secret part are listed and accepted.
        UseSecret = 0x2,
        UseEncryption = 0x4,
        UseSigning = 0x8,
        // Not invalid (judged only for keys of a validating listing), expired, revoked or disabled;
        // with UseEncryption or UseSigning, also a subkey for that purpose that is none of these.
        UseValid = 0x10,
        // An OpenPGP key without secret part needs a user ID of validity Marginal or better.
        UseTrusted = 0x20,
        UseCertification = 0x40,
        UseAuthentication = 0x80,
        UseOpenPGP = 0x100,
        UseSMIME = 0x200,
        AllKeys = UsePublic | UseSecret | UseOpenPGP | UseSMIME,
    };

    // True when the mask asks for keys with a secret part only.
    static constexpr bool isSecretOnly(KeyUsageMask mask) { return (mask & (UsePublic | UseSecret)) == UseSecret; }
};

// Whether key passes every test that mask asks for. The tests run in a fixed order (validity, the
// capabilities, the secret part, trust) and the first failure decides. When statusString is given
// it receives the outcome as a sentence for the user: why the key is refused, or that it can be
// used.
VEMO_EXPORT bool checkKeyUsage(const GpgME::Key &key, unsigned int mask, QString *statusString = nullptr);

} // namespace Vemo
