#pragma once

#include <Vemo/vemo_export.h>

#include <QDate>
#include <QString>

class TvDateComboBox;

// Which expiration dates a new OpenPGP certificate may get, from today's date and the validity
// settings of OpenPGPCertificateCreationConfig (read afresh at every call).
namespace Vemo::Expiration {

struct VEMO_EXPORT DateRange
{
    // The earliest allowed expiration date. An invalid minimum (as in a default-built range)
    // stands for the configured range where a range is passed in.
    QDate minimum;
    // The latest allowed expiration date; a null date means no upper limit.
    QDate maximum;
};

enum class ExpirationOnUnlimitedValidity {
    // A validity period of 0 days proposes no expiration date, where the range allows that.
    KeepUnlimited = 0,
    // A validity period of 0 days proposes the library's default of three years.
    InternalDefault = 1,
};

// The latest date ever allowed: 5 February 2106.
VEMO_EXPORT QDate maximumAllowedDate();

// From tomorrow at the earliest; without an upper limit when no maximum period is configured.
VEMO_EXPORT DateRange expirationDateRange();
VEMO_EXPORT QDate minimumExpirationDate();
// Null when there is no upper limit.
VEMO_EXPORT QDate maximumExpirationDate();

// The configured validity period from today (three years when none is configured), moved into the
// allowed range. A null date (no expiration) only for KeepUnlimited with a period of 0 days and a
// range without upper limit.
VEMO_EXPORT QDate defaultExpirationDate(ExpirationOnUnlimitedValidity onUnlimitedValidity);

// A null date stands for "never expires", allowed only when the range has no upper limit.
VEMO_EXPORT bool isValidExpirationDate(const QDate &date);

// "Valid until (between <first> and <last>):", or "Valid until (<date>):" for a one-day range.
VEMO_EXPORT QString validUntilLabel();
// Explains the allowed range ("Enter a date between <first> and <last>.").
VEMO_EXPORT QString validityPeriodHint();

// Offers and enforces the range on the combo box (an invalid range.minimum: the configured range):
// its options, date range with warnings, tool tip and keyword entries. Its date is not touched.
VEMO_EXPORT void setUpExpirationDateComboBox(TvDateComboBox *comboBox, const DateRange &range = {});

} // namespace Vemo::Expiration
