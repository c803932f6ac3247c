/*
 * Checks the date helpers of Vemo::Formatting on keys, subkeys and user-ID certifications built
 * with the test key builder: the dates they return, the short en_US text and the spelt-out
 * accessible text. initTestCase pins the locale, requires TZ=UTC and puts one key into the key
 * cache. That lets the expiration texts tell a cached key from one outside the cache by
 * fingerprint alone. Each slot builds its own keys in the shared arena.
 */
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"

#include <QLocale>
#include <QTest>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// Fingerprint of the one key put into the cache; expirationTexts rows that use it count as cached.
const char cachedFpr[] = "1111111111111111111111111111111111111111";
// Never put into the cache, so keys with this fingerprint get the texts for keys outside the
// cache.
const char remoteFpr[] = "2222222222222222222222222222222222222222";

// 2024-03-05 12:00:00 UTC
constexpr long march5 = 1709640000;

} // namespace

class FormattingDatesTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;
    // Held from initTestCase until cleanupTestCase empties it again.
    std::shared_ptr<KeyCache> cache;

    // One subkey with the given creation and expiration times and one user ID; an expires of 0
    // means no expiration, as the rows with 0 show.
    GpgME::Key key(const char *fpr, long created, long expires)
    {
        auto b = arena.key();
        b.fingerprint(fpr).keyListMode(GpgME::Local | GpgME::Validate);
        b.subkey().timestamp(created).expires(expires);
        b.userID("Alice <alice@example.org>");
        return b.key();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every expected date assumes UTC, so a run with another TZ stops here instead of failing
        // later on dates one day off.
        QCOMPARE(qgetenv("TZ"), QByteArray("UTC"));
        // Expected short texts such as 3/5/24 are the en_US short format.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The expiration texts ask the cache whether it holds a key: fill it, so nothing waits.
        cache = Test::fillKeyCache({key(cachedFpr, march5, 0)});
    }

    void cleanupTestCase() { Test::emptyKeyCache(cache); }

    void timeToDate_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QDate>("date");
        QTest::newRow("no time") << qint64(0) << QDate();
        QTest::newRow("a time") << qint64(march5) << QDate(2024, 3, 5);
        // 4294967296 is 2^32, so its low 32 bits are zero. The row still expects the epoch, not
        // the null date of the 0 row: the zero check sees the whole value, while the conversion
        // keeps only 32 bits.
        QTest::newRow("2^32 wraps to the epoch") << qint64(1) * 4294967296LL << QDate(1970, 1, 1);
        // Read as an unsigned 32-bit count, -1 is 4294967295 seconds, which falls on 7 February
        // 2106 UTC.
        QTest::newRow("-1 is the last 32-bit second") << qint64(-1) << QDate(2106, 2, 7);
    }

    void timeToDate()
    {
        QFETCH(qint64, time);
        QFETCH(QDate, date);
        auto b = arena.key();
        b.fingerprint(remoteFpr);
        // The same time serves as creation and expiration, so one expected date covers both
        // getters.
        b.subkey().timestamp(long(time)).expires(long(time));
        const GpgME::Key k = b.key();
        QCOMPARE(creationDate(k), date);
        QCOMPARE(creationDate(k.subkey(0)), date);
        QCOMPARE(expirationDate(k), date);
        QCOMPARE(expirationDate(k.subkey(0)), date);
        // The time_t overload is held to QLocale's short format directly; the later checks compare
        // the other forms with the QDate overloads.
        QCOMPARE(dateString(time_t(time)), QLocale().toString(date, QLocale::ShortFormat));
        QCOMPARE(creationDateString(k.subkey(0)), dateString(date));
        QCOMPARE(accessibleCreationDate(k.subkey(0)), accessibleDate(date));
        QCOMPARE(accessibleDate(time_t(time)), accessibleDate(date));
    }

    void visibleAndAccessibleForms()
    {
        // Month/day/two-digit year, from the en_US locale set in initTestCase.
        QCOMPARE(dateString(QDate(2024, 3, 5)), QStringLiteral("3/5/24"));
        QCOMPARE(dateString(QDate()), QString());
        // Zero stands for no time and gives an empty text, not the epoch.
        QCOMPARE(dateString(time_t(0)), QString());
        QCOMPARE(accessibleDate(QDate(2024, 3, 5)), QStringLiteral("March 5, 2024"));
        QCOMPARE(accessibleDate(QDate(2024, 12, 25)), QStringLiteral("December 25, 2024"));
        QCOMPARE(accessibleDate(time_t(0)), QString());
        const GpgME::Key k = key(remoteFpr, march5, 0);
        QCOMPARE(creationDateString(k), QStringLiteral("3/5/24"));
        QCOMPARE(accessibleCreationDate(k), QStringLiteral("March 5, 2024"));
    }

    void subkeyCreatedAtZero()
    {
        // A subkey created at 0 has no creation date, and the key's creation date is expected to
        // be null as well.
        const GpgME::Key k = key(remoteFpr, 0, 0);
        QCOMPARE(creationDateString(k.subkey(0)), QString());
        QCOMPARE(creationDate(k), QDate());
    }

    void expirationTexts_data()
    {
        QTest::addColumn<QByteArray>("fingerprint");
        QTest::addColumn<qint64>("expires");
        QTest::addColumn<QString>("noExpiration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessible");
        // Rows: a cached key without expiration shows the caller's text, or an empty text with
        // unlimited as its accessible form. A key outside the cache without expiration shows
        // unknown whatever the caller passes. With an expiration time set, the row shows the date.
        QTest::newRow("cached, never expires, caller's text")
            << QByteArray(cachedFpr) << qint64(0) << QStringLiteral("never") << QStringLiteral("never")
            << QStringLiteral("never");
        QTest::newRow("cached, never expires, no caller's text")
            << QByteArray(cachedFpr) << qint64(0) << QString() << QString() << QStringLiteral("unlimited");
        QTest::newRow("remote without expiration time") << QByteArray(remoteFpr) << qint64(0) << QStringLiteral("never")
                                                        << QStringLiteral("unknown") << QStringLiteral("unknown");
        QTest::newRow("remote with expiration time")
            << QByteArray(remoteFpr) << qint64(march5) << QStringLiteral("never") << QStringLiteral("3/5/24")
            << QStringLiteral("March 5, 2024");
    }

    void expirationTexts()
    {
        QFETCH(QByteArray, fingerprint);
        QFETCH(qint64, expires);
        QFETCH(QString, noExpiration);
        QFETCH(QString, text);
        QFETCH(QString, accessible);
        // Every key is created on march5; only the fingerprint and the expiration time vary
        // between rows.
        const GpgME::Key k = key(fingerprint.constData(), march5, long(expires));
        QCOMPARE(expirationDateString(k, noExpiration), text);
        QCOMPARE(accessibleExpirationDate(k, noExpiration), accessible);
    }

    void subkeyExpirationTexts()
    {
        const GpgME::Key k = key(remoteFpr, march5, 0);
        // No remote-key rule for a subkey.
        QCOMPARE(expirationDateString(k.subkey(0), QString()), QString());
        QCOMPARE(expirationDateString(k.subkey(0), QStringLiteral("never")), QStringLiteral("never"));
        QCOMPARE(accessibleExpirationDate(k.subkey(0), QString()), QStringLiteral("unlimited"));
        QCOMPARE(expirationDate(k.subkey(0)), QDate());

        // 86400 seconds is one day, so the expiry lands on 2024-03-06 and shows as 3/6/24.
        const GpgME::Key expiring = key(remoteFpr, march5, march5 + 86400);
        QCOMPARE(expirationDateString(expiring.subkey(0), QStringLiteral("never")), QStringLiteral("3/6/24"));
        QCOMPARE(accessibleExpirationDate(expiring.subkey(0), QString()), QStringLiteral("March 6, 2024"));
    }

    void certificationDates()
    {
        auto b = arena.key();
        b.fingerprint(remoteFpr);
        b.subkey();
        auto uid = b.userID("Alice");
        // The first certification has a creation time and no expiration, the second only an
        // expiration; signature(0) and signature(1) below follow the order they are added in.
        uid.signature("AAAAAAAAAAAAAAAA").timestamp(march5).expires(0);
        uid.signature("BBBBBBBBBBBBBBBB").timestamp(0).expires(march5);
        const GpgME::Key k = b.key();
        const GpgME::UserID::Signature forever = k.userID(0).signature(0);
        const GpgME::UserID::Signature expiring = k.userID(0).signature(1);
        QCOMPARE(creationDate(forever), QDate(2024, 3, 5));
        QCOMPARE(creationDateString(forever), QStringLiteral("3/5/24"));
        // A creation time of zero gives an empty text, as it does for keys.
        QCOMPARE(creationDateString(expiring), QString());
        QCOMPARE(expirationDate(forever), QDate());
        QCOMPARE(expirationDateString(forever, QStringLiteral("never")), QStringLiteral("never"));
        // An empty caller's text leaves the accessible form to say unlimited.
        QCOMPARE(accessibleExpirationDate(forever, QString()), QStringLiteral("unlimited"));
        QCOMPARE(expirationDate(expiring), QDate(2024, 3, 5));
        QCOMPARE(expirationDateString(expiring, QStringLiteral("never")), QStringLiteral("3/5/24"));
        QCOMPARE(accessibleExpirationDate(expiring, QString()), QStringLiteral("March 5, 2024"));
    }
};

QTEST_GUILESS_MAIN(FormattingDatesTest)
#include "tst_formatting_dates.moc"
