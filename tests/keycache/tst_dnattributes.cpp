/*
 * Checks DNAttributes in three parts: the global display order, the table of attribute names and
 * their labels, and the two look-ups between OIDs and attribute names. The order is process-wide
 * state, so the first test function reads it before any other one sets it.
 */
#include <Vemo/keycache/dnattributes.h>

#include <QTest>

using namespace Vemo;

class DNAttributesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Must run first: nothing has touched the stored order yet.
    void orderBeforeAnySetOrder()
    {
        // "_X_" marks where attributes not named in the order go, as the default-order test of
        // tst_dn shows.
        const QStringList expected = {QStringLiteral("CN"), QStringLiteral("L"), QStringLiteral("_X_"),
            QStringLiteral("OU"), QStringLiteral("O"), QStringLiteral("C")};
        QCOMPARE(DNAttributes::defaultOrder(), expected);
        QCOMPARE(DNAttributes::order(), expected);
    }

    void setOrder()
    {
        // setOrder() stores the list as given, lower case included. An empty list makes order()
        // fall back to the default.
        DNAttributes::setOrder({QStringLiteral("cn")});
        QCOMPARE(DNAttributes::order(), QStringList {QStringLiteral("cn")});
        DNAttributes::setOrder({});
        QCOMPARE(DNAttributes::order(), DNAttributes::defaultOrder());
    }

    void names()
    {
        const QStringList names = DNAttributes::names();
        QCOMPARE(names.size(), 19);
        QCOMPARE(names.first(), QStringLiteral("BC"));
        QCOMPARE(names.last(), QStringLiteral("UID"));
        QVERIFY(names.contains(QStringLiteral("EMAIL")));
        // Every listed name must have a label, and the name is printed on failure.
        for (const QString &name : names) {
            QVERIFY2(!DNAttributes::nameToLabel(name).isEmpty(), qPrintable(name));
        }
    }

    void nameToLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // Names are trimmed and upper-cased before the label is looked up.
        QTest::newRow("blanks and lower case") << QStringLiteral(" cn ") << QStringLiteral("Common name");
        QTest::newRow("state") << QStringLiteral("SP") << QStringLiteral("State or province");
        QTest::newRow("unlisted letter") << QStringLiteral("Q") << QString();
        QTest::newRow("empty") << QString() << QString();
        // The order placeholder is not an attribute of the table and has no label.
        QTest::newRow("placeholder") << QStringLiteral("_X_") << QString();
    }

    void nameToLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(DNAttributes::nameToLabel(name), label);
    }

    void attributeNameForOID_data()
    {
        QTest::addColumn<QByteArray>("oid");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("ST") << QByteArray("ST") << QByteArray("SP");
        QTest::newRow("st, lower case") << QByteArray("st") << QByteArray("SP");
        // The name comes back spelled as in the table. DN upper-cases it itself, as tst_dn shows.
        QTest::newRow("serial number keeps its case") << QByteArray("2.5.4.5") << QByteArray("SerialNumber");
        QTest::newRow("email") << QByteArray("1.2.840.113549.1.9.1") << QByteArray("EMAIL");
        QTest::newRow("last row") << QByteArray("2.5.4.65") << QByteArray("Pseudo");
        QTest::newRow("common name has no row") << QByteArray("2.5.4.3") << QByteArray();
        // Only whole OIDs match, so a prefix finds nothing.
        QTest::newRow("prefix of an OID") << QByteArray("2.5.4") << QByteArray();
    }

    void attributeNameForOID()
    {
        QFETCH(QByteArray, oid);
        QFETCH(QByteArray, name);
        const char *result = Vemo::attributeNameForOID(oid.constData());
        QCOMPARE(QByteArray(result), name);
        // A null result must match a null expected array, which tells "no row" apart from an empty
        // name.
        QCOMPARE(result == nullptr, name.isNull());
    }

    void attributeNameForNullOID() { QCOMPARE(Vemo::attributeNameForOID(nullptr), nullptr); }

    void oidForAttributeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("oid");
        // The name look-up ignores case and returns what the table pairs with the name. For SP
        // that is "ST", not a numeric OID.
        QTest::newRow("sp gives the alias") << QStringLiteral("sp") << QByteArray("ST");
        QTest::newRow("serialnumber, lower case") << QStringLiteral("serialnumber") << QByteArray("2.5.4.5");
        QTest::newRow("GN") << QStringLiteral("GN") << QByteArray("2.5.4.42");
        // CN has no row in this table, so both look-ups give null for it.
        QTest::newRow("CN has no row") << QStringLiteral("CN") << QByteArray();
        QTest::newRow("empty") << QString() << QByteArray();
    }

    void oidForAttributeName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, oid);
        const char *result = Vemo::oidForAttributeName(name);
        QCOMPARE(QByteArray(result), oid);
        QCOMPARE(result == nullptr, oid.isNull());
    }
};

QTEST_GUILESS_MAIN(DNAttributesTest)
#include "tst_dnattributes.moc"
