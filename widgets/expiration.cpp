/*
 * Works out the range of allowed certificate expiration dates from the configured minimum and
 * maximum validity periods, bounded by a fixed latest date. From that range it derives the default
 * date, the validity check, labels, hints and the setup of a date combo box. Each public function
 * computes the range again from a new configuration object and today(), which tests can pin with
 * setExpirationToday. A range whose maximum is null allows unlimited validity; even then the fixed
 * latest date bounds any date that is entered.
 */
#include <Vemo/widgets/expiration.h>
#include <Vemo/widgets/expiration_p.h>

#include <Vemo/platform/tvdatecombobox.h>
#include <Vemo/platform/tvlocalizedstring.h>
#include <Vemo/widgets/openpgpcertificatecreationconfig.h>

#include <QLocale>
#include <QMap>

#include <algorithm>

using namespace Vemo;
using namespace Vemo::Expiration;

namespace {

// A function-local static that stays null until a test sets it; while it is null, today() gives
// the real current date.
QDate &fixedToday()
{
    static QDate date;
    return date;
}

QDate today()
{
    const QDate fixed = fixedToday();
    return fixed.isValid() ? fixed : QDate::currentDate();
}

// Orders a null date before every valid date, as QDate's own comparison does.
QDate later(const QDate &a, const QDate &b)
{
    return std::max(a, b);
}

QDate earlier(const QDate &a, const QDate &b)
{
    return std::min(a, b);
}

QString dateToString(const QDate &date, const QWidget *widget)
{
    const QLocale locale = widget ? widget->locale() : QLocale();
    // The short formats of many locales have a two-digit year, which is ambiguous for dates that
    // are decades away.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Example: "dd.MM.yy" becomes "dd.MM.yyyy". A format that already has "yyyy" first becomes
    // "yyyyyyyy", and the next line turns that back into "yyyy".
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    format.replace(QLatin1String("yyyyyyyy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

QString validityPeriodHintForRange(const DateRange &range, const QWidget *widget)
{
    // Without a maximum, the upper bound shown is the fixed latest date.
    if (!range.maximum.isValid()) {
        return tvi18nc("@info", "Enter a date between %1 and %2.", dateToString(range.minimum, widget),
            dateToString(maximumAllowedDate(), widget));
    }
    if (range.maximum == range.minimum) {
        return tvi18nc("@info", "The date cannot be changed.");
    }
    return tvi18nc("@info", "Enter a date between %1 and %2.", dateToString(range.minimum, widget),
        dateToString(range.maximum, widget));
}

} // namespace

void Vemo::Testing::setExpirationToday(const QDate &date)
{
    fixedToday() = date;
}

QDate Expiration::maximumAllowedDate()
{
    static const QDate limit(2106, 2, 5);
    return limit;
}

DateRange Expiration::expirationDateRange()
{
    const OpenPGPCertificateCreationConfig settings;
    const QDate now = today();
    DateRange range;
    // The minimum is at least one day ahead: a configured minimum of 0 or -5 gives tomorrow, and
    // it is never later than the fixed latest date.
    range.minimum = earlier(maximumAllowedDate(), now.addDays(std::max(1, settings.validityPeriodInDaysMin())));
    // A negative maximum leaves the maximum null, meaning no upper limit. Otherwise the maximum is
    // never below the minimum: with a minimum of 30 days and a maximum of 10, both come out as now
    // + 30.
    if (settings.validityPeriodInDaysMax() >= 0) {
        range.maximum
            = earlier(maximumAllowedDate(), later(range.minimum, now.addDays(settings.validityPeriodInDaysMax())));
    }
    return range;
}

QDate Expiration::minimumExpirationDate()
{
    return expirationDateRange().minimum;
}

QDate Expiration::maximumExpirationDate()
{
    return expirationDateRange().maximum;
}

QDate Expiration::defaultExpirationDate(ExpirationOnUnlimitedValidity onUnlimitedValidity)
{
    const int days = OpenPGPCertificateCreationConfig().validityPeriodInDays();
    const QDate now = today();
    QDate date;
    // A positive number of days is taken as it is. A negative number, or 0 with InternalDefault,
    // gives three years. A value of 0 with any other choice leaves the date null.
    if (days > 0) {
        date = now.addDays(days);
    } else if (onUnlimitedValidity == ExpirationOnUnlimitedValidity::InternalDefault || days < 0) {
        date = now.addYears(3);
    }
    const DateRange range = expirationDateRange();
    // A null date with a range that has a maximum goes on below; because null orders before every
    // date, later() turns it into the range minimum.
    if (!date.isValid() && !range.maximum.isValid()) {
        // A validity of 0 days asks for no expiration, and the range does not forbid that.
        return date;
    }
    // Without a maximum the latest allowed date still bounds the proposal, so that it passes
    // isValidExpirationDate() also when three years reach beyond it.
    const QDate latest = range.maximum.isValid() ? range.maximum : maximumAllowedDate();
    // Example: with the range [now+1, now+365], 5 days gives now+5 and 500 days gives now+365.
    return earlier(latest, later(range.minimum, date));
}

bool Expiration::isValidExpirationDate(const QDate &date)
{
    const DateRange range = expirationDateRange();
    // A null date means no expiration, which is valid only when the range has no maximum.
    if (!date.isValid()) {
        return !range.maximum.isValid();
    }
    if (date < range.minimum) {
        return false;
    }
    return date <= (range.maximum.isValid() ? range.maximum : maximumAllowedDate());
}

QString Expiration::validUntilLabel()
{
    const DateRange range = expirationDateRange();
    // This only matches when the maximum is valid, because the minimum is never null.
    if (range.minimum == range.maximum) {
        return tvi18nc("@label", "Valid until (%1):", dateToString(range.minimum, nullptr));
    }
    return tvi18nc("@label", "Valid until (between %1 and %2):", dateToString(range.minimum, nullptr),
        dateToString(range.maximum.isValid() ? range.maximum : maximumAllowedDate(), nullptr));
}

QString Expiration::validityPeriodHint()
{
    return validityPeriodHintForRange(expirationDateRange(), nullptr);
}

void Expiration::setUpExpirationDateComboBox(TvDateComboBox *comboBox, const DateRange &range)
{
    if (!comboBox) {
        return;
    }
    // A range with a null minimum asks for the configured range instead.
    const DateRange dateRange = range.minimum.isValid() ? range : expirationDateRange();
    comboBox->setOptions(TvDateComboBox::EditDate | TvDateComboBox::SelectDate | TvDateComboBox::DatePicker
        | TvDateComboBox::DateKeywords | TvDateComboBox::WarnOnInvalid);
    const QString hint = validityPeriodHintForRange(dateRange, comboBox);
    comboBox->setDateRange(
        dateRange.minimum, dateRange.maximum.isValid() ? dateRange.maximum : maximumAllowedDate(), hint, hint);
    comboBox->setToolTip(hint);
    const QDate now = today();
    // These entries count from today(), so a date pinned for tests moves them as well.
    comboBox->setDateMap({
        {now.addYears(3), tvi18nc("@item:inlistbox", "Three years from now")},
        {now.addYears(2), tvi18nc("@item:inlistbox", "Two years from now")},
        {now.addYears(1), tvi18nc("@item:inlistbox", "One year from now")},
    });
}
