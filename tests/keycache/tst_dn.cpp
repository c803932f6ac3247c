/*
 * Checks DN in five areas: parsing distinguished-name text given as bytes or as a QString, writing
 * it back with dn(), writing it in display order with prettyDN(), look-up by name, and copy and
 * move. DN::escape() is checked as well. The display order is the global list set by
 * DNAttributes::setOrder, so cleanup() resets it after every test function. Each parse row gives
 * the input bytes and the expected "NAME|value" list. An input the parser rejects yields an empty
 * list, never the attributes read before the error.
 */
#include <Vemo/keycache/dn.h>
#include <Vemo/keycache/dnattributes.h>

#include <QTest>

using namespace Vemo;

namespace {

// "NAME|value" per attribute, in the order read, so that blanks in values stay visible.
QStringList attributes(const DN &dn)
{
    QStringList result;
    for (const DN::Attribute &a : dn) {
        result.append(a.name() + u'|' + a.value());
    }
    return result;
}

} // namespace

class DNTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function. An empty list brings back the default order, as
    // tst_dnattributes checks, so an order set by one test never reaches the next.
    void cleanup() { DNAttributes::setOrder({}); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("expected");

        // Shared by the two rows below: ';', '+' and ',' all separate attributes and give the same
        // list.
        const QStringList three = {QStringLiteral("CN|a"), QStringLiteral("O|b"), QStringLiteral("C|DE")};
        QTest::newRow("empty") << QByteArray("") << QStringList();
        QTest::newRow("blanks only") << QByteArray("   ") << QStringList();
        QTest::newRow("semicolon and plus") << QByteArray("CN=a;O=b+C=DE") << three;
        QTest::newRow("commas") << QByteArray("CN=a,O=b,C=DE") << three;
        // A trailing separator, with or without blanks after it, adds no empty attribute.
        QTest::newRow("trailing separator") << QByteArray("CN=a,") << QStringList {QStringLiteral("CN|a")};
        QTest::newRow("trailing separator and blanks")
            << QByteArray("CN=a,   ") << QStringList {QStringLiteral("CN|a")};
        // Blanks and tabs around a name are dropped. Those around a value are kept here and
        // trimmed only by dn(), as dnString shows.
        QTest::newRow("blanks around the name") << QByteArray("  CN \t=x") << QStringList {QStringLiteral("CN|x")};
        QTest::newRow("blanks around the value belong to it")
            << QByteArray("CN= a b ,O=x") << QStringList {QStringLiteral("CN| a b "), QStringLiteral("O|x")};
        QTest::newRow("empty value at the end") << QByteArray("CN=") << QStringList {QStringLiteral("CN|")};
        // A '#' as the first byte of a value starts the hex form, where each pair of hex digits is
        // one byte. The blank after the digits is not part of the value.
        QTest::newRow("hex value") << QByteArray("CN=#414243 ,O=x")
                                   << QStringList {QStringLiteral("CN|ABC"), QStringLiteral("O|x")};
        // A numeric name is mapped through the OID table that tst_dnattributes checks, and the hex
        // value is read as bytes.
        QTest::newRow("hex e-mail OID") << QByteArray(
            "CN=Bob Leaf,O=Test,1.2.840.113549.1.9.1=#626F62406578616D706C652E636F6D")
                                        << QStringList {QStringLiteral("CN|Bob Leaf"), QStringLiteral("O|Test"),
                                               QStringLiteral("EMAIL|bob@example.com")};
        // From here on each malformed input throws away the whole DN. Here the valid "CN=a" before
        // the bad hex is lost too.
        QTest::newRow("odd number of hex digits") << QByteArray("CN=a,O=#414") << QStringList();
        QTest::newRow("hex without digits") << QByteArray("CN=#") << QStringList();
        QTest::newRow("quote in a value") << QByteArray("CN=a\"b\"") << QStringList();
        // A '#' later in a value is an error, not a literal character. Written as "\#" it is
        // accepted, as the dnString rows show.
        QTest::newRow("hash after the first byte") << QByteArray("O=x,CN=a#b") << QStringList();
        // A backslash must be followed by an escapable character or by two hex digits, and 'q' is
        // neither.
        QTest::newRow("backslash before a letter") << QByteArray("CN=a\\qb") << QStringList();
        QTest::newRow("backslash at the end") << QByteArray("CN=a\\") << QStringList();
        QTest::newRow("hex digit then no hex digit") << QByteArray("CN=\\4x") << QStringList();
        QTest::newRow("hex digit at the end") << QByteArray("CN=\\4") << QStringList();
        QTest::newRow("name without equals sign") << QByteArray("CN=a,O") << QStringList();
        QTest::newRow("escaped comma in hex") << QByteArray("CN=a\\2Cb") << QStringList {QStringLiteral("CN|a,b")};
        QTest::newRow("escaped comma") << QByteArray("CN=a\\,b") << QStringList {QStringLiteral("CN|a,b")};
        // Escaped bytes are joined before UTF-8 decoding, so two escapes form one character.
        QTest::newRow("UTF-8 in hex escapes") << QByteArray("CN=\\C3\\A9") << QStringList {QStringLiteral("CN|\u00e9")};
        QTest::newRow("lower-case name") << QByteArray("cn=x") << QStringList {QStringLiteral("CN|x")};
        QTest::newRow("OID of the surname") << QByteArray("2.5.4.4=x") << QStringList {QStringLiteral("SN|x")};
        QTest::newRow("OID of the serial number")
            << QByteArray("2.5.4.5=x") << QStringList {QStringLiteral("SERIALNUMBER|x")};
        QTest::newRow("st alias") << QByteArray("st=x") << QStringList {QStringLiteral("SP|x")};
        // The first byte of a name is taken before any '=' is looked for, so "==x" gives the name
        // "=" and the value "x".
        QTest::newRow("equals sign as first byte of a name")
            << QByteArray("==x") << QStringList {QStringLiteral("=|x")};
        // The explicit length keeps the NUL inside the array. Both constructors in parse() read
        // constData() as a C string and stop there.
        QTest::newRow("NUL ends the input") << QByteArray("CN=a\0,O=b", 10) << QStringList {QStringLiteral("CN|a")};
    }

    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);
        // Each row goes through both constructors, the char pointer one and the QString one, and
        // both must agree.
        QCOMPARE(attributes(DN(input.constData())), expected);
        QCOMPARE(attributes(DN(QString::fromUtf8(input.constData()))), expected);
    }

    void nullPointer()
    {
        // The cast picks the char pointer constructor. A null pointer gives a DN with no
        // attributes and empty output.
        const DN dn(static_cast<const char *>(nullptr));
        QCOMPARE(dn.begin(), dn.end());
        QCOMPARE(dn.dn(), QString());
        QCOMPARE(dn.prettyDN(), QString());
    }

    void dnString_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("values are trimmed") << QStringLiteral("CN= a b ,O=x") << QStringLiteral("CN=a b,O=x");
        // An attribute with an empty value is left out of dn() altogether, its separator included.
        QTest::newRow("empty value left out") << QStringLiteral("CN=,O=x") << QStringLiteral("O=x");
        QTest::newRow("comma escaped again") << QStringLiteral("CN=a\\,b") << QStringLiteral("CN=a\\,b");
        // dn() escapes '=' and '#', which DN::escape() leaves unchanged (see escape_data), so dn()
        // escapes more than escape() alone.
        QTest::newRow("equals and hash escaped") << QStringLiteral("CN=a\\=b\\#c") << QStringLiteral("CN=a\\=b\\#c");
        QTest::newRow("separators all become commas")
            << QStringLiteral("CN=a;O=b+C=DE") << QStringLiteral("CN=a,O=b,C=DE");
    }

    void dnString()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DN(input).dn(), expected);
    }

    void dnWithSeparator() { QCOMPARE(DN("CN=a,O=b").dn(QStringLiteral(" / ")), QStringLiteral("CN=a / O=b")); }

    void outputParsesBack()
    {
        // Both values need escaping. Unescaped, the '#' at the start of the O value would begin
        // the hex form.
        const DN dn("CN=a\\=b,O=\\#x");
        const DN again(dn.dn());
        QCOMPARE(std::distance(again.begin(), again.end()), 2);
        QCOMPARE(again[QStringLiteral("CN")], QStringLiteral("a=b"));
        QCOMPARE(again[QStringLiteral("O")], QStringLiteral("#x"));
    }

    void prettyDNInDefaultOrder()
    {
        const DN dn("C=DE,O=Org,CN=Name,EMAIL=x@example.org");
        // The default order is CN, L, _X_, OU, O, C, and the unlisted EMAIL takes the place of
        // _X_. That gives CN, then EMAIL, then O and C, while L and OU are absent.
        QCOMPARE(dn.prettyDN(), QStringLiteral("CN=Name,EMAIL=x@example.org,O=Org,C=DE"));
        QCOMPARE(dn.prettyAttributes(),
            (QStringList {QStringLiteral("CN=Name"), QStringLiteral("EMAIL=x@example.org"), QStringLiteral("O=Org"),
                QStringLiteral("C=DE")}));
    }

    void orderChangeReachesOnlyNewDisplayLists()
    {
        const DN before("C=DE,O=Org,CN=Name,EMAIL=x@example.org");
        // This call fills the display list under the default order. Without it, `before` would
        // compute its list later, under the new order.
        QCOMPARE(before.prettyDN(), QStringLiteral("CN=Name,EMAIL=x@example.org,O=Org,C=DE"));
        const DN copyOfBefore = before;

        DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O"), QStringLiteral("CN")});
        const DN after("C=DE,O=Org,CN=Name,EMAIL=x@example.org");
        // The new order has no _X_, so EMAIL, named nowhere in it, drops out of the display. dn()
        // still lists every attribute in parsed order.
        QCOMPARE(after.prettyDN(), QStringLiteral("C=DE,O=Org,CN=Name"));
        QCOMPARE(after.dn(), QStringLiteral("C=DE,O=Org,CN=Name,EMAIL=x@example.org"));
        // The display list was computed before the change, and the copy took it along.
        QCOMPARE(before.prettyDN(), QStringLiteral("CN=Name,EMAIL=x@example.org,O=Org,C=DE"));
        QCOMPARE(copyOfBefore.prettyDN(), QStringLiteral("CN=Name,EMAIL=x@example.org,O=Org,C=DE"));
    }

    void lowerCaseOrderMatchesNothing()
    {
        // Order entries are compared as written with the upper-cased parsed names, so "cn" and "o"
        // match nothing and the display is empty.
        DNAttributes::setOrder({QStringLiteral("cn"), QStringLiteral("o")});
        const DN dn("CN=Name,O=Org");
        QCOMPARE(dn.prettyDN(), QString());
        // Nothing was cached, so a corrected order shows at once.
        DNAttributes::setOrder({QStringLiteral("O"), QStringLiteral("CN")});
        QCOMPARE(dn.prettyDN(), QStringLiteral("O=Org,CN=Name"));
    }

    void appendEmptiesTheDisplayList()
    {
        DN dn("CN=Name");
        QCOMPARE(dn.prettyDN(), QStringLiteral("CN=Name"));
        dn.append(DN::Attribute(QStringLiteral("C"), QStringLiteral("DE")));
        // The display list is rebuilt after append, and C follows CN in the default order.
        QCOMPARE(dn.prettyDN(), QStringLiteral("CN=Name,C=DE"));
    }

    void lookUp()
    {
        DN dn("CN=Name,O=First,O=Second");
        // The query's case is ignored for parsed names. With two O attributes, the first one wins.
        QCOMPARE(dn[QStringLiteral("cn")], QStringLiteral("Name"));
        QCOMPARE(dn[QStringLiteral("O")], QStringLiteral("First"));
        QCOMPARE(dn[QStringLiteral("L")], QString());
        dn.append(DN::Attribute(QStringLiteral("ou"), QStringLiteral("Unit")));
        // An appended lower-case name is found under neither spelling, unlike the parsed names
        // above.
        QCOMPARE(dn[QStringLiteral("ou")], QString());
        QCOMPARE(dn[QStringLiteral("OU")], QString());
    }

    void copiesAreIndependent()
    {
        DN a("CN=a");
        DN b = a;
        b.append(DN::Attribute(QStringLiteral("O"), QStringLiteral("b")));
        QCOMPARE(a.dn(), QStringLiteral("CN=a"));
        QCOMPARE(b.dn(), QStringLiteral("CN=a,O=b"));

        DN c;
        c = a;
        c = a; // the same value again
        const DN &self = c; // through a reference, as real self-assignments happen
        c = self;
        a.append(DN::Attribute(QStringLiteral("C"), QStringLiteral("DE")));
        QCOMPARE(c.dn(), QStringLiteral("CN=a"));
        QCOMPARE(a.dn(), QStringLiteral("CN=a,C=DE"));

        DN d = a;
        d.detach();
        d.detach(); // a second call changes nothing either
        QCOMPARE(d.dn(), a.dn());
    }

    void movedFromIsEmpty()
    {
        DN source("C=DE,CN=Name");
        // The display list is computed before the move, and the target gets it along with the
        // attributes.
        QCOMPARE(source.prettyDN(), QStringLiteral("CN=Name,C=DE"));
        DN target(std::move(source));
        QCOMPARE(target.prettyDN(), QStringLiteral("CN=Name,C=DE"));
        QCOMPARE(source.dn(), QString());
        QCOMPARE(source.prettyDN(), QString());
        // The moved-from DN reads as empty, with nothing to iterate.
        QVERIFY(source.begin() == source.end());

        DN other("CN=other");
        other = std::move(target);
        QCOMPARE(other.dn(), QStringLiteral("C=DE,CN=Name"));
        QCOMPARE(target.dn(), QString());
        // A moved-from DN takes new values like any other.
        target.append(DN::Attribute(QStringLiteral("CN"), QStringLiteral("x")));
        QCOMPARE(target[QStringLiteral("CN")], QStringLiteral("x"));
        QCOMPARE(other.dn(), QStringLiteral("C=DE,CN=Name"));
    }

    void escape_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seven characters") << QStringLiteral("\"+,;<>\\") << QStringLiteral("\\\"\\+\\,\\;\\<\\>\\\\");
        QTest::newRow("others unchanged") << QStringLiteral("#= a\u00e9") << QStringLiteral("#= a\u00e9");
        QTest::newRow("empty") << QString() << QString();
    }

    void escape()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DN::escape(input), expected);
    }
};

// Runs every private slot in declaration order without a GUI application. The moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(DNTest)
#include "tst_dn.moc"
