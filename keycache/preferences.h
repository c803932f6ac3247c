#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

namespace Vemo {

// Per-contact choices whether to encrypt and to sign. The configuration strings ("never",
// "always", "alwaysIfPossible", "askAlways", "askWhenPossible") are shared by both and are a
// storage format of the mail clients. Both are fixed to int: stored settings may carry any
// number, and the functions below answer it.
enum EncryptionPreference : int {
    EncryptionPreferenceUnset = 0,
    EncryptNever = 1,
    EncryptAlways = 2,
    EncryptAlwaysIfPossible = 3,
    EncryptAskAlways = 4,
    EncryptAskWhenPossible = 5,
};

enum SigningPreference : int {
    SigningPreferenceUnset = 0,
    SignNever = 1,
    SignAlways = 2,
    SignAlwaysIfPossible = 3,
    SignAskAlways = 4,
    SignAskWhenPossible = 5,
};

// The configuration string of 1 to 5; null otherwise.
VEMO_EXPORT const char *encryptionPreferenceToString(EncryptionPreference p);
// The value whose configuration string equals s exactly; unset for anything else.
VEMO_EXPORT EncryptionPreference stringToEncryptionPreference(const QString &s);
// The translated label; the "<none>" label for unset and unknown values.
VEMO_EXPORT QString encryptionPreferenceToLabel(EncryptionPreference p);

VEMO_EXPORT const char *signingPreferenceToString(SigningPreference p);
VEMO_EXPORT SigningPreference stringToSigningPreference(const QString &s);
VEMO_EXPORT QString signingPreferenceToLabel(SigningPreference p);

} // namespace Vemo
