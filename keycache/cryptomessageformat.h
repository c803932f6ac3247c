#pragma once

#include <Vemo/vemo_export.h>

#include <QString>
#include <QStringList>

namespace Vemo {

// Message formats as a flag set. The configuration strings are a storage format of the mail
// clients and never change.
enum CryptoMessageFormat : unsigned int {
    FormatInlineOpenPGP = 1, // "inline openpgp"
    FormatOpenPGPMIME = 2, // "openpgp/mime"
    FormatSMIME = 4, // "s/mime"
    FormatSMIMEOpaque = 8, // "s/mime opaque"
    FormatAnyOpenPGP = FormatInlineOpenPGP | FormatOpenPGPMIME, // "any openpgp"
    FormatAnySMIME = FormatSMIME | FormatSMIMEOpaque, // "any s/mime"
    FormatAuto = FormatAnyOpenPGP | FormatAnySMIME, // "auto"
};

// The configuration string of exactly one of the seven values; null for any other value.
VEMO_EXPORT const char *cryptoMessageFormatToString(CryptoMessageFormat f);
// The configuration strings of every format and family that shares a bit with f ("auto" never).
VEMO_EXPORT QStringList cryptoMessageFormatsToStringList(unsigned int f);
// The translated label of one of the seven values; empty otherwise.
VEMO_EXPORT QString cryptoMessageFormatToLabel(CryptoMessageFormat f);
// The format of a configuration string (without regard to case); FormatAuto for anything else.
VEMO_EXPORT CryptoMessageFormat stringToCryptoMessageFormat(const QString &s);
// The union of the formats of the strings; one unknown string makes it FormatAuto.
VEMO_EXPORT unsigned int stringListToCryptoMessageFormats(const QStringList &l);

} // namespace Vemo
