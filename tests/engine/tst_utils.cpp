/*
 * Tests the engine's string helpers: hexencode and hexdecode in their std::string, const char *
 * and QByteArray forms, Vemo::Exception, split with a part limit, list conversions, and svToInt
 * with its debug logging. Data-driven slots push each row through all three overloads and hold
 * them to the same output. The only cases where the overloads differ are null input and embedded
 * NUL bytes. The svToInt tests use LogCapture to show that the library category logs debug lines
 * only while a capture switches it on. They also show that lines seen by a nested capture reach
 * the enclosing one, and that the earlier logging state returns when the inner capture is
 * destroyed.
 */
#include <Vemo/engine/exception.h>
#include <Vemo/engine/utils.h>

#include "support/logcapture.h"

#include <QTest>

#include <gpg-error.h>

using Vemo::Test::LogCapture;

namespace {
// Category of the library's own log lines. Captures enable and filter by it.
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");

QByteArray bytes(const std::string &s)
{
    // Uses the data pointer and size, so embedded NUL bytes survive where a const char *
    // constructor would stop.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

QStringList toList(const std::vector<std::string_view> &parts)
{
    QStringList result;
    for (const auto &p : parts) {
        // Uses each view's length, because a view into a larger string is not NUL-terminated.
        result.append(QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size())));
    }
    return result;
}
} // namespace

class UtilsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hexencode_data();
    void hexencode();
    void hexdecode_data();
    void hexdecode();
    void hexdecodeFailure_data();
    void hexdecodeFailure();
    void hexNullAndEmbeddedNul();
    void exceptionMessage();
    void split_data();
    void split();
    void stringConversions();
    void svToInt_data();
    void svToInt();
    void svToIntIsSilentByDefault();
    void logCaptureRestoresState();
};

void UtilsTest::hexencode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // A blank becomes +, and +, = and % are escaped. Trace: "a b+c=%" gives a, +, b, %2B, c, %3D,
    // %25.
    QTest::newRow("blank, plus, equals, percent") << QByteArray("a b+c=%") << QByteArray("a+b%2Bc%3D%25");
    QTest::newRow("all escaped bytes") << QByteArray("\"#$%'+=") << QByteArray("%22%23%24%25%27%2B%3D");
    // Tab, control bytes and 0x7F to 0xA0 are not escaped but replaced by +, which decodes to a
    // blank, so those bytes do not survive a round trip.
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("a+b");
    QTest::newRow("control bytes") << QByteArray("\x01\x1f\n") << QByteArray("+++");
    QTest::newRow("0x7F..0xA0") << QByteArray("\x7f\x80\xa0") << QByteArray("+++");
    // Bytes from 0xA1 upward are copied unchanged.
    QTest::newRow("0xA1, 0xE9, 0xFF copied") << QByteArray("\xa1\xe9\xff") << QByteArray("\xa1\xe9\xff");
    QTest::newRow("printable copied") << QByteArray("!&()*,-./09:;<>?@AZ[\\]^_`az{|}~")
                                      << QByteArray("!&()*,-./09:;<>?@AZ[\\]^_`az{|}~");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
}

void UtilsTest::hexencode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(Vemo::hexencode(input.toStdString())), expected);
    QCOMPARE(bytes(Vemo::hexencode(input.constData())), expected);
    const QByteArray viaArray = Vemo::hexencode(input);
    QCOMPARE(viaArray, expected);
    // An empty but non-null input gives a non-null result. Only null input stays null, as
    // hexNullAndEmbeddedNul checks.
    QVERIFY(!viaArray.isNull());
}

void UtilsTest::hexdecode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // Decoding accepts hex digits in either case, and it also decodes escapes of bytes that never
    // needed one, such as %41.
    QTest::newRow("lower-case digits") << QByteArray("a+b%2bc%3D%25") << QByteArray("a b+c=%");
    QTest::newRow("unneeded escape") << QByteArray("%41") << QByteArray("A");
    QTest::newRow("high byte") << QByteArray("%e9%FF") << QByteArray("\xe9\xff");
    QTest::newRow("plus signs") << QByteArray("+++") << QByteArray("   ");
    QTest::newRow("plain text") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    // Encoding followed by decoding returns every escaped byte, and the blank comes back from +.
    QTest::newRow("round trip of escaped bytes")
        << QByteArray(Vemo::hexencode("\"#$%'+= x\xe9").c_str()) << QByteArray("\"#$%'+= x\xe9");
}

void UtilsTest::hexdecode()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes(Vemo::hexdecode(input.toStdString())), expected);
    QCOMPARE(bytes(Vemo::hexdecode(input.constData())), expected);
    const QByteArray viaArray = Vemo::hexdecode(input);
    QCOMPARE(viaArray, expected);
    QVERIFY(!viaArray.isNull());
}

void UtilsTest::hexdecodeFailure_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    // Digits are checked in order. Running out of input after the percent sign, or after one valid
    // digit, gives this message.
    const QString premature = QStringLiteral("Premature end of hex-encoded char in input stream");
    QTest::newRow("lone percent") << QByteArray("%") << premature;
    QTest::newRow("percent at end") << QByteArray("ab%") << premature;
    QTest::newRow("one digit") << QByteArray("%4") << premature;
    QTest::newRow("one digit after text") << QByteArray("x%a") << premature;
    QTest::newRow("invalid second digit")
        << QByteArray("%4G") << QStringLiteral("Invalid hex char 'G' in input stream.");
    // An invalid digit is reported even when the input ends right after it, so checking the
    // character takes precedence over the missing second digit.
    QTest::newRow("invalid digit at end")
        << QByteArray("%G") << QStringLiteral("Invalid hex char 'G' in input stream.");
    QTest::newRow("invalid first digit") << QByteArray("%z4")
                                         << QStringLiteral("Invalid hex char 'z' in input stream.");
    QTest::newRow("blank is no digit") << QByteArray("% 4") << QStringLiteral("Invalid hex char ' ' in input stream.");
    // Earlier valid escapes do not hide a later bad one: "ok%41%x1" fails at the x.
    QTest::newRow("escaped later") << QByteArray("ok%41%x1") << QStringLiteral("Invalid hex char 'x' in input stream.");
}

void UtilsTest::hexdecodeFailure()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    // Runs one overload and requires it to throw. QFAIL inside the lambda returns from the lambda
    // only, so the remaining overloads are still checked.
    const auto check = [&](auto &&decode, const char *overload) {
        try {
            decode();
            QFAIL(qPrintable(QStringLiteral("%1: no exception").arg(QLatin1String(overload))));
        } catch (const Vemo::Exception &e) {
            // message() is in the local 8-bit encoding, so it is decoded the same way before
            // comparing.
            QCOMPARE(QString::fromLocal8Bit(e.message()), message);
            // The bare code, without an error source.
            QCOMPARE(e.error().encodedError(), static_cast<unsigned int>(GPG_ERR_ASS_SYNTAX));
        }
    };
    check([&] { Vemo::hexdecode(input.toStdString()); }, "std::string");
    check([&] { Vemo::hexdecode(input.constData()); }, "const char *");
    check([&] { Vemo::hexdecode(input); }, "QByteArray");
}

void UtilsTest::hexNullAndEmbeddedNul()
{
    // A null pointer gives an empty string, not an exception.
    QCOMPARE(Vemo::hexencode(static_cast<const char *>(nullptr)), std::string());
    QCOMPARE(Vemo::hexdecode(static_cast<const char *>(nullptr)), std::string());
    // A null QByteArray stays null, unlike the empty but non-null results checked in hexencode and
    // hexdecode.
    QVERIFY(Vemo::hexencode(QByteArray()).isNull());
    QVERIFY(Vemo::hexdecode(QByteArray()).isNull());

    const QByteArray withNul("a b\0c d", 7);
    // The QByteArray forms stop at the first NUL byte: "a b", NUL, "c d" gives only "a+b".
    QCOMPARE(Vemo::hexencode(withNul), QByteArray("a+b"));
    QCOMPARE(Vemo::hexdecode(withNul), QByteArray("a b"));
    // The std::string forms take every byte.
    QCOMPARE(Vemo::hexencode(withNul.toStdString()), std::string("a+b+c+d"));
    QCOMPARE(Vemo::hexdecode(withNul.toStdString()), std::string("a b\0c d", 7));
}

void UtilsTest::exceptionMessage()
{
    const QString text = QStringLiteral("Checksum definition #1: no 'file-patterns' entry");
    // With MessageOnly, what() returns exactly the given text, and the error code is kept
    // separately.
    const Vemo::Exception messageOnly(GPG_ERR_INV_PARAMETER, text, GpgME::Exception::MessageOnly);
    QCOMPARE(QString::fromLocal8Bit(messageOnly.what()), text);
    QCOMPARE(messageOnly.error().encodedError(), static_cast<unsigned int>(GPG_ERR_INV_PARAMETER));

    const Vemo::Exception composed(GPG_ERR_ASS_SYNTAX, QStringLiteral("J\u00fcrgen"), GpgME::Exception::NoOptions);
    // The non-ASCII letter shows that message() holds the text converted to the local 8-bit
    // encoding.
    QCOMPARE(composed.message(), QStringLiteral("J\u00fcrgen").toLocal8Bit().toStdString());
    QCOMPARE(composed.error().code(), int(GPG_ERR_ASS_SYNTAX));

    // Catchable as the engine binding's and the standard library's exception.
    try {
        throw Vemo::Exception(GPG_ERR_ASS_SYNTAX, text, GpgME::Exception::MessageOnly);
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromLocal8Bit(e.what()), text);
    }
}

void UtilsTest::split_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<char>("separator");
    QTest::addColumn<unsigned int>("limit");
    QTest::addColumn<QStringList>("expected");

    // A limit of 0 means no limit. A limit n gives at most n parts, and the last part keeps the
    // remaining separators: "a,b,c" with 2 gives "a" and "b,c".
    QTest::newRow("no limit") << QByteArray("a,b,c") << ',' << 0u << QStringList {"a", "b", "c"};
    QTest::newRow("limit 2") << QByteArray("a,b,c") << ',' << 2u << QStringList {"a", "b,c"};
    QTest::newRow("limit 1") << QByteArray("a,b,c") << ',' << 1u << QStringList {"a,b,c"};
    QTest::newRow("limit above count") << QByteArray("a,b,c") << ',' << 9u << QStringList {"a", "b", "c"};
    QTest::newRow("limit 3 of 4") << QByteArray("a,b,c,d") << ',' << 3u << QStringList {"a", "b", "c,d"};
    // Empty text still yields one empty part. Separators at either end yield empty parts, so in
    // these rows the part count is the separator count plus one.
    QTest::newRow("empty text") << QByteArray("") << ',' << 0u << QStringList {""};
    QTest::newRow("empty text, limit 1") << QByteArray("") << ',' << 1u << QStringList {""};
    QTest::newRow("only a separator") << QByteArray(",") << ',' << 0u << QStringList {"", ""};
    QTest::newRow("trailing separator") << QByteArray("a,") << ',' << 0u << QStringList {"a", ""};
    QTest::newRow("empty parts kept") << QByteArray(",a,,b") << ',' << 0u << QStringList {"", "a", "", "b"};
    QTest::newRow("no separator") << QByteArray("abc") << ',' << 2u << QStringList {"abc"};
    QTest::newRow("other separator") << QByteArray("D-TRUST;Reader 1") << ';' << 0u
                                     << QStringList {"D-TRUST", "Reader 1"};
    QTest::newRow("newline separator") << QByteArray("r1\nr2\n") << '\n' << 0u << QStringList {"r1", "r2", ""};
}

void UtilsTest::split()
{
    QFETCH(QByteArray, text);
    QFETCH(char, separator);
    QFETCH(unsigned int, limit);
    QFETCH(QStringList, expected);

    const std::string owner = text.toStdString();
    // owner must outlive parts, since each view points into its storage.
    const std::vector<std::string_view> parts = Vemo::split(owner, separator, limit);
    QCOMPARE(toList(parts), expected);
    // The parts are views into the caller's text, not copies.
    for (const auto &p : parts) {
        // The upper bound is inclusive so that a zero-length view at the very end, as produced by
        // a trailing separator, passes.
        QVERIFY(p.data() >= owner.data() && p.data() <= owner.data() + owner.size());
    }
}

void UtilsTest::stringConversions()
{
    const QStringList list {QStringLiteral("J\u00fcrgen"), QString(), QStringLiteral("b")};
    // Text is converted to UTF-8, and a null QString becomes an empty std::string.
    const std::vector<std::string> std = Vemo::toStdStrings(list);
    QCOMPARE(std, (std::vector<std::string> {"J\xc3\xbcrgen", "", "b"}));
    QVERIFY(Vemo::toStdStrings({}).empty());

    const std::string text = "x;;y";
    // toStrings copies the views, so the result no longer depends on the storage of text.
    const std::vector<std::string> copies = Vemo::toStrings(Vemo::split(text, ';', 0));
    QCOMPARE(copies, (std::vector<std::string> {"x", "", "y"}));
    QVERIFY(Vemo::toStrings({}).empty());
}

void UtilsTest::svToInt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("debugLine");

    QTest::newRow("positive") << QByteArray("42") << true << 42 << QString();
    QTest::newRow("negative") << QByteArray("-7") << true << -7 << QString();
    QTest::newRow("zero") << QByteArray("0") << true << 0 << QString();
    QTest::newRow("leading zeros") << QByteArray("007") << true << 7 << QString();
    QTest::newRow("int max") << QByteArray("2147483647") << true << 2147483647 << QString();
    // Written as -2147483647 - 1 because 2147483648 does not fit in int before the minus is
    // applied.
    QTest::newRow("int min") << QByteArray("-2147483648") << true << int(-2147483647 - 1) << QString();
    // Out-of-range or malformed text gives an empty optional and exactly one debug line naming the
    // text and the reason.
    QTest::newRow("above int max")
        << QByteArray("2147483648") << false << 0
        << QStringLiteral("svToInt Error: Failed to convert \"2147483648\" to int ( Numerical result out of range )");
    QTest::newRow("below int min")
        << QByteArray("-2147483649") << false << 0
        << QStringLiteral("svToInt Error: Failed to convert \"-2147483649\" to int ( Numerical result out of range )");
    // Unlike strtol, the conversion accepts neither a leading plus sign nor leading whitespace.
    QTest::newRow("plus sign") << QByteArray("+7") << false << 0
                               << QStringLiteral("svToInt Error: Failed to convert \"+7\" to int ( Invalid argument )");
    QTest::newRow("leading blank") << QByteArray(
        " 7") << false << 0 << QStringLiteral("svToInt Error: Failed to convert \" 7\" to int ( Invalid argument )");
    QTest::newRow("empty") << QByteArray("") << false << 0
                           << QStringLiteral("svToInt Error: Failed to convert \"\" to int ( Invalid argument )");
    QTest::newRow("minus only") << QByteArray("-") << false << 0
                                << QStringLiteral("svToInt Error: Failed to convert \"-\" to int ( Invalid argument )");
    // Positions count from 0: in "12ab" the a is at 2, in "0x10" the x is at 1, and in "7 " the
    // blank is at 1.
    QTest::newRow("trailing letters")
        << QByteArray("12ab") << false << 0
        << QStringLiteral("svToInt Error: Failed to convert \"12ab\" to int ( invalid character at position 2 )");
    QTest::newRow("base prefix")
        << QByteArray("0x10") << false << 0
        << QStringLiteral("svToInt Error: Failed to convert \"0x10\" to int ( invalid character at position 1 )");
    QTest::newRow("trailing blank")
        << QByteArray("7 ") << false << 0
        << QStringLiteral("svToInt Error: Failed to convert \"7 \" to int ( invalid character at position 1 )");
}

void UtilsTest::svToInt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QFETCH(QString, debugLine);

    LogCapture capture({libraryCategory});
    // The size is passed explicitly, so the view covers exactly the row's bytes.
    const std::optional<int> result = Vemo::svToInt(std::string_view(text.constData(), text.size()));
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        QCOMPARE(*result, value);
    }
    const QStringList expectedLines = debugLine.isEmpty() ? QStringList() : QStringList {debugLine};
    QCOMPARE(capture.messages(libraryCategory), expectedLines);
    if (!debugLine.isEmpty()) {
        // The line is a debug message, so it appears only while the category's debug output is
        // enabled.
        QCOMPARE(capture.records().constFirst().type, QtDebugMsg);
    }
}

void UtilsTest::svToIntIsSilentByDefault()
{
    // Debug lines of the library are off until the rules switch them on.
    LogCapture capture;
    // An invalid input that would log in svToInt is used, so the empty record list proves that the
    // line was suppressed.
    QVERIFY(!Vemo::svToInt("x").has_value());
    QCOMPARE(capture.records().size(), 0);
}

void UtilsTest::logCaptureRestoresState()
{
    // This capture names no category, so it receives library debug lines only while the inner
    // capture enables them.
    LogCapture outer;
    {
        LogCapture inner({libraryCategory});
        Vemo::svToInt("1x");
        qDebug("plain %d", 1);
        QCOMPARE(inner.count(QStringLiteral("svToInt")), 1);
        // The line ends with the position of the bad character, which is 1 for "1x".
        QVERIFY(inner.contains(QRegularExpression(QStringLiteral("position \\d+ \\)$"))));
        // qDebug without a category is filed under "default".
        QCOMPARE(inner.messages(QStringLiteral("default")), QStringList {QStringLiteral("plain 1")});
        inner.clear();
        // clear empties only this capture, and the outer one keeps its copies.
        QCOMPARE(inner.records().size(), 0);
    }
    // Both lines reached the enclosing capture too.
    QCOMPARE(outer.records().size(), 2);
    outer.clear();
    // With the inner capture gone the library's debug level is off again.
    Vemo::svToInt("1x");
    QCOMPARE(outer.records().size(), 0);
    // A warning still reaches the outer capture, which shows it is listening, so the zero above
    // comes from the category being switched off.
    qWarning("still captured");
    QCOMPARE(outer.count(QStringLiteral("still captured")), 1);
}

QTEST_GUILESS_MAIN(UtilsTest)
#include "tst_utils.moc"
