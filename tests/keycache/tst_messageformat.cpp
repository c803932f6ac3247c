/*
 * Table-driven Qt tests for turning crypto message format values and encryption and signing
 * preferences into config strings and display labels, and back again. Each _data slot fills rows
 * that the slot of the same name reads with QFETCH and checks against the library calls. The
 * format values show the bit layout: 1 and 2 are the OpenPGP formats with family 3, 4 and 8 are
 * the S/MIME ones with family 12, and 15 is auto. Rows also feed values with no name, which must
 * map to a null string, and strings that parsing must fall back on.
 */
#include <Vemo/keycache/cryptomessageformat.h>
#include <Vemo/keycache/preferences.h>

#include <QTest>

using namespace Vemo;

Q_DECLARE_METATYPE(Vemo::EncryptionPreference)
Q_DECLARE_METATYPE(Vemo::SigningPreference)

class MessageFormatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows pair a format value with its config string and display label. Only single formats and
    // the family unions 3, 12 and 15 have names.
    void formatToString_data()
    {
        QTest::addColumn<unsigned int>("format");
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<QString>("label");
        QTest::newRow("inline") << 1u << QByteArray("inline openpgp") << QStringLiteral("Inline OpenPGP (deprecated)");
        QTest::newRow("openpgp/mime") << 2u << QByteArray("openpgp/mime") << QStringLiteral("OpenPGP/MIME");
        QTest::newRow("any openpgp") << 3u << QByteArray("any openpgp") << QStringLiteral("Any OpenPGP");
        QTest::newRow("s/mime") << 4u << QByteArray("s/mime") << QStringLiteral("S/MIME");
        QTest::newRow("s/mime opaque") << 8u << QByteArray("s/mime opaque") << QStringLiteral("S/MIME Opaque");
        QTest::newRow("any s/mime") << 12u << QByteArray("any s/mime") << QStringLiteral("Any S/MIME");
        QTest::newRow("auto") << 15u << QByteArray("auto") << QStringLiteral("Any");
        // 5 is 1|4, which mixes an OpenPGP bit and an S/MIME bit, so it has no name. Neither do 0
        // or 16, which lies past the four format bits. A null QByteArray and a null QString stand
        // for no result.
        QTest::newRow("two families") << 5u << QByteArray() << QString();
        QTest::newRow("zero") << 0u << QByteArray() << QString();
        QTest::newRow("outside the bits") << 16u << QByteArray() << QString();
    }

    void formatToString()
    {
        QFETCH(unsigned int, format);
        QFETCH(QByteArray, string);
        QFETCH(QString, label);
        // Casting the raw number lets rows pass values that have no enumerator, such as 5 or 16.
        const auto f = static_cast<CryptoMessageFormat>(format);
        const char *s = cryptoMessageFormatToString(f);
        // QByteArray treats a null array and an empty array as equal, so only this line can tell a
        // null pointer apart from an empty string.
        QCOMPARE(s == nullptr, string.isNull());
        QCOMPARE(QByteArray(s), string);
        QCOMPARE(cryptoMessageFormatToLabel(f), label);
    }

    // Each single format also yields its family string. 15 yields every named string except auto,
    // in the order the rows list.
    void formatsToStringList_data()
    {
        QTest::addColumn<unsigned int>("formats");
        QTest::addColumn<QStringList>("strings");
        QTest::newRow("inline brings its family")
            << 1u << QStringList {QStringLiteral("inline openpgp"), QStringLiteral("any openpgp")};
        QTest::newRow("openpgp/mime") << 2u
                                      << QStringList {QStringLiteral("openpgp/mime"), QStringLiteral("any openpgp")};
        QTest::newRow("any s/mime") << 12u
                                    << QStringList {QStringLiteral("s/mime"), QStringLiteral("s/mime opaque"),
                                           QStringLiteral("any s/mime")};
        QTest::newRow("all, without auto")
            << 15u
            << QStringList {QStringLiteral("inline openpgp"), QStringLiteral("openpgp/mime"), QStringLiteral("s/mime"),
                   QStringLiteral("s/mime opaque"), QStringLiteral("any s/mime"), QStringLiteral("any openpgp")};
        QTest::newRow("none") << 0u << QStringList();
    }

    void formatsToStringList()
    {
        QFETCH(unsigned int, formats);
        QFETCH(QStringList, strings);
        QCOMPARE(cryptoMessageFormatsToStringList(formats), strings);
    }

    // Parsing ignores case, as S/MIME and Any OpenPGP show, but it does not ignore spaces. An
    // empty or unknown string gives 15, the auto value.
    void stringToFormat_data()
    {
        QTest::addColumn<QString>("string");
        QTest::addColumn<unsigned int>("format");
        QTest::newRow("upper case") << QStringLiteral("S/MIME") << 4u;
        QTest::newRow("any openpgp") << QStringLiteral("Any OpenPGP") << 3u;
        QTest::newRow("s/mime opaque") << QStringLiteral("s/mime opaque") << 8u;
        QTest::newRow("auto") << QStringLiteral("auto") << 15u;
        QTest::newRow("empty") << QString() << 15u;
        QTest::newRow("leading blank") << QStringLiteral(" s/mime") << 15u;
    }

    void stringToFormat()
    {
        QFETCH(QString, string);
        QFETCH(unsigned int, format);
        QCOMPARE(static_cast<unsigned int>(stringToCryptoMessageFormat(string)), format);
    }

    void stringListToFormats()
    {
        // An empty list gives 0, and two named formats combine by OR (4|2 = 6). A single unknown
        // entry turns the whole result into 15.
        QCOMPARE(stringListToCryptoMessageFormats({}), 0u);
        // The family string comes along, so one format does not survive the round trip.
        QCOMPARE(stringListToCryptoMessageFormats(cryptoMessageFormatsToStringList(1)), 3u);
        QCOMPARE(stringListToCryptoMessageFormats({QStringLiteral("s/mime"), QStringLiteral("openpgp/mime")}), 6u);
        QCOMPARE(stringListToCryptoMessageFormats({QStringLiteral("s/mime"), QStringLiteral("nonsense")}), 15u);
    }

    void preferences_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("string");
        QTest::addColumn<QString>("encryptionLabel");
        QTest::addColumn<QString>("signingLabel");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("unset") << 0 << QByteArray() << none << none;
        QTest::newRow("never") << 1 << QByteArray("never") << QStringLiteral("Never Encrypt")
                               << QStringLiteral("Never Sign");
        QTest::newRow("always") << 2 << QByteArray("always") << QStringLiteral("Always Encrypt")
                                << QStringLiteral("Always Sign");
        QTest::newRow("always if possible")
            << 3 << QByteArray("alwaysIfPossible") << QStringLiteral("Always Encrypt If Possible")
            << QStringLiteral("Always Sign If Possible");
        QTest::newRow("ask always") << 4 << QByteArray("askAlways") << QStringLiteral("Ask") << QStringLiteral("Ask");
        QTest::newRow("ask when possible")
            << 5 << QByteArray("askWhenPossible") << QStringLiteral("Ask Whenever Possible")
            << QStringLiteral("Ask Whenever Possible");
        // Values a stored setting may carry: before, just after and past the bits of the named ones.
        QTest::newRow("negative") << -1 << QByteArray() << none << none;
        QTest::newRow("outside the range") << 6 << QByteArray() << none << none;
        QTest::newRow("past the named bits") << 8 << QByteArray() << none << none;
    }

    void preferences()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, string);
        QFETCH(QString, encryptionLabel);
        QFETCH(QString, signingLabel);
        const auto e = static_cast<EncryptionPreference>(value);
        const auto s = static_cast<SigningPreference>(value);
        QCOMPARE(encryptionPreferenceToString(e) == nullptr, string.isNull());
        QCOMPARE(QByteArray(encryptionPreferenceToString(e)), string);
        QCOMPARE(QByteArray(signingPreferenceToString(s)), string);
        QCOMPARE(encryptionPreferenceToLabel(e), encryptionLabel);
        QCOMPARE(signingPreferenceToLabel(s), signingLabel);
        // Only named values round-trip from their string back to the same number.
        if (!string.isNull()) {
            QCOMPARE(int(stringToEncryptionPreference(QString::fromLatin1(string))), value);
            QCOMPARE(int(stringToSigningPreference(QString::fromLatin1(string))), value);
        }
    }

    // Unlike format parsing, preference parsing is exact: a different case, a leading blank or a
    // null string gives the Unset value.
    void stringToPreferenceIsExact()
    {
        QCOMPARE(stringToEncryptionPreference(QStringLiteral("Never")), EncryptionPreferenceUnset);
        QCOMPARE(stringToEncryptionPreference(QStringLiteral(" never")), EncryptionPreferenceUnset);
        QCOMPARE(stringToSigningPreference(QStringLiteral("askwhenpossible")), SigningPreferenceUnset);
        QCOMPARE(stringToSigningPreference(QString()), SigningPreferenceUnset);
        QCOMPARE(stringToSigningPreference(QStringLiteral("askWhenPossible")), SignAskWhenPossible);
    }
};

QTEST_GUILESS_MAIN(MessageFormatTest)
#include "tst_messageformat.moc"
