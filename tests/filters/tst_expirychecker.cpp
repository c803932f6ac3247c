// The expiry checker on hand-made keys under a fake clock: thresholds, day boundaries, the choice
// of subkey, the message texts, repeated warnings and the walk up an S/MIME issuer chain.

#include "expirycheckertest.h"
#include <Vemo/filters/expirychecker.h>
#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QDateTime>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

using namespace Vemo;
using Checker = Vemo::ExpiryChecker;
using Vemo::Test::FakeClock;
using MessageLog = Vemo::Test::ExpiryMessageLog;
using Message = Vemo::Test::ExpiryMessage;

// These declarations let the checker's flag, status and information types serve as data-table
// columns for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Vemo::ExpiryChecker::CheckFlags)
Q_DECLARE_METATYPE(Vemo::ExpiryChecker::ExpirationStatus)
Q_DECLARE_METATYPE(Vemo::ExpiryChecker::ExpiryInformation)

namespace {

// Seconds in one day; most offsets and expiry times in the tests are whole multiples of it.
constexpr qint64 day = 86400;
// 2031-03-01 12:00 UTC: the engine's time for an expiry date given as an ISO date.
constexpr qint64 expiry = 1930132800;

// Thresholds in days, in constructor order: own keys, other keys, root certificates, chain
// certificates. settingsAreCopied and the wide checker in chain confirm the first, third and
// fourth positions.
ExpiryCheckerSettings settings(int own = 30, int other = 14, int root = 14, int chain = 14)
{
    return ExpiryCheckerSettings(
        std::chrono::days(own), std::chrono::days(other), std::chrono::days(root), std::chrono::days(chain));
}

// The expected description of an OpenPGP key in messages: the first user ID, HTML-escaped and in
// bold, followed by the key ID. It is rebuilt here so the test compares against the checker's text
// instead of reusing it.
QString openPgpDescription(const GpgME::Key &key)
{
    return QStringLiteral("<b>%1</b> (Key ID 0x%2)")
        .arg(QString::fromUtf8(key.userID(0).id()).toHtmlEscaped(), QString::fromLatin1(key.keyID()));
}

// Inserts the DN and serial exactly as passed, so callers supply the text they expect to see in
// the message.
QString smimeDescription(const QString &dn, const QString &serial)
{
    return QStringLiteral("<b>%1</b> (serial number %2)").arg(dn, serial);
}

} // namespace

class ExpiryCheckerTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;
    std::shared_ptr<KeyCache> cache;
    // Feeds nextFingerprint. It is never reset between tests, so every key made in one run gets
    // its own fingerprint and keys never collide in the shared cache.
    int serial = 0;

    // The counter in hex, left-padded with zeros to 40 characters and upper-cased; for example,
    // serial 26 gives 38 zeros followed by "1A".
    QByteArray nextFingerprint() { return QByteArray::number(++serial, 16).rightJustified(40, '0').toUpper(); }

    // An OpenPGP key: a certify+sign primary key and an encryption subkey, each with its expiry
    // (0: never).
    GpgME::Key openPgpKey(
        qint64 primaryExpires, qint64 encryptionExpires, const char *uid = "Alice <alice@example.org>")
    {
        auto b = arena.key();
        const QByteArray fpr = nextFingerprint();
        b.fingerprint(fpr.constData()).protocol(GpgME::OpenPGP);
        // The primary subkey has no encryption capability, but in subkeyChoice its expiry still
        // decides when the encryption subkey never expires.
        b.subkey().capabilities("sc").expires(primaryExpires);
        b.subkey().fingerprint(nextFingerprint().constData()).capabilities("e").expires(encryptionExpires);
        b.userID(uid);
        return b.key();
    }

    // An X.509 certificate issued by issuerFpr (its own fingerprint for a root), with one subkey.
    Test::KeyBuilder certificate(const char *dn, qint64 expires, const QByteArray &fpr, const QByteArray &issuerFpr,
        const char *serialNumber = "01")
    {
        // Returns the builder rather than the key, so a caller could still add to it before
        // calling key().
        auto b = arena.key();
        // The chain ID names the issuer; a root passes its own fingerprint, as root.isRoot()
        // confirms in chain.
        b.fingerprint(fpr.constData()).protocol(GpgME::CMS).chainID(issuerFpr.constData()).issuerSerial(serialNumber);
        b.subkey().capabilities("sce").expires(expires);
        b.userID(dn);
        return b;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Chain look-ups must never wait for a listing: the cache holds only what a test gives it.
        cache = Test::fillKeyCache();
    }

    // Empties the shared cache once every test has run.
    void cleanupTestCase() { Test::emptyKeyCache(cache); }

    // Rows cover both sides of each threshold. With threshold 30, an expiry 30 days ahead warns
    // and 31 days does not, so the bound is inclusive. Threshold 0 warns only on the expiry day
    // itself, while -1 silences warnings about future expiry but still reports keys that have
    // already expired.
    void thresholds_data()
    {
        QTest::addColumn<Checker::CheckFlags>("flags");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<qint64>("offset"); // expiry minus now, in seconds
        QTest::addColumn<Checker::ExpirationStatus>("status");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("text"); // with %D for the description; empty: no message
        QTest::addColumn<Checker::ExpiryInformation>("info");

        const Checker::CheckFlags ownSigning(Checker::OwnSigningKey);
        const Checker::CheckFlags ownEncryption(Checker::OwnEncryptionKey);
        const Checker::CheckFlags otherEncryption(Checker::EncryptionKey);
        QTest::newRow("own signing, 30 days ahead, threshold 30")
            << ownSigning << 30 << 30 * day << Checker::ExpiresSoon << 30
            << QStringLiteral("<p>Your OpenPGP signing key</p><p align=center>%D</p><p>expires in 30 days.</p>")
            << Checker::OwnKeyNearExpiry;
        // A key that is not near expiry still reports its day count, here 31; the info column goes
        // unchecked because no message is sent.
        QTest::newRow("own signing, 31 days ahead, threshold 30")
            << ownSigning << 30 << 31 * day << Checker::NotNearExpiry << 31 << QString() << Checker::OwnKeyNearExpiry;
        QTest::newRow("own encryption, 2 days ahead")
            << ownEncryption << 30 << 2 * day << Checker::ExpiresSoon << 2
            << QStringLiteral("<p>Your OpenPGP encryption key</p><p align=center>%D</p><p>expires in 2 days.</p>")
            << Checker::OwnKeyNearExpiry;
        QTest::newRow("other, 14 days ahead, threshold 14")
            << otherEncryption << 14 << 14 * day << Checker::ExpiresSoon << 14
            << QStringLiteral("<p>The OpenPGP key for</p><p align=center>%D</p><p>expires in 14 days.</p>")
            << Checker::OtherKeyNearExpiry;
        QTest::newRow("other, 15 days ahead, threshold 14")
            << otherEncryption << 14 << 15 * day << Checker::NotNearExpiry << 15 << QString()
            << Checker::OtherKeyNearExpiry;
        QTest::newRow("threshold 0, later today")
            << otherEncryption << 0 << qint64(3600) << Checker::ExpiresSoon << 0
            << QStringLiteral("<p>The OpenPGP key for</p><p align=center>%D</p><p>expires today.</p>")
            << Checker::OtherKeyNearExpiry;
        QTest::newRow("threshold 0, tomorrow")
            << otherEncryption << 0 << day << Checker::NotNearExpiry << 1 << QString() << Checker::OtherKeyNearExpiry;
        // Even an expiry one hour away gives no warning when the threshold is -1.
        QTest::newRow("threshold -1, later today") << otherEncryption << -1 << qint64(3600) << Checker::NotNearExpiry
                                                   << 0 << QString() << Checker::OtherKeyNearExpiry;
        QTest::newRow("threshold -1, expired 5 days ago")
            << otherEncryption << -1 << -5 * day << Checker::Expired << 5
            << QStringLiteral("<p>The OpenPGP key for</p><p align=center>%D</p><p>expired 5 days ago.</p>")
            << Checker::OtherKeyExpired;
        QTest::newRow("own, threshold -1, expired 2 days ago")
            << ownSigning << -1 << -2 * day << Checker::Expired << 2
            << QStringLiteral("<p>Your OpenPGP signing key</p><p align=center>%D</p><p>expired 2 days ago.</p>")
            << Checker::OwnKeyExpired;
    }

    void thresholds()
    {
        QFETCH(Checker::CheckFlags, flags);
        QFETCH(int, threshold);
        QFETCH(qint64, offset);
        QFETCH(Checker::ExpirationStatus, status);
        QFETCH(int, duration);
        QFETCH(QString, text);
        QFETCH(Checker::ExpiryInformation, info);

        // Own keys are judged by the own threshold, others' by the other one; the unused one
        // is set so that it would give the opposite answer.
        const bool own = flags & Checker::OwnKey;
        // For example, in "other, 15 days ahead, threshold 14" the own threshold is 999. If the
        // checker used the wrong threshold, it would warn and the row would fail.
        Checker checker(settings(own ? threshold : 999, own ? -1 : threshold));
        // Puts the clock offset seconds before the expiry time, so a negative offset means the key
        // has already expired.
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry - offset));
        MessageLog log(checker);

        // Both subkeys expire at the same moment, so the result is the same whichever subkey the
        // flags select.
        const GpgME::Key key = openPgpKey(expiry, expiry);
        const Checker::Result result = checker.checkKey(key, flags);
        QCOMPARE(result.checkFlags, flags);
        QCOMPARE(result.expiration.status, status);
        QCOMPARE(result.expiration.duration.count(), duration);
        // The result names the checked key itself as its certificate.
        QCOMPARE(QByteArray(result.expiration.certificate.primaryFingerprint()), QByteArray(key.primaryFingerprint()));
        // An OpenPGP key checked without CheckChain has no chain entries.
        QVERIFY(result.chainExpiration.empty());
        if (text.isEmpty()) {
            QCOMPARE(log.messages.size(), size_t(0));
            return;
        }
        // A warning produces exactly one message, flagged as new and carrying the checked key.
        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(log.messages[0].text, QString(text).replace(QStringLiteral("%D"), openPgpDescription(key)));
        QCOMPARE(log.messages[0].info, info);
        QVERIFY(log.messages[0].isNew);
        QCOMPARE(QByteArray(log.messages[0].key.primaryFingerprint()), QByteArray(key.primaryFingerprint()));
    }

    // Durations are calendar days in the clock's zone, whatever the hour.
    void dayBoundaries_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("zoneOffset"); // seconds east of UTC
        QTest::addColumn<Checker::ExpirationStatus>("status");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("ending");

        const QString today = QStringLiteral("<p align=center>%1</p><p>expires today.</p>");
        const QString tomorrow = QStringLiteral("<p align=center>%1</p><p>expires tomorrow.</p>");
        const QString lessThanADay = QStringLiteral("<p align=center>%1</p><p>expired less than a day ago.</p>");
        const QString yesterday = QStringLiteral("<p align=center>%1</p><p>expired yesterday.</p>");
        // Durations count calendar dates in the clock's zone. For example, at 23:00 UTC the day
        // before, an expiry at 12:00 UTC is "tomorrow". At UTC+2 the same instant is 01:00 on the
        // expiry date, so it is "today".
        QTest::newRow("11:00, expiry at 12:00 today") << expiry - 3600 << 0 << Checker::ExpiresSoon << 0 << today;
        QTest::newRow("13:00, expired at 12:00 today") << expiry + 3600 << 0 << Checker::Expired << 0 << lessThanADay;
        // The exact second of expiry already counts as expired, with 0 days.
        QTest::newRow("the second of expiry") << expiry << 0 << Checker::Expired << 0 << lessThanADay;
        QTest::newRow("23 hours ahead, tomorrow") << expiry - 23 * 3600 << 0 << Checker::ExpiresSoon << 1 << tomorrow;
        // 25 hours ahead is 11:00 the previous day, which is still one date away even though more
        // than a day remains.
        QTest::newRow("25 hours ahead, still tomorrow")
            << expiry - 25 * 3600 << 0 << Checker::ExpiresSoon << 1 << tomorrow;
        // 23 hours after expiry is 11:00 the next date, so the text reads "yesterday" rather than
        // "less than a day".
        QTest::newRow("23 hours after, yesterday") << expiry + 23 * 3600 << 0 << Checker::Expired << 1 << yesterday;
        QTest::newRow("23:00 UTC the day before") << expiry - 13 * 3600 << 0 << Checker::ExpiresSoon << 1 << tomorrow;
        QTest::newRow("the same instant at UTC+2 is today")
            << expiry - 13 * 3600 << 7200 << Checker::ExpiresSoon << 0 << today;
        // At UTC+13, 10:00 UTC is 23:00 local, while the expiry falls at 01:00 on the next local
        // date.
        QTest::newRow("two hours ahead at UTC+13 is tomorrow")
            << expiry - 7200 << 13 * 3600 << Checker::ExpiresSoon << 1 << tomorrow;
    }

    // The primary key never expires, so only the encryption subkey is judged; the default 14-day
    // threshold for other keys covers every row.
    void dayBoundaries()
    {
        QFETCH(qint64, now);
        QFETCH(int, zoneOffset);
        QFETCH(Checker::ExpirationStatus, status);
        QFETCH(int, duration);
        QFETCH(QString, ending);

        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(now, QTimeZone(zoneOffset)));
        MessageLog log(checker);
        const GpgME::Key key = openPgpKey(0, expiry);
        const Checker::Result result = checker.checkKey(key, Checker::EncryptionKey);
        QCOMPARE(result.expiration.status, status);
        QCOMPARE(result.expiration.duration.count(), duration);
        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(
            log.messages[0].text, QStringLiteral("<p>The OpenPGP key for</p>") + ending.arg(openPgpDescription(key)));
    }

    void subkeyChoice_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<Checker::CheckFlags>("flags");
        QTest::addColumn<Checker::ExpirationStatus>("status");
        QTest::addColumn<int>("duration");

        // Layouts: subkeys separated by blanks, each "<capabilities>:<days ahead or 'never'>[:flag]".
        const Checker::CheckFlags enc(Checker::EncryptionKey);
        const Checker::CheckFlags sign(Checker::SigningKey);
        // Among usable subkeys with the requested capability, the latest expiry decides, whatever
        // order the subkeys come in.
        QTest::newRow("two encryption subkeys: the later one counts")
            << QStringLiteral("sc:never e:10 e:100") << enc << Checker::NotNearExpiry << 100;
        QTest::newRow("the later one first")
            << QStringLiteral("sc:never e:100 e:10") << enc << Checker::NotNearExpiry << 100;
        QTest::newRow("an encryption subkey that never expires: the primary key counts")
            << QStringLiteral("sc:5 e:never") << enc << Checker::ExpiresSoon << 5;
        // Once revoked subkeys are dropped, no usable subkey is left, so the status is
        // NoSuitableSubkey with 0 days.
        QTest::newRow("revoked encryption subkey only")
            << QStringLiteral("sc:never e:3:revoked") << enc << Checker::NoSuitableSubkey << 0;
        QTest::newRow("revoked subkey is skipped")
            << QStringLiteral("sc:never e:3 e:never:revoked") << enc << Checker::ExpiresSoon << 3;
        QTest::newRow("disabled subkey is skipped")
            << QStringLiteral("sc:never e:3 e:100:disabled") << enc << Checker::ExpiresSoon << 3;
        QTest::newRow("invalid subkey is skipped")
            << QStringLiteral("sc:never e:3 e:100:invalid") << enc << Checker::ExpiresSoon << 3;
        // A subkey marked expired is not skipped: its time still counts and gives Expired after 4
        // days.
        QTest::newRow("an expired subkey still counts")
            << QStringLiteral("sc:never e:-4:expired") << enc << Checker::Expired << 4;
        // The certification-only primary and the encryption subkey are ignored for a signing
        // check, which leaves the 20-day signing subkey.
        QTest::newRow("signing looks at signing subkeys only")
            << QStringLiteral("c:2 s:20 e:1") << sign << Checker::NotNearExpiry << 20;
        // Asking for encryption and signing together is met only by the "se" subkey, so 20 days
        // rather than 2 or 3.
        QTest::newRow("both usages must be there")
            << QStringLiteral("sc:2 e:3 se:20") << (Checker::EncryptionKey | Checker::SigningKey)
            << Checker::NotNearExpiry << 20;
        QTest::newRow("certification") << QStringLiteral("c:6 s:20") << Checker::CheckFlags(Checker::CertificationKey)
                                       << Checker::ExpiresSoon << 6;
        QTest::newRow("no subkey can encrypt") << QStringLiteral("sc:2") << enc << Checker::NoSuitableSubkey << 0;
        // An empty layout produces a key with no subkeys at all.
        QTest::newRow("no subkeys at all") << QString() << enc << Checker::NoSuitableSubkey << 0;
    }

    void subkeyChoice()
    {
        QFETCH(QString, layout);
        QFETCH(Checker::CheckFlags, flags);
        QFETCH(Checker::ExpirationStatus, status);
        QFETCH(int, duration);

        auto b = arena.key();
        b.fingerprint(nextFingerprint().constData()).protocol(GpgME::OpenPGP);
        b.userID("Sam <sam@example.org>");
        bool first = true;
        for (const QString &entry : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            auto s = b.subkey();
            // Only the subkeys after the first get a fingerprint of their own, as in openPgpKey.
            if (!first) {
                s.fingerprint(nextFingerprint().constData());
            }
            first = false;
            s.capabilities(parts[0].toLatin1().constData());
            // The clock stands at the expiry time, so for example "e:10" expires 10 days ahead and
            // "e:-4" expired 4 days ago; "never" becomes 0.
            s.expires(parts[1] == QLatin1String("never") ? 0 : expiry + parts[1].toLongLong() * day);
            const QString flag = parts.value(2);
            // Each row sets at most one of these four marks, taken from the optional third field.
            s.revoked(flag == QLatin1String("revoked")).disabled(flag == QLatin1String("disabled"));
            s.invalid(flag == QLatin1String("invalid")).expired(flag == QLatin1String("expired"));
        }
        const GpgME::Key key = b.key();

        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry));
        MessageLog log(checker);
        const Checker::Result result = checker.checkKey(key, flags);
        QCOMPARE(result.expiration.status, status);
        QCOMPARE(result.expiration.duration.count(), duration);
        // Only ExpiresSoon and Expired produce a message; NotNearExpiry and NoSuitableSubkey stay
        // silent.
        const bool warns = status == Checker::ExpiresSoon || status == Checker::Expired;
        QCOMPARE(log.messages.size(), size_t(warns ? 1 : 0));
    }

    // The engine's 32-bit times after 2038 reach gpgme++ as negative numbers.
    void timesAfter2038()
    {
        const qint64 stored = -268435456; // 0xF0000000 as a signed 32-bit number
        const qint64 meant = 4026531840; // 2097-08-06
        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(meant - 5 * day));
        // The clock is 5 days before the intended time; reading the stored value as unsigned,
        // -268435456 + 2^32 = 4026531840 gives the expected 5 days.
        QCOMPARE(checker.checkKey(openPgpKey(0, stored), Checker::EncryptionKey).expiration.duration.count(), 5);

        // Compared as unsigned numbers, the negative time is the later one.
        auto b = arena.key();
        b.fingerprint(nextFingerprint().constData()).protocol(GpgME::OpenPGP);
        b.subkey().capabilities("sc").expires(0);
        b.subkey().fingerprint(nextFingerprint().constData()).capabilities("e").expires(stored);
        // The second encryption subkey expired 5 days before the clock's time. The result is 5
        // days ahead, which shows that the stored negative value was taken as the later expiry.
        b.subkey().fingerprint(nextFingerprint().constData()).capabilities("e").expires(meant - 10 * day);
        const Checker::Result result = checker.checkKey(b.key(), Checker::EncryptionKey);
        QCOMPARE(result.expiration.status, Checker::ExpiresSoon);
        QCOMPARE(result.expiration.duration.count(), 5);
    }

    // The S/MIME wording differs by audience: own signing, own encryption and other certificates.
    // Rows also cover each day phrase from "less than a day ago" up to "in 9 days".
    void smimeTexts_data()
    {
        QTest::addColumn<Checker::CheckFlags>("flags");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("text"); // %D: the description

        QTest::newRow("signing, expired less than a day ago")
            << Checker::CheckFlags(Checker::OwnSigningKey) << qint64(-3600)
            << QStringLiteral("<p>Your S/MIME signing certificate</p><p align=center>%D</p>"
                              "<p>expired less than a day ago.</p>");
        QTest::newRow("signing, expires today")
            << Checker::CheckFlags(Checker::OwnSigningKey) << qint64(3600)
            << QStringLiteral("<p>Your S/MIME signing certificate</p><p align=center>%D</p><p>expires today.</p>");
        QTest::newRow("own encryption, expired yesterday")
            << Checker::CheckFlags(Checker::OwnEncryptionKey) << -day
            << QStringLiteral(
                   "<p>Your S/MIME encryption certificate</p><p align=center>%D</p><p>expired yesterday.</p>");
        QTest::newRow("own encryption, expires tomorrow")
            << Checker::CheckFlags(Checker::OwnEncryptionKey) << day
            << QStringLiteral(
                   "<p>Your S/MIME encryption certificate</p><p align=center>%D</p><p>expires tomorrow.</p>");
        QTest::newRow("other, expired 40 days ago")
            << Checker::CheckFlags(Checker::EncryptionKey) << -40 * day
            << QStringLiteral("<p>The S/MIME certificate for</p><p align=center>%D</p><p>expired 40 days ago.</p>");
        QTest::newRow("other, expires today")
            << Checker::CheckFlags(Checker::EncryptionKey) << qint64(60)
            << QStringLiteral("<p>The S/MIME certificate for</p><p align=center>%D</p><p>expires today.</p>");
        QTest::newRow("other, expires in 9 days")
            << Checker::CheckFlags(Checker::EncryptionKey) << 9 * day
            << QStringLiteral("<p>The S/MIME certificate for</p><p align=center>%D</p><p>expires in 9 days.</p>");
    }

    void smimeTexts()
    {
        QFETCH(Checker::CheckFlags, flags);
        QFETCH(qint64, offset);
        QFETCH(QString, text);

        const QByteArray fpr = nextFingerprint();
        // The certificate's issuer is a new fingerprint that is not in the cache, and no
        // CheckChain is asked, so only the certificate itself is judged; its serial "0A" appears
        // in the description.
        const GpgME::Key cert = certificate("CN=Una User,O=Example,C=DE", expiry, fpr, nextFingerprint(), "0A").key();
        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry - offset));
        MessageLog log(checker);
        checker.checkKey(cert, flags);
        QCOMPARE(log.messages.size(), size_t(1));
        // replace works on the fetched copy of the text, so each row starts from its own template.
        QCOMPARE(log.messages[0].text,
            text.replace(QStringLiteral("%D"),
                smimeDescription(QStringLiteral("CN=Una User,O=Example,C=DE"), QStringLiteral("0A"))));
    }

    // Values from key material go into the rich text escaped and are never read as placeholders.
    void keyMaterialIsEscaped()
    {
        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry - 3 * day));
        MessageLog log(checker);

        // The user ID contains a "%2" placeholder and HTML markup; both must appear only as
        // literal text.
        const GpgME::Key key = openPgpKey(0, expiry, "Mallory %2 <mallory@example.org><img src=file:x>");
        checker.checkKey(key, Checker::EncryptionKey);
        const GpgME::Key cert
            = certificate("CN=Bob & Carol,O=Example", expiry, nextFingerprint(), nextFingerprint(), "<i>7").key();
        checker.checkKey(cert, Checker::EncryptionKey);

        QCOMPARE(log.messages.size(), size_t(2));
        // The markup is escaped, and the "%2" remains as written instead of being filled by a
        // later arg().
        QVERIFY2(log.messages[0].text.contains(
                     QStringLiteral("<b>Mallory %2 &lt;mallory@example.org&gt;&lt;img src=file:x&gt;</b>")),
            qPrintable(log.messages[0].text));
        QVERIFY2(log.messages[1].text.contains(
                     QStringLiteral("<b>CN=Bob &amp; Carol,O=Example</b> (serial number &lt;i&gt;7)")),
            qPrintable(log.messages[1].text));
        // Rendering the message gives back the original characters as plain text, which shows they
        // were escaped exactly once.
        QTextDocument document;
        document.setHtml(log.messages[0].text);
        QVERIFY2(document.toPlainText().contains(QStringLiteral("Mallory %2 <mallory@example.org><img src=file:x>")),
            qPrintable(document.toPlainText()));
        document.setHtml(log.messages[1].text);
        QVERIFY2(document.toPlainText().contains(QStringLiteral("CN=Bob & Carol,O=Example (serial number <i>7)")),
            qPrintable(document.toPlainText()));
    }

    void repeatedWarnings()
    {
        // The test keeps a handle on the clock so it can move time after handing it to the
        // checker.
        auto clock = std::make_shared<FakeClock>(expiry - 2 * day);
        Checker checker(settings());
        checker.setTimeProviderForTest(clock);
        MessageLog log(checker);
        const GpgME::Key key = openPgpKey(0, expiry);

        // The first check warns as a new message; the second check of the same key repeats the
        // warning with isNew false.
        checker.checkKey(key, Checker::EncryptionKey);
        checker.checkKey(key, Checker::EncryptionKey);
        // Once warned about, a key stays known, even when it has expired meanwhile.
        clock->now = expiry + 2 * day;
        QCOMPARE(checker.checkKey(key, Checker::OwnEncryptionKey).expiration.status, Checker::Expired);
        QCOMPARE(log.messages.size(), size_t(3));
        QCOMPARE(log.messages[0].isNew, true);
        QCOMPARE(log.messages[1].isNew, false);
        QCOMPARE(log.messages[2].isNew, false);
        QCOMPARE(log.messages[2].info, Checker::OwnKeyExpired);

        // A key that gave no message is not remembered.
        const GpgME::Key later = openPgpKey(0, expiry + 100 * day);
        checker.checkKey(later, Checker::EncryptionKey);
        clock->now = expiry + 99 * day;
        checker.checkKey(later, Checker::EncryptionKey);
        QCOMPARE(log.messages.size(), size_t(4));
        QCOMPARE(log.messages[3].isNew, true);

        // A second checker shares the clock but not the memory of past warnings, so the same key
        // is new to it.
        Checker second(settings());
        second.setTimeProviderForTest(clock);
        MessageLog secondLog(second);
        second.checkKey(key, Checker::EncryptionKey);
        QCOMPARE(secondLog.messages.size(), size_t(1));
        QCOMPARE(secondLog.messages[0].isNew, true);
    }

    // Both calls are rejected: a null key gives InvalidKey, and flags with no key usage give
    // InvalidCheckFlags. Each is logged with the flags echoed back, and neither produces an expiry
    // message.
    void invalidCalls()
    {
        Checker checker(settings());
        MessageLog log(checker);
        Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});

        const Checker::CheckFlags flags = Checker::OwnKey | Checker::CheckChain;
        Checker::Result result = checker.checkKey(GpgME::Key(), Checker::OwnSigningKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::InvalidKey);
        QCOMPARE(result.checkFlags, Checker::OwnSigningKey | Checker::CheckChain);
        QVERIFY(result.expiration.certificate.isNull());
        QVERIFY(result.chainExpiration.empty());
        QVERIFY(capture.contains(QStringLiteral("checkKey called with null key")));

        result = checker.checkKey(openPgpKey(expiry, expiry), flags);
        QCOMPARE(result.expiration.status, Checker::InvalidCheckFlags);
        QCOMPARE(result.checkFlags, flags);
        QVERIFY(result.chainExpiration.empty());
        QVERIFY2(capture.contains(QStringLiteral(
                     "checkKey called with invalid flags: QFlags<Vemo::ExpiryChecker::CheckFlag>(OwnKey|CheckChain)")),
            qPrintable(capture.messages(QStringLiteral("org.travo.nimbe.libvemo")).join(u'\n')));
        QCOMPARE(log.messages.size(), size_t(0));
    }

    // Changing the settings object after construction does not affect the checker's own settings.
    void settingsAreCopied()
    {
        ExpiryCheckerSettings s = settings(7, 8, 9, 10);
        Checker checker(s);
        s.setOwnKeyThreshold(std::chrono::days(99));
        QCOMPARE(checker.settings().ownKeyThreshold().count(), 7);
        QCOMPARE(checker.settings().chainCertThreshold().count(), 10);
    }

    // Each check also writes a debug line with the key and its day count; a clock 4 days before
    // expiry gives "expires in 4 days".
    void debugLine()
    {
        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry - 4 * day));
        Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
        const GpgME::Key key = openPgpKey(0, expiry);
        checker.checkKey(key, Checker::EncryptionKey);
        const QString fpr = QString::fromLatin1(key.primaryFingerprint());
        QVERIFY2(capture.contains(QRegularExpression(QStringLiteral("^Key GpgME::Key\\(\".*\", fpr: ") + fpr
                     + QStringLiteral("\\) expires in 4 days$"))),
            qPrintable(capture.messages(QStringLiteral("org.travo.nimbe.libvemo")).join(u'\n')));
    }

    // The walk up an issuer chain; the cache holds the chain and answers without waiting.
    void chain()
    {
        const QByteArray rootFpr = nextFingerprint();
        const QByteArray interFpr = nextFingerprint();
        const QByteArray leafFpr = nextFingerprint();
        const qint64 now = expiry;
        // The root is self-issued and expires in 400 days, the intermediate in 3 and the leaf in
        // 365.
        const GpgME::Key root = certificate("CN=Root,O=Example", now + 400 * day, rootFpr, rootFpr).key();
        const GpgME::Key inter = certificate("CN=Intermediate,O=Example", now + 3 * day, interFpr, rootFpr).key();
        const GpgME::Key leaf = certificate("CN=Leaf,O=Example", now + 365 * day, leafFpr, interFpr, "03").key();
        QVERIFY(root.isRoot());
        cache->setKeys({root, inter, leaf});

        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(now));
        MessageLog log(checker);
        // Under default thresholds only the intermediate, 3 days ahead, is within the 14-day chain
        // threshold; the chain result lists just that one certificate.
        Checker::Result result = checker.checkKey(leaf, Checker::EncryptionKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::NotNearExpiry);
        QCOMPARE(result.expiration.duration.count(), 365);
        QCOMPARE(result.chainExpiration.size(), size_t(1));
        QCOMPARE(QByteArray(result.chainExpiration[0].certificate.primaryFingerprint()), interFpr);
        QCOMPARE(result.chainExpiration[0].status, Checker::ExpiresSoon);
        QCOMPARE(result.chainExpiration[0].duration.count(), 3);
        // The single message concerns the intermediate and carries OtherKeyNearExpiry because the
        // flags do not include Own. Its text names the intermediate's DN and describes the leaf.
        QCOMPARE(log.messages.size(), size_t(1));
        QCOMPARE(QByteArray(log.messages[0].key.primaryFingerprint()), interFpr);
        QCOMPARE(log.messages[0].info, Checker::OtherKeyNearExpiry);
        QCOMPARE(log.messages[0].text,
            QStringLiteral("<p>The intermediate CA certificate</p><p align=center><b>CN=Intermediate,O=Example</b></p>"
                           "<p>for S/MIME certificate</p><p align=center>")
                + smimeDescription(QStringLiteral("CN=Leaf,O=Example"), QStringLiteral("03"))
                + QStringLiteral("</p><p>expires in 3 days.</p>"));

        // Without CheckChain the issuers are not looked at.
        log.messages.clear();
        result = checker.checkKey(leaf, Checker::EncryptionKey);
        QVERIFY(result.chainExpiration.empty());
        QVERIFY(log.messages.empty());

        // Root threshold for the root, own audience, messages in chain order (key first).
        Checker wide(settings(500, 14, 500, 14));
        wide.setTimeProviderForTest(std::make_shared<FakeClock>(now));
        MessageLog wideLog(wide);
        result = wide.checkKey(leaf, Checker::OwnSigningKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::ExpiresSoon);
        QCOMPARE(result.chainExpiration.size(), size_t(2));
        QCOMPARE(QByteArray(result.chainExpiration[1].certificate.primaryFingerprint()), rootFpr);
        QCOMPARE(wideLog.messages.size(), size_t(3));
        QCOMPARE(QByteArray(wideLog.messages[0].key.primaryFingerprint()), leafFpr);
        QCOMPARE(QByteArray(wideLog.messages[1].key.primaryFingerprint()), interFpr);
        QCOMPARE(QByteArray(wideLog.messages[2].key.primaryFingerprint()), rootFpr);
        QCOMPARE(wideLog.messages[2].info, Checker::OwnKeyNearExpiry);
        QCOMPARE(wideLog.messages[2].text,
            QStringLiteral("<p>The root certificate</p><p align=center><b>CN=Root,O=Example</b></p>"
                           "<p>for your S/MIME signing certificate</p><p align=center>")
                + smimeDescription(QStringLiteral("CN=Leaf,O=Example"), QStringLiteral("03"))
                + QStringLiteral("</p><p>expires in 400 days.</p>"));

        // An expired intermediate, "less than a day" and "today" texts of the chain.
        Checker late(settings());
        // 60 seconds after the intermediate expired. The leaf (362 days) and root (397 days) are
        // outside the default thresholds, so only the intermediate is reported.
        late.setTimeProviderForTest(std::make_shared<FakeClock>(now + 3 * day + 60));
        MessageLog lateLog(late);
        late.checkKey(leaf, Checker::OwnEncryptionKey | Checker::CheckChain);
        QCOMPARE(lateLog.messages.size(), size_t(1));
        QCOMPARE(lateLog.messages[0].info, Checker::OwnKeyExpired);
        QCOMPARE(lateLog.messages[0].text,
            QStringLiteral("<p>The intermediate CA certificate</p><p align=center><b>CN=Intermediate,O=Example</b></p>"
                           "<p>for your S/MIME encryption certificate</p><p align=center>")
                + smimeDescription(QStringLiteral("CN=Leaf,O=Example"), QStringLiteral("03"))
                + QStringLiteral("</p><p>expired less than a day ago.</p>"));
        // 60 seconds before the intermediate's expiry; the new message is appended to the same
        // log.
        late.setTimeProviderForTest(std::make_shared<FakeClock>(now + 3 * day - 60));
        late.checkKey(leaf, Checker::EncryptionKey | Checker::CheckChain);
        QCOMPARE(lateLog.messages.size(), size_t(2));
        QVERIFY(lateLog.messages[1].text.endsWith(QStringLiteral("</p><p>expires today.</p>")));
        QVERIFY2(lateLog.messages[1].text.contains(QStringLiteral("<b>CN=Intermediate,O=Example</b>")),
            qPrintable(lateLog.messages[1].text));
        QVERIFY(lateLog.messages[1].text.contains(QStringLiteral("(serial number 03)")));
        // Empties the cache so later chain walks cannot find these certificates.
        cache->setKeys({});
    }

    void chainEnds_data()
    {
        QTest::addColumn<int>("length"); // certificates in the chain, the last one a root
        QTest::addColumn<bool>("loop"); // the last one is issued by the first instead
        QTest::addColumn<bool>("missingIssuer"); // the last one's issuer is not in the cache
        QTest::addColumn<int>("examined");

        // Every certificate expires one day ahead, within the 14-day thresholds, so each examined
        // certificate produces exactly one message.
        QTest::newRow("three, up to the root") << 3 << false << false << 3;
        // A walk that returns to an already-seen certificate stops there: two certificates issuing
        // each other give two examined.
        QTest::newRow("two issuing each other") << 2 << true << false << 2;
        QTest::newRow("a loop of five") << 5 << true << false << 5;
        // The walk stops at the last certificate whose issuer the cache cannot supply.
        QTest::newRow("issuer not in the cache") << 3 << false << true << 3;
        QTest::newRow("100 certificates") << 100 << false << false << 100;
        // At most 100 certificates are examined, the checked key included, so with 101 the root at
        // the end is never reached.
        QTest::newRow("101 certificates: the root is not examined") << 101 << false << false << 100;
    }

    void chainEnds()
    {
        QFETCH(int, length);
        QFETCH(bool, loop);
        QFETCH(bool, missingIssuer);
        QFETCH(int, examined);

        std::vector<QByteArray> fprs;
        for (int i = 0; i < length; ++i) {
            fprs.push_back(nextFingerprint());
        }
        std::vector<GpgME::Key> keys;
        for (int i = 0; i < length; ++i) {
            // Certificate i is issued by certificate i+1, and the last one by itself, unless the
            // row asks for a loop back to the first or a missing issuer.
            QByteArray issuer = i + 1 < length ? fprs[i + 1] : fprs[i];
            if (i + 1 == length && loop) {
                issuer = fprs[0];
            } else if (i + 1 == length && missingIssuer) {
                issuer = nextFingerprint();
            }
            const QByteArray dn = "CN=Cert " + QByteArray::number(i);
            keys.push_back(certificate(dn.constData(), expiry + day, fprs[i], issuer).key());
        }
        cache->setKeys(keys);

        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry));
        MessageLog log(checker);
        const Checker::Result result = checker.checkKey(keys[0], Checker::EncryptionKey | Checker::CheckChain);
        // The chain result leaves out the checked key itself, so it holds one entry fewer than the
        // number examined, while the messages include the key.
        QCOMPARE(result.chainExpiration.size(), size_t(examined - 1));
        QCOMPARE(log.messages.size(), size_t(examined));
        for (int i = 0; i < examined; ++i) {
            QCOMPARE(QByteArray(log.messages[i].key.primaryFingerprint()), fprs[i]);
        }
        keys.clear();
        cache->setKeys({});
    }

    // An issuer without a subkey to judge ends the walk as the last chain entry.
    void chainWithoutSubkey()
    {
        const QByteArray rootFpr = nextFingerprint();
        const QByteArray interFpr = nextFingerprint();
        const GpgME::Key root = certificate("CN=Root", expiry + day, rootFpr, rootFpr).key();
        // This intermediate gets no subkey at all, so there is nothing with an expiry to judge.
        auto b = arena.key();
        b.fingerprint(interFpr.constData()).protocol(GpgME::CMS).chainID(rootFpr.constData());
        b.userID("CN=Intermediate");
        const GpgME::Key inter = b.key();
        const GpgME::Key leaf = certificate("CN=Leaf", expiry + 300 * day, nextFingerprint(), interFpr).key();
        cache->setKeys({root, inter, leaf});

        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry));
        MessageLog log(checker);
        const Checker::Result result = checker.checkKey(leaf, Checker::EncryptionKey | Checker::CheckChain);
        // The root, one day ahead, is never reached, and the leaf at 300 days is not near expiry,
        // so no message is sent.
        QCOMPARE(result.chainExpiration.size(), size_t(1));
        QCOMPARE(result.chainExpiration[0].status, Checker::NoSuitableSubkey);
        QVERIFY(log.messages.empty());
        cache->setKeys({});
    }

    // OpenPGP keys have no issuers: CheckChain looks no further than the key.
    void openPgpKeysDoNotWalk()
    {
        const GpgME::Key key = openPgpKey(0, expiry);
        Checker checker(settings());
        checker.setTimeProviderForTest(std::make_shared<FakeClock>(expiry - day));
        MessageLog log(checker);
        // Even with CheckChain the chain result is empty, while the key itself still warns.
        const Checker::Result result = checker.checkKey(key, Checker::EncryptionKey | Checker::CheckChain);
        QCOMPARE(result.expiration.status, Checker::ExpiresSoon);
        QVERIFY(result.chainExpiration.empty());
        QCOMPARE(log.messages.size(), size_t(1));
    }
};

QTEST_MAIN(ExpiryCheckerTest)
#include "tst_expirychecker.moc"
