/*
 * Converts the encryption and signing preferences to their configuration strings and translated
 * labels, and configuration strings back to values. Both enums share one string table and one
 * range check, and every table is indexed by the value minus one. Any value outside 1 to 5 gives
 * null, unset or the "none" label.
 */
#include <Vemo/keycache/preferences.h>

#include <Vemo/platform/tvlocalizedstring.h>

using namespace Vemo;

namespace {

// Indexed by the value minus one.
constexpr const char *configNames[] = {"never", "always", "alwaysIfPossible", "askAlways", "askWhenPossible"};

// Same order as configNames, so one index serves both tables; each text is the source text passed
// to the translator.
constexpr const char *encryptionLabels[] = {
    "Never Encrypt",
    "Always Encrypt",
    "Always Encrypt If Possible",
    "Ask",
    "Ask Whenever Possible",
};

constexpr const char *signingLabels[] = {
    "Never Sign",
    "Always Sign",
    "Always Sign If Possible",
    "Ask",
    "Ask Whenever Possible",
};

// This is the range the tables cover. Unset (0) and any other number read from stored settings
// fall outside it.
bool isSet(int value)
{
    return value >= 1 && value <= 5;
}

// The match is exact and case-sensitive, so "Never" gives 0. For example, "askAlways" is found at
// index 3 and gives 4.
int fromString(const QString &s)
{
    for (int i = 0; i < 5; ++i) {
        if (s == QLatin1String(configNames[i])) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

const char *Vemo::encryptionPreferenceToString(EncryptionPreference p)
{
    return isSet(p) ? configNames[p - 1] : nullptr;
}

EncryptionPreference Vemo::stringToEncryptionPreference(const QString &s)
{
    return static_cast<EncryptionPreference>(fromString(s));
}

QString Vemo::encryptionPreferenceToLabel(EncryptionPreference p)
{
    if (isSet(p)) {
        return TvLocalizedString::translate(nullptr, encryptionLabels[p - 1]);
    }
    // Unlike the signing label, this one is built from markup and rendered to plain text.
    return tvkxi18nc("no specific preference", "<placeholder>none</placeholder>")
        .toString(TvLocalizedString::PlainText);
}

const char *Vemo::signingPreferenceToString(SigningPreference p)
{
    return isSet(p) ? configNames[p - 1] : nullptr;
}

SigningPreference Vemo::stringToSigningPreference(const QString &s)
{
    return static_cast<SigningPreference>(fromString(s));
}

QString Vemo::signingPreferenceToLabel(SigningPreference p)
{
    if (isSet(p)) {
        return TvLocalizedString::translate(nullptr, signingLabels[p - 1]);
    }
    // Already plain text: it must not go through the markup renderer.
    return tvi18nc("no specific preference", "<none>");
}
