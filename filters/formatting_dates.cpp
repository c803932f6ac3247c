// Creation and expiration dates as dates, visible texts and screen-reader texts.

#include <Vemo/filters/formatting.h>

#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>

using namespace Vemo;

namespace {

// The engine reports unsigned 32-bit times in a time_t: 0 is "none", everything else wraps.
QDate timeToDate(time_t time)
{
    if (time == 0) {
        return {};
    }
    const auto seconds = static_cast<quint32>(time);
    return QDateTime::fromSecsSinceEpoch(qint64(seconds)).date();
}

QString unknownExpiration()
{
    return tvi18nc("@info the expiration date of the key is unknown", "unknown");
}

// A key the cache does not know may simply not say when it expires.
bool expirationIsUnknown(const GpgME::Key &key, KeyCacheWait wait)
{
    // The time is tested first: isRemoteKey may wait for the key cache.
    return key.subkey(0).expirationTime() == 0 && isRemoteKey(key, wait);
}

template<typename T>
QString expirationText(const T &item, const QString &noExpiration)
{
    if (item.neverExpires()) {
        return noExpiration;
    }
    return Formatting::dateString(timeToDate(item.expirationTime()));
}

template<typename T>
QString accessibleExpirationText(const T &item, const QString &noExpiration)
{
    if (item.neverExpires()) {
        return noExpiration.isEmpty() ? tvi18n("unlimited") : noExpiration;
    }
    return Formatting::accessibleDate(timeToDate(item.expirationTime()));
}

} // namespace

QString Formatting::dateString(time_t time)
{
    return dateString(timeToDate(time));
}

QString Formatting::dateString(const QDate &date)
{
    // Key lists show dates in every row and many keys share a day, while formatting one takes
    // microseconds: the texts are kept per thread for the locale they were made in.
    // Trivially destroyed: still readable when the texts are gone.
    thread_local bool gone = false;
    struct Texts
    {
        QLocale locale;
        QHash<qint64, QString> byDay;
        ~Texts() { gone = true; }
    };
    // The thread's texts go first when the process ends (before the statics), and Qt's locales
    // may go next: an object destroyed after main() returned gets a text that needs no locale.
    if (gone) {
        return date.isValid() ? QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()) : QString();
    }
    const QLocale locale;
    if (!date.isValid()) {
        return locale.toString(date, QLocale::ShortFormat);
    }
    thread_local Texts texts;
    if (!(locale == texts.locale)) {
        texts.locale = locale;
        texts.byDay.clear();
    }
    const qint64 day = date.toJulianDay();
    if (const auto it = texts.byDay.constFind(day); it != texts.byDay.constEnd()) {
        return *it;
    }
    if (texts.byDay.size() >= 4096) {
        texts.byDay.clear();
    }
    QString text = locale.toString(date, QLocale::ShortFormat);
    texts.byDay.insert(day, text);
    return text;
}

QString Formatting::accessibleDate(time_t time)
{
    return accessibleDate(timeToDate(time));
}

QString Formatting::accessibleDate(const QDate &date)
{
    return QLocale().toString(date,
        tvi18nc("date format suitable for screen readers; d: day as a number without a leading zero, MMMM: "
                "localized month name, yyyy: year as a four digit number",
            "MMMM d, yyyy"));
}

QDate Formatting::creationDate(const GpgME::Key &key)
{
    return creationDate(key.subkey(0));
}

QDate Formatting::creationDate(const GpgME::Subkey &subkey)
{
    return timeToDate(subkey.creationTime());
}

QDate Formatting::creationDate(const GpgME::UserID::Signature &signature)
{
    return timeToDate(signature.creationTime());
}

QString Formatting::creationDateString(const GpgME::Key &key)
{
    return dateString(creationDate(key));
}

QString Formatting::creationDateString(const GpgME::Subkey &subkey)
{
    return dateString(creationDate(subkey));
}

QString Formatting::creationDateString(const GpgME::UserID::Signature &signature)
{
    return dateString(creationDate(signature));
}

QString Formatting::accessibleCreationDate(const GpgME::Key &key)
{
    return accessibleDate(creationDate(key));
}

QString Formatting::accessibleCreationDate(const GpgME::Subkey &subkey)
{
    return accessibleDate(creationDate(subkey));
}

QDate Formatting::expirationDate(const GpgME::Key &key)
{
    return expirationDate(key.subkey(0));
}

QDate Formatting::expirationDate(const GpgME::Subkey &subkey)
{
    return timeToDate(subkey.expirationTime());
}

QDate Formatting::expirationDate(const GpgME::UserID::Signature &signature)
{
    return timeToDate(signature.expirationTime());
}

QString Formatting::expirationDateString(const GpgME::Key &key, const QString &noExpiration)
{
    return expirationDateString(key, noExpiration, KeyCacheWait::Wait);
}

QString Formatting::expirationDateString(const GpgME::Key &key, const QString &noExpiration, KeyCacheWait wait)
{
    if (expirationIsUnknown(key, wait)) {
        return unknownExpiration();
    }
    return expirationText(key.subkey(0), noExpiration);
}

QString Formatting::expirationDateString(const GpgME::Subkey &subkey, const QString &noExpiration)
{
    return expirationText(subkey, noExpiration);
}

QString Formatting::expirationDateString(const GpgME::UserID::Signature &signature, const QString &noExpiration)
{
    return expirationText(signature, noExpiration);
}

QString Formatting::accessibleExpirationDate(const GpgME::Key &key, const QString &noExpiration)
{
    return accessibleExpirationDate(key, noExpiration, KeyCacheWait::Wait);
}

QString Formatting::accessibleExpirationDate(const GpgME::Key &key, const QString &noExpiration, KeyCacheWait wait)
{
    if (expirationIsUnknown(key, wait)) {
        return unknownExpiration();
    }
    return accessibleExpirationText(key.subkey(0), noExpiration);
}

QString Formatting::accessibleExpirationDate(const GpgME::Subkey &subkey, const QString &noExpiration)
{
    return accessibleExpirationText(subkey, noExpiration);
}

QString Formatting::accessibleExpirationDate(const GpgME::UserID::Signature &signature, const QString &noExpiration)
{
    return accessibleExpirationText(signature, noExpiration);
}
