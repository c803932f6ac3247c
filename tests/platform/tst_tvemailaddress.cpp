/*
 * Tests the e-mail address parser: splitting one address into display name, address part and
 * comment, and checking a bare address. For splitAddress() each row gives the expected result code
 * and the three outputs. Failing input must leave all three outputs empty, and the outputs start
 * with a placeholder text so a write that was skipped is caught. isValidSimpleAddress() takes only
 * a bare address with no name, blanks or brackets.
 */
#include <Vemo/platform/tvemailaddress.h>

#include <QTest>

using namespace TvEmailAddress;

// Registers the result enum so it can be a test-data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TvEmailAddress::EmailParseResult)

class TvEmailAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<EmailParseResult>("result");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("addrSpec");
        QTest::addColumn<QString>("comment");
        // A null string, which every failing row expects in all three outputs.
        const QString none;
        const QString alice = QStringLiteral("alice@example.org");

        QTest::newRow("bare") << alice << AddressOk << none << alice << none;
        QTest::newRow("name and angle brackets") << QStringLiteral("Alice Liddell <alice@example.org>") << AddressOk
                                                 << QStringLiteral("Alice Liddell") << alice << none;
        QTest::newRow("angle brackets only")
            << QStringLiteral("<alice@example.org>") << AddressOk << none << alice << none;
        // A comma inside quotes belongs to the name and does not split the input into two
        // addresses.
        QTest::newRow("quoted name with comma") << QStringLiteral("\"Liddell, Alice\" <alice@example.org>") << AddressOk
                                                << QStringLiteral("Liddell, Alice") << alice << none;
        // Backslash escapes inside the quoted name are removed, leaving plain double quotes in the
        // name.
        QTest::newRow("quoted name with escapes") << QStringLiteral("\"A \\\"B\\\" C\" <alice@example.org>")
                                                  << AddressOk << QStringLiteral("A \"B\" C") << alice << none;
        QTest::newRow("comment after") << QStringLiteral("Alice <alice@example.org> (work)") << AddressOk
                                       << QStringLiteral("Alice") << alice << QStringLiteral("work");
        // A comment after a bare address is returned without its outer parentheses, and nested
        // parentheses inside it are kept.
        QTest::newRow("comment after bare") << QStringLiteral("alice@example.org (Alice (nested))") << AddressOk << none
                                            << alice << QStringLiteral("Alice (nested)");
        // Blanks between the brackets and the address are trimmed from the address part.
        QTest::newRow("blanks inside brackets")
            << QStringLiteral("Alice < alice@example.org >") << AddressOk << QStringLiteral("Alice") << alice << none;
        QTest::newRow("non-ASCII") << QStringLiteral("Jörg Müller <jörg@bücher.de>") << AddressOk
                                   << QStringLiteral("Jörg Müller") << QStringLiteral("jörg@bücher.de") << none;
        // A quoted local part is kept with its quotes in the address part.
        QTest::newRow("quoted local part") << QStringLiteral("\"john doe\"@example.org") << AddressOk << none
                                           << QStringLiteral("\"john doe\"@example.org") << none;
        QTest::newRow("plus address") << QStringLiteral("john+lists@example.org") << AddressOk << none
                                      << QStringLiteral("john+lists@example.org") << none;

        QTest::newRow("empty") << QString() << AddressEmpty << none << none << none;
        // Blanks alone count as empty, not as text without an at sign.
        QTest::newRow("blanks only") << QStringLiteral("   ") << AddressEmpty << none << none << none;
        QTest::newRow("no at sign") << QStringLiteral("Alice <alice>") << TooFewAts << none << none << none;
        QTest::newRow("two at signs") << QStringLiteral("a@b@example.org") << TooManyAts << none << none << none;
        QTest::newRow("no local part") << QStringLiteral("@example.org") << MissingLocalPart << none << none << none;
        QTest::newRow("no domain") << QStringLiteral("Alice <alice@>") << MissingDomainPart << none << none << none;
        // Empty brackets report a missing local part rather than a missing at sign.
        QTest::newRow("empty brackets") << QStringLiteral("Alice <>") << MissingLocalPart << none << none << none;
        QTest::newRow("unclosed bracket")
            << QStringLiteral("Alice <alice@example.org") << UnclosedAngleAddr << none << none << none;
        QTest::newRow("unopened bracket")
            << QStringLiteral("Alice alice@example.org>") << UnopenedAngleAddr << none << none << none;
        QTest::newRow("unbalanced quote")
            << QStringLiteral("\"Alice <alice@example.org>") << UnbalancedQuote << none << none << none;
        QTest::newRow("unbalanced parenthesis")
            << QStringLiteral("Alice (x <alice@example.org>") << UnbalancedParens << none << none << none;
        QTest::newRow("closing parenthesis")
            << QStringLiteral("alice@example.org)") << UnbalancedParens << none << none << none;
        // A comma outside quotes means a list, which this single-address parser rejects with its
        // own code.
        QTest::newRow("two addresses") << QStringLiteral("a@example.org, b@example.org") << UnexpectedComma << none
                                       << none << none;
        // A second bracketed address gets a different code from text that merely trails the
        // brackets.
        QTest::newRow("second bracket") << QStringLiteral("<a@example.org> <b@example.org>") << TooManyAddresses << none
                                        << none << none;
        QTest::newRow("text after brackets")
            << QStringLiteral("<a@example.org> trailing") << UnexpectedText << none << none << none;
        QTest::newRow("name without brackets")
            << QStringLiteral("Alice alice@example.org") << UnexpectedText << none << none << none;
        // A line break followed by a new header line is rejected as a disallowed character, not
        // parsed as a trailing part.
        QTest::newRow("header injection") << QStringLiteral("Alice <alice@example.org>\r\nBcc: eve@example.org")
                                          << DisallowedChar << none << none << none;
        // Line breaks are refused even inside a quoted name.
        QTest::newRow("line break in a quoted name")
            << QStringLiteral("\"A\nB\" <alice@example.org>") << DisallowedChar << none << none << none;
        QTest::newRow("special in the domain")
            << QStringLiteral("a@exa;mple.org") << DisallowedChar << none << none << none;
    }
    void splitAddress()
    {
        QFETCH(QString, address);
        QFETCH(EmailParseResult, result);
        QFETCH(QString, displayName);
        QFETCH(QString, addrSpec);
        QFETCH(QString, comment);
        // Each output starts with a placeholder, so every row also checks that the parser
        // overwrote or cleared it.
        QString name = QStringLiteral("stale");
        QString spec = QStringLiteral("stale");
        QString remark = QStringLiteral("stale");
        QCOMPARE(TvEmailAddress::splitAddress(address, name, spec, remark), result);
        QCOMPARE(name, displayName);
        QCOMPARE(spec, addrSpec);
        QCOMPARE(remark, comment);
    }

    void isValidSimpleAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("alice@example.org") << true;
        // A domain with a single label is accepted.
        QTest::newRow("one-label domain") << QStringLiteral("root@localhost") << true;
        QTest::newRow("plus and dots") << QStringLiteral("john.doe+lists@mail.example.org") << true;
        QTest::newRow("non-ASCII") << QStringLiteral("jörg@bücher.de") << true;
        // A bracketed address literal is accepted as the domain.
        QTest::newRow("address literal") << QStringLiteral("a@[192.0.2.1]") << true;
        QTest::newRow("hyphen inside a label") << QStringLiteral("a@my-host.example") << true;
        QTest::newRow("bare local part") << QStringLiteral("alice") << false;
        QTest::newRow("ends at the at sign") << QStringLiteral("alice@") << false;
        QTest::newRow("no local part") << QStringLiteral("@example.org") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank inside") << QStringLiteral("al ice@example.org") << false;
        // Surrounding blanks are not trimmed here, unlike in splitAddress(), so a trailing blank
        // fails.
        QTest::newRow("blank at the end") << QStringLiteral("alice@example.org ") << false;
        QTest::newRow("line break") << QStringLiteral("alice@example.org\n") << false;
        // A display name with brackets is refused, since only the bare address form is taken.
        QTest::newRow("name and brackets") << QStringLiteral("Alice <alice@example.org>") << false;
        QTest::newRow("two at signs") << QStringLiteral("a@b@example.org") << false;
        // Dots may not be doubled or end the local part, and domain labels may not be empty, end
        // with a dot or start with a hyphen.
        QTest::newRow("double dot") << QStringLiteral("a..b@example.org") << false;
        QTest::newRow("dot at the end of the local part") << QStringLiteral("a.@example.org") << false;
        QTest::newRow("empty domain label") << QStringLiteral("a@example..org") << false;
        QTest::newRow("trailing dot") << QStringLiteral("a@example.org.") << false;
        QTest::newRow("leading hyphen") << QStringLiteral("a@-example.org") << false;
        // An underscore is refused in the domain, while a hyphen inside a label is accepted.
        QTest::newRow("underscore in the domain") << QStringLiteral("a@ex_ample.org") << false;
    }
    void isValidSimpleAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(TvEmailAddress::isValidSimpleAddress(address), valid);
    }
};

// The parser needs no GUI, so the test runs with a core application only.
QTEST_GUILESS_MAIN(TvEmailAddressTest)
#include "tst_tvemailaddress.moc"
