// Parsing, look-up and display of distinguished names as the engine writes them.

#include <Vemo/qgpgme/dn.h>

#include <QTest>

using QGpgME::DN;

namespace {
// "NAME=value|NAME=value" for compact expected columns.
QString flatten(const DN::AttributeList &attributes)
{
    // A parse that yields no attributes, from empty input or from an error, flattens to the empty
    // string, which is what every failing row expects.
    QStringList parts;
    for (const DN::Attribute &a : attributes) {
        parts.append(a.name() + u'=' + a.value());
    }
    return parts.join(u'|');
}
} // namespace

class DnTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("attributes");

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("blanks only") << QByteArray("   ") << QString();
        // The dotted OID is replaced with EMAIL, and the part after '#' is read as hex bytes
        // forming the value.
        QTest::newRow("gpgsm e-mail OID with hex value")
            << QByteArray("CN=Bob Leaf,O=Test,1.2.840.113549.1.9.1=#626F62406578616D706C652E636F6D")
            << QStringLiteral("CN=Bob Leaf|O=Test|EMAIL=bob@example.com");
        // ',', ';' and '+' all end an attribute, and the result is one flat list, so a '+' group
        // is not kept apart.
        QTest::newRow("all three separators") << QByteArray("CN=a;O=b+C=DE") << QStringLiteral("CN=a|O=b|C=DE");
        // Blanks after the last separator are skipped and no empty attribute is produced.
        QTest::newRow("trailing separator and blanks") << QByteArray("CN=a, ") << QStringLiteral("CN=a");
        // Blanks before the name and between name and '=' are dropped and the name is upper-cased,
        // but blanks after '=' and at the end of the value are kept.
        QTest::newRow("blanks around name kept in value") << QByteArray("  cn  = x y ") << QStringLiteral("CN= x y ");
        QTest::newRow("empty value at end") << QByteArray("CN=") << QStringLiteral("CN=");
        // "\\," and the hex escape "\\2C" both give a literal comma inside the value.
        QTest::newRow("escaped comma, both forms") << QByteArray("O=a\\,b\\2Cc") << QStringLiteral("O=a,b,c");
        // Escaped bytes are collected first and only then decoded, so two escapes form one UTF-8
        // character.
        QTest::newRow("escaped UTF-8 bytes") << QByteArray("CN=\\C3\\A9") << QStringLiteral("CN=\u00e9");
        QTest::newRow("raw UTF-8") << QByteArray("CN=J\xc3\xbcrgen") << QStringLiteral("CN=J\u00fcrgen");
        // Older tools wrote Latin-1: read so, each value on its own, rather than as U+FFFD.
        QTest::newRow("raw Latin-1") << QByteArray("CN=J\xf8rgen") << QStringLiteral("CN=J\u00f8rgen");
        // The Latin-1 fallback applies to bytes from hex escapes and from '#' hex values too.
        QTest::newRow("Latin-1 in a hex escape") << QByteArray("CN=\\F8") << QStringLiteral("CN=\u00f8");
        QTest::newRow("Latin-1 in a hex value") << QByteArray("CN=#4AF8") << QStringLiteral("CN=J\u00f8");
        // The choice is made per value: CN is valid UTF-8, L is not and falls back to Latin-1.
        QTest::newRow("UTF-8 and Latin-1 values side by side") << QByteArray("CN=J\xc3\xb8rgen,L=K\xf8"
                                                                             "benhavn")
                                                               << QStringLiteral("CN=J\u00f8rgen|L=K\u00f8benhavn");
        // A lone lead byte is not valid UTF-8, so the whole value is read as Latin-1 and 0xC3
        // becomes U+00C3.
        QTest::newRow("cut UTF-8 sequence") << QByteArray("CN=J\xc3") << QStringLiteral("CN=J\u00c3");
        // Dotted OIDs and the lower-case short name are both mapped; the mapped name is
        // upper-cased afterwards, so SerialNumber appears as SERIALNUMBER.
        QTest::newRow("OID names replaced")
            << QByteArray("2.5.4.4=x,2.5.4.5=y,st=z") << QStringLiteral("SN=x|SERIALNUMBER=y|SP=z");
        // Blanks between a hex value and the next separator are skipped.
        QTest::newRow("hex value then blanks") << QByteArray("CN=#4142  ,O=x") << QStringLiteral("CN=AB|O=x");
        // The array is 9 bytes with a NUL after "CN=a", and parsing stops there, so O=b is never
        // read.
        QTest::newRow("stops at NUL") << QByteArray("CN=a\0,O=b", 9) << QStringLiteral("CN=a");
        // A failure anywhere drops every attribute already parsed, here the valid CN=a.
        QTest::newRow("odd hex digits fail") << QByteArray("CN=a,O=#414") << QString();
        QTest::newRow("no hex digit fails") << QByteArray("CN=#") << QString();
        QTest::newRow("quote fails") << QByteArray("CN=\"a\"") << QString();
        QTest::newRow("hash inside value fails") << QByteArray("CN=a#b") << QString();
        QTest::newRow("equals inside value fails") << QByteArray("CN=a=b") << QString();
        QTest::newRow("escape of a letter fails") << QByteArray("CN=\\q") << QString();
        QTest::newRow("half hex escape fails") << QByteArray("CN=\\4x") << QString();
        QTest::newRow("trailing backslash fails") << QByteArray("CN=abc\\") << QString();
        QTest::newRow("hex escape cut at end fails") << QByteArray("CN=\\4") << QString();
        QTest::newRow("no equals sign fails") << QByteArray("CN=a,O") << QString();
        // The name runs up to the second '=', so the name is "=" and the value is "x".
        QTest::newRow("leading equals belongs to the name") << QByteArray("==x") << QStringLiteral("==x");
    }

    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, attributes);
        // Both entry points, the byte-array parser and the C-string constructor, must give the
        // same attributes for every row.
        QCOMPARE(flatten(DN::parse(input)), attributes);
        // The const char * constructor reads up to the first NUL as well.
        QCOMPARE(flatten(DN(input.constData()).attributes()), attributes);
    }

    void lookUpAndConstructors()
    {
        // Look-up by name ignores case, and a name that is absent gives a null QString.
        const DN dn("CN=Bob Leaf,O=Test,1.2.840.113549.1.9.1=#626F62406578616D706C652E636F6D");
        QCOMPARE(dn["email"], QStringLiteral("bob@example.com"));
        QCOMPARE(dn["EMAIL"], QStringLiteral("bob@example.com"));
        QCOMPARE(dn["cn"], QStringLiteral("Bob Leaf"));
        QCOMPARE(dn["OU"], QString());
        // A null pointer gives an empty DN.
        QVERIFY(DN(static_cast<const char *>(nullptr)).isEmpty());
        QCOMPARE(DN(QStringLiteral("CN=J\u00fcrgen"))["CN"], QStringLiteral("J\u00fcrgen"));

        // The copy gets its own attribute order; the original keeps none.
        DN copy = dn;
        copy.setAttributeOrder({QStringLiteral("O")});
        // With the order just ["O"] and no "_X_", every other attribute is left out.
        QCOMPARE(copy.prettyDN(), QStringLiteral("O=Test"));
        QCOMPARE(dn.prettyDN(), dn.dn()); // the original keeps no order
    }

    void movedFromIsEmpty()
    {
        DN source("CN=a,O=b");
        source.setAttributeOrder({QStringLiteral("O")});
        // Moving clears the source's attribute order as well as its attributes.
        DN target(std::move(source));
        QCOMPARE(target.dn(), QStringLiteral("CN=a,O=b"));
        QVERIFY(source.isEmpty());
        QVERIFY(source.attributeOrder().isEmpty());
        QCOMPARE(source["CN"], QString());

        // Move assignment leaves the source empty too, not holding the target's former value.
        DN other("CN=other");
        // The assigned DN takes the target's attribute order too, which is why prettyDN shows only
        // O=b.
        other = std::move(target);
        QCOMPARE(other.prettyDN(), QStringLiteral("O=b"));
        QVERIFY(target.isEmpty());
        // Copy assignment into a moved-from DN works and restores the full value.
        target = other;
        QCOMPARE(target.dn(), QStringLiteral("CN=a,O=b"));

        DN::Attribute attribute(QStringLiteral("CN"), QStringLiteral("a"));
        DN::Attribute taken(QStringLiteral("O"), QStringLiteral("b"));
        taken = std::move(attribute);
        QCOMPARE(taken, DN::Attribute(QStringLiteral("CN"), QStringLiteral("a")));
        // A moved-from Attribute compares equal to a default-constructed one.
        QCOMPARE(attribute, DN::Attribute());
    }

    void prettyDN_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("pretty");

        // "_X_" marks where attributes not named in the order go: CN, then EMAIL at "_X_", then O,
        // then C; L and OU are absent and add nothing.
        const QStringList defaultOrder {QStringLiteral("CN"), QStringLiteral("L"), QStringLiteral("_X_"),
            QStringLiteral("OU"), QStringLiteral("O"), QStringLiteral("C")};
        QTest::newRow("default order") << QByteArray("C=DE,O=Org,CN=Name,EMAIL=a@b") << defaultOrder
                                       << QStringLiteral("CN=Name,EMAIL=a@b,O=Org,C=DE");
        QTest::newRow("no placeholder drops the rest")
            << QByteArray("C=DE,CN=Name,EMAIL=a@b") << QStringList {QStringLiteral("CN"), QStringLiteral("C")}
            << QStringLiteral("CN=Name,C=DE");
        // Order names are matched case-sensitively against the upper-cased attribute names, so
        // "cn" matches nothing and the result is empty.
        QTest::newRow("lower-case order matches nothing")
            << QByteArray("CN=Name") << QStringList {QStringLiteral("cn")} << QString();
        QTest::newRow("no order keeps the order read")
            << QByteArray("C=DE,CN=Name") << QStringList() << QStringLiteral("C=DE,CN=Name");
        // Values are trimmed, specials are escaped again on output, and O with its empty value is
        // left out.
        QTest::newRow("values escaped and trimmed, empty left out")
            << QByteArray("CN= a\\,b ,O=,OU=x\\+y") << QStringList() << QStringLiteral("CN=a\\,b,OU=x\\+y");
        // "\\3C" decodes to '<' and is written back as "\\<", an escaped character rather than
        // markup.
        QTest::newRow("markup stays plain text")
            << QByteArray("CN=\\3Cb\\3Ex") << QStringList() << QStringLiteral("CN=\\<b\\>x");
    }

    void prettyDN()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, order);
        QFETCH(QString, pretty);
        DN dn(input.constData());
        dn.setAttributeOrder(order);
        QCOMPARE(dn.prettyDN(), pretty);
    }

    // What the writer gives reads back as the same attributes (trimmed; empty ones left out).
    void serializedParsesBack_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("attributes");

        QTest::newRow("equals sign") << QByteArray("CN=a\\=b") << QStringLiteral("CN=a\\=b")
                                     << QStringLiteral("CN=a=b");
        // serialize escapes '#' at any position, not only at the start of a value.
        QTest::newRow("hash sign, also leading")
            << QByteArray("CN=\\#a\\#b") << QStringLiteral("CN=\\#a\\#b") << QStringLiteral("CN=#a#b");
        // A NUL decoded from the hex value is written as "\\00", and that escape parses back to a
        // NUL inside the value rather than ending the input.
        QTest::newRow("NUL from a hex value") << QByteArray("CN=#610062") << QStringLiteral("CN=a\\00b")
                                              << QStringLiteral("CN=a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("all specials") << QByteArray("O=\\\"\\+\\,\\;\\<\\>\\\\\\=\\#")
                                      << QStringLiteral("O=\\\"\\+\\,\\;\\<\\>\\\\\\=\\#")
                                      << QStringLiteral("O=\"+,;<>\\=#");
        // The attribute whose name is a no-break space is parsed but left out when serialized.
        QTest::newRow("name of a no-break space left out")
            << QByteArray("\xC2\xA0=x,CN=y") << QStringLiteral("CN=y") << QStringLiteral("CN=y");
    }

    void serializedParsesBack()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, written);
        QFETCH(QString, attributes);
        // serialize gives one "NAME=value" string per attribute; joined with ',' they form a full
        // DN, which is converted to UTF-8 because parse takes bytes.
        const QString dn = DN::serialize(DN::parse(input)).join(u',');
        QCOMPARE(dn, written);
        QCOMPARE(flatten(DN::parse(dn.toUtf8())), attributes);
    }

    void escapeAndOid()
    {
        // Unlike serialize, escape leaves '#', '=' and blanks as they are.
        QCOMPARE(DN::escape(QStringLiteral("a\"+,;<>\\#= b")), QStringLiteral("a\\\"\\+\\,\\;\\<\\>\\\\#= b"));
        QCOMPARE(QByteArray(DN::attributeNameForOID("st")), QByteArray("SP"));
        QCOMPARE(QByteArray(DN::attributeNameForOID("2.5.4.5")), QByteArray("SerialNumber"));
        // OIDs that have no mapped name, and a null pointer, give a null result.
        QVERIFY(!DN::attributeNameForOID("2.5.4.3"));
        QVERIFY(!DN::attributeNameForOID(nullptr));
    }
};

QTEST_GUILESS_MAIN(DnTest)
#include "tst_qgpgme_dn.moc"
