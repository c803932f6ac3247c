/*
 * Translates between message-format flags, their configuration strings and their translated labels
 * through one table of rows, which each conversion searches from the top. Single values map
 * through findRow(); flag sets are split and joined bit by bit against the same rows, so lists
 * come out in table order. FormatAuto has no row: it gets its string and label apart, and it is
 * what unknown strings turn into.
 */
#include <Vemo/keycache/cryptomessageformat.h>

#include <Vemo/platform/tvlocalizedstring.h>

using namespace Vemo;

namespace {

struct FormatRow
{
    CryptoMessageFormat format;
    const char *label;
    const char *configName;
};

// The order matters: string lists come out in it.
constexpr FormatRow formatTable[] = {
    {FormatInlineOpenPGP, "Inline OpenPGP (deprecated)", "inline openpgp"},
    {FormatOpenPGPMIME, "OpenPGP/MIME", "openpgp/mime"},
    {FormatSMIME, "S/MIME", "s/mime"},
    {FormatSMIMEOpaque, "S/MIME Opaque", "s/mime opaque"},
    {FormatAnySMIME, "Any S/MIME", "any s/mime"},
    {FormatAnyOpenPGP, "Any OpenPGP", "any openpgp"},
};

const FormatRow *findRow(CryptoMessageFormat f)
{
    for (const FormatRow &row : formatTable) {
        if (row.format == f) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

const char *Vemo::cryptoMessageFormatToString(CryptoMessageFormat f)
{
    if (f == FormatAuto) {
        return "auto";
    }
    const FormatRow *row = findRow(f);
    return row ? row->configName : nullptr;
}

QStringList Vemo::cryptoMessageFormatsToStringList(unsigned int f)
{
    QStringList result;
    for (const FormatRow &row : formatTable) {
        // A row is taken when it shares a bit with f: f = FormatInlineOpenPGP (1) gives "inline
        // openpgp" and also "any openpgp" (3).
        if (f & row.format) {
            result.append(QLatin1String(row.configName));
        }
    }
    return result;
}

QString Vemo::cryptoMessageFormatToLabel(CryptoMessageFormat f)
{
    if (f == FormatAuto) {
        return TvLocalizedString::translate(nullptr, "Any");
    }
    const FormatRow *row = findRow(f);
    return row ? TvLocalizedString::translate(nullptr, row->label) : QString();
}

CryptoMessageFormat Vemo::stringToCryptoMessageFormat(const QString &s)
{
    const QString lower = s.toLower();
    for (const FormatRow &row : formatTable) {
        if (lower == QLatin1String(row.configName)) {
            return row.format;
        }
    }
    return FormatAuto;
}

unsigned int Vemo::stringListToCryptoMessageFormats(const QStringList &l)
{
    unsigned int result = 0;
    for (const QString &s : l) {
        // An unknown string adds all four bits: {"s/mime", "x"} gives 4 | 15 = 15. An empty list
        // gives 0.
        result |= stringToCryptoMessageFormat(s);
    }
    return result;
}
