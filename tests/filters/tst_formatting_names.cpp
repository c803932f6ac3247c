/*
 * Checks how Vemo::Formatting turns user IDs, certifications and key IDs into text: names,
 * addresses, whole user IDs, summary and combo-box lines, key links and grouped hex IDs. Keys come
 * from the test key builder with their fields split as the engine would give them. The raw-field
 * overloads are fed through ptr(), so null and empty fields can be told apart. OpenPGP rows follow
 * the name, comment and address fields, while CMS rows read the subject DN, whose attribute order
 * cleanup() resets after each slot. Several tables check that the texts survive Latin-1 user IDs
 * and placeholder characters.
 */
#include <Vemo/filters/formatting.h>
#include <Vemo/filters/formatting_p.h>
#include <Vemo/keycache/dnattributes.h>
#include <Vemo/platform/tvemailaddress.h>

#include "support/keybuilder.h"

#include <QTest>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// Lower-case 40-digit fingerprint shared by every key built here; texts that show the key ID use
// its last 16 digits.
const char fpr40[] = "0123456789abcdef0123456789abcdef01234567";

// Null pointers stand for absent fields in the tables below.
const char *ptr(const QByteArray &s)
{
    // constData() of an empty but non-null array points to an empty string, so a row can tell an
    // empty field from an absent one.
    return s.isNull() ? nullptr : s.constData();
}

} // namespace

class FormattingNamesTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;

    GpgME::Key openPgpKey(const char *name, const char *email, const char *comment = nullptr)
    {
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::OpenPGP);
        b.subkey();
        // The text as the engine would have split it into these fields.
        QByteArray id = name;
        if (comment) {
            // Without a name the comment starts the text, with no leading blank.
            id += QByteArray(id.isEmpty() ? "(" : " (") + comment + ')';
        }
        if (email && *email) {
            const QByteArray field(email);
            const QByteArray address = field.contains('<') ? field.mid(field.indexOf('<')) : '<' + field + '>';
            id += (id.isEmpty() ? "" : " ") + address;
        }
        b.userID(id.isEmpty() ? "uid" : id.constData()).name(name).email(email).comment(comment);
        return b.key();
    }

    // A CMS key whose one user ID is the given subject DN.
    GpgME::Key cmsKey(const char *subject)
    {
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::CMS);
        b.subkey();
        b.userID(subject);
        return b.key();
    }

private Q_SLOTS:
    // Only prettyNameFollowsTheAttributeOrder sets an order. Resetting after each slot keeps the
    // default order for the other slots, which the default-order rows depend on.
    void cleanup() { DNAttributes::setOrder({}); }

    void prettyNameOfFields_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("expected");
        // Protocol 0 is OpenPGP and 1 is CMS. OpenPGP uses the name and comment and ignores the
        // id; CMS reads the id and ignores the name.
        QTest::newRow("OpenPGP name and comment")
            << 0 << QByteArray("x") << QByteArray("Alice") << QByteArray("work") << QStringLiteral("Alice (work)");
        QTest::newRow("OpenPGP name only")
            << 0 << QByteArray() << QByteArray("Alice") << QByteArray() << QStringLiteral("Alice");
        QTest::newRow("OpenPGP comment without name")
            << 0 << QByteArray("x") << QByteArray() << QByteArray("work") << QString();
        QTest::newRow("OpenPGP UTF-8") << 0 << QByteArray() << QByteArray("J\xc3\xbcrgen") << QByteArray()
                                       << QStringLiteral("J\u00fcrgen");
        // The CN value is trimmed of the blanks around it.
        QTest::newRow("CMS trimmed CN") << 1 << QByteArray("CN= Bob Leaf ,O=Test") << QByteArray("ignored")
                                        << QByteArray() << QStringLiteral("Bob Leaf");
        // Without a CN the whole DN is shown in the default order, which here moves OU before O
        // and puts C last.
        QTest::newRow("CMS without CN, default order") << 1 << QByteArray("C=DE,OU=Unit,O=Test") << QByteArray()
                                                       << QByteArray() << QStringLiteral("OU=Unit,O=Test,C=DE");
        QTest::newRow("no protocol") << 2 << QByteArray("CN=x") << QByteArray("Alice") << QByteArray() << QString();
    }

    void prettyNameOfFields()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, comment);
        QFETCH(QString, expected);
        QCOMPARE(prettyName(protocol, ptr(id), ptr(name), ptr(comment)), expected);
    }

    void prettyNameFollowsTheAttributeOrder()
    {
        // In the default order, L comes before O and C.
        const GpgME::Key key = cmsKey("O=Test,C=DE,L=Berlin");
        QCOMPARE(prettyName(key), QStringLiteral("L=Berlin,O=Test,C=DE"));
        // With C and O set, attributes outside the order, here L, are left out of every form
        // below.
        DNAttributes::setOrder({QStringLiteral("C"), QStringLiteral("O")});
        QCOMPARE(prettyName(key), QStringLiteral("C=DE,O=Test"));
        QCOMPARE(prettyDN("O=Test,C=DE,L=Berlin"), QStringLiteral("C=DE,O=Test"));
        QCOMPARE(prettyUserID(key.userID(0)), QStringLiteral("C=DE,O=Test"));
    }

    void signerIsNamedByTheOpenPgpRule()
    {
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::CMS);
        // The certified key is CMS, yet the signer is named from its split fields as for OpenPGP:
        // name and comment.
        b.userID("CN=Subject")
            .signature("AAAABBBBCCCCDDDD")
            .signerUserID("Carol (c) <carol@example.net>", "Carol", "carol@example.net", "c");
        const GpgME::Key key = b.key();
        const GpgME::UserID::Signature sig = key.userID(0).signature(0);
        QCOMPARE(prettyName(sig), QStringLiteral("Carol (c)"));
        QCOMPARE(prettyEMail(sig), QStringLiteral("carol@example.net"));
    }

    void prettyNameAndEMailOfFields_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("expected");
        const QString n = QStringLiteral("Alice");
        const QString e = QStringLiteral("alice@example.org");
        const QString c = QStringLiteral("work");
        QTest::newRow("all three") << 0 << n << e << c << QStringLiteral("Alice (work) <alice@example.org>");
        QTest::newRow("name and address") << 0 << n << e << QString() << QStringLiteral("Alice <alice@example.org>");
        QTest::newRow("name and comment") << 0 << n << QString() << c << QStringLiteral("Alice (work)");
        QTest::newRow("name only") << 0 << n << QString() << QString() << QStringLiteral("Alice");
        QTest::newRow("address and comment")
            << 0 << QString() << e << c << QStringLiteral("(work) <alice@example.org>");
        QTest::newRow("address only") << 0 << QString() << e << QString() << QStringLiteral("<alice@example.org>");
        QTest::newRow("comment only") << 0 << QString() << QString() << c << QString();
        QTest::newRow("nothing") << 0 << QString() << QString() << QString() << QString();
        // Protocol 2 gives an empty text even with all three fields set.
        QTest::newRow("no protocol") << 2 << n << e << c << QString();
        // Placeholders in key material stay as they are.
        QTest::newRow("placeholders") << 0 << QStringLiteral("%2") << QStringLiteral("%1") << QStringLiteral("%3")
                                      << QStringLiteral("%2 (%3) <%1>");
    }

    void prettyNameAndEMailOfFields()
    {
        QFETCH(int, protocol);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, comment);
        QFETCH(QString, expected);
        // The DN argument is empty, since these rows are OpenPGP or no protocol.
        QCOMPARE(prettyNameAndEMail(protocol, QString(), name, email, comment), expected);
    }

    void prettyNameAndEMailOfCms()
    {
        QCOMPARE(prettyNameAndEMail(1, QStringLiteral("CN=Bob,O=Test"), QStringLiteral("n"), QStringLiteral("e@x.org"),
                     QStringLiteral("c")),
            QStringLiteral("Bob"));
        // Without a CN the DN comes back as given; the other fields are ignored for CMS.
        QCOMPARE(prettyNameAndEMail(1, "O=Test", "n", "e@x.org", "c"), QStringLiteral("O=Test"));
    }

    void prettyNameAndEMailOfUserID()
    {
        // The 8-bit form takes the bare address out of the e-mail field.
        const GpgME::Key key = openPgpKey("Alice", "Alice <alice@example.org>", "work");
        QCOMPARE(prettyNameAndEMail(key), QStringLiteral("Alice (work) <alice@example.org>"));
        QCOMPARE(prettyNameAndEMail(key.userID(0)), QStringLiteral("Alice (work) <alice@example.org>"));
        QCOMPARE(prettyUserID(key.userID(0)), QStringLiteral("Alice (work) <alice@example.org>"));
        // The name-or-address form is the name and comment when there is a name.
        QCOMPARE(prettyNameOrEMail(key), QStringLiteral("Alice (work)"));
        // Without a name it falls back to the bare address.
        QCOMPARE(prettyNameOrEMail(openPgpKey(nullptr, "bob@example.org")), QStringLiteral("bob@example.org"));
    }

    void prettyEMailOfFields_data()
    {
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and address")
            << QByteArray("Alice <alice@example.org>") << QByteArray() << QStringLiteral("alice@example.org");
        // The e-mail field wins over the DN's EMAIL attribute.
        QTest::newRow("bare address") << QByteArray("alice@example.org") << QByteArray("CN=x,EMAIL=other@x.org")
                                      << QStringLiteral("alice@example.org");
        QTest::newRow("null address, DN e-mail by OID")
            << QByteArray() << QByteArray("CN=Bob,1.2.840.113549.1.9.1=#626F62406578616D706C652E636F6D")
            << QStringLiteral("bob@example.com");
        // When the field holds no address, the DN's EMAIL value is used, trimmed of the blanks
        // around it.
        QTest::newRow("unparsable address, DN e-mail")
            << QByteArray("no address") << QByteArray("CN=x,EMAIL= e@x.org ") << QStringLiteral("e@x.org");
        QTest::newRow("empty address, DN e-mail")
            << QByteArray("") << QByteArray("EMAIL=e@x.org") << QStringLiteral("e@x.org");
        QTest::newRow("nothing anywhere") << QByteArray("no address") << QByteArray("CN=x") << QString();
        // All-null input gives an empty text.
        QTest::newRow("all null") << QByteArray() << QByteArray() << QString();
    }

    void prettyEMailOfFields()
    {
        QFETCH(QByteArray, email);
        QFETCH(QByteArray, id);
        QFETCH(QString, expected);
        QCOMPARE(prettyEMail(ptr(email), ptr(id)), expected);
    }

    // The address is the bare address of the e-mail field read as a mailbox, whatever the field
    // holds; else the DN's. Plain addresses go a quicker way that must come to the same.
    void prettyEMailIsTheMailboxAddress_data()
    {
        QTest::addColumn<QString>("email");
        // 64 characters exceed the 63-character limit of a DNS label.
        const QString longLabel = QString(64, QLatin1Char('x'));
        const QString rows[] = {QStringLiteral("a@example.org"), QStringLiteral("A.B+tag@Example.ORG"),
            QStringLiteral("a!#$%&'*+-/=?^_`{|}~@x.org"), QStringLiteral("a..b@example.org"),
            QStringLiteral(".a@example.org"), QStringLiteral("a.@example.org"), QStringLiteral("a@b@example.org"),
            QStringLiteral("no-at-sign"), QStringLiteral("a@"), QStringLiteral("@example.org"),
            QStringLiteral("a@-x.org"), QStringLiteral("a@x-.org"), QStringLiteral("a@x..org"),
            QStringLiteral("a@x.") + longLabel, QStringLiteral("a@[1.2.3.4]"), QStringLiteral("a@[1.2.3.4"),
            QStringLiteral("a\\b@example.org"), QStringLiteral("a;b@x.org"), QStringLiteral("a:b@x.org"),
            QStringLiteral("a[b]@x.org"), QStringLiteral("\"quoted local\"@example.org"), QStringLiteral("\"q\"@x.org"),
            QStringLiteral("a b@x.org"), QStringLiteral("a\t@x.org"), QStringLiteral(" a@x.org"),
            QStringLiteral("a@x.org "), QStringLiteral("Name <a@x.org>"), QStringLiteral("<a@x.org>"),
            QStringLiteral("a@x.org (comment)"), QStringLiteral("a@x.org,b@x.org"), QStringLiteral("a@x.org)"),
            QStringLiteral("a@x.org>"), QStringLiteral("a\x7f@x.org"), QStringLiteral("j\u00f6rg@example.org"),
            QStringLiteral("a@ex\u00e4mple.org"), QStringLiteral("a\u00a0@x.org"), QString()};
        for (const QString &email : rows) {
            // An empty row name would be unreadable in the output, so the empty row is named
            // (empty).
            QTest::newRow(qPrintable(email.isEmpty() ? QStringLiteral("(empty)") : email)) << email;
        }
    }

    void prettyEMailIsTheMailboxAddress()
    {
        QFETCH(QString, email);
        QString name;
        QString address;
        QString comment;
        const bool split = TvEmailAddress::splitAddress(email, name, address, comment) == TvEmailAddress::AddressOk;
        // The expected text comes from splitting with TvEmailAddress: its address when the split
        // succeeds and yields one, else the DN's address.
        const QString expected = split && !address.isEmpty() ? address : QStringLiteral("dn@example.org");
        // The DN address appears in no row, so a result taken from the wrong source shows.
        QCOMPARE(prettyEMail(email.toUtf8().constData(), "CN=x,EMAIL=dn@example.org"), expected);
    }

    void prettyEMailOfKeySkipsUserIDsWithoutAddress()
    {
        auto b = arena.key();
        b.fingerprint(fpr40);
        // The first user ID has a name but no address, so the first address found is the second
        // user ID's.
        b.userID("Nobody").name("Nobody");
        b.userID("Second <second@example.org>").name("Second").email("second@example.org");
        b.userID("Third <third@example.org>").name("Third").email("third@example.org");
        QCOMPARE(prettyEMail(b.key()), QStringLiteral("second@example.org"));
        QCOMPARE(prettyEMail(openPgpKey("Only Name", nullptr)), QString());
        // A null key gives an empty text.
        QCOMPARE(prettyEMail(GpgME::Key()), QString());
    }

    void prettyUserIDOfCms_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QString>("expected");
        // The text is kept whole, blanks and parentheses included.
        QTest::newRow("parenthesised, kept whole")
            << QByteArray(" (a comment) ") << QByteArray() << QStringLiteral(" (a comment) ");
        // With the address in brackets, the bare address is shown.
        QTest::newRow("angle address") << QByteArray("<leaf@example.org>") << QByteArray("<leaf@example.org>")
                                       << QStringLiteral("leaf@example.org");
        // Holding no address, it is shown as it stands, never as nothing.
        QTest::newRow("unclosed angle address") << QByteArray("<leaf@example.org") << QByteArray("<leaf@example.org")
                                                << QStringLiteral("<leaf@example.org");
        QTest::newRow("DN") << QByteArray("CN=Leaf,O=Test") << QByteArray() << QStringLiteral("CN=Leaf,O=Test");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QString();
    }

    void prettyUserIDOfCms()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, email);
        QFETCH(QString, expected);
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::CMS);
        b.userID(ptr(id)).email(ptr(email));
        QCOMPARE(prettyUserID(b.key().userID(0)), expected);
    }

    void bareAddress_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QString>("expected");
        // For OpenPGP the bare address is the e-mail field without its brackets.
        QTest::newRow("OpenPGP in angle brackets")
            << 0 << QByteArray("A <a@x.org>") << QByteArray("<a@x.org>") << QStringLiteral("a@x.org");
        QTest::newRow("OpenPGP bare") << 0 << QByteArray("a@x.org") << QByteArray("a@x.org")
                                      << QStringLiteral("a@x.org");
        QTest::newRow("OpenPGP without e-mail") << 0 << QByteArray("Alice") << QByteArray() << QString();
        // Compared with the sender address of a mail: decoded as UTF-8 like the user ID.
        QTest::newRow("OpenPGP non-ASCII")
            << 0 << QByteArray("<\xc3\xa4@x.org>") << QByteArray("\xc3\xa4@x.org") << QStringLiteral("\u00e4@x.org");
        QTest::newRow("S/MIME non-ASCII angle address")
            << 1 << QByteArray("<\xc3\xa4@x.org>") << QByteArray() << QStringLiteral("\u00e4@x.org");
        // The DN's EMAIL value is trimmed.
        QTest::newRow("S/MIME DN") << 1 << QByteArray("CN=x,EMAIL= e@x.org") << QByteArray()
                                   << QStringLiteral("e@x.org");
        QTest::newRow("S/MIME DN without e-mail") << 1 << QByteArray("CN=x") << QByteArray() << QString();
        QTest::newRow("S/MIME angle address")
            << 1 << QByteArray("<e@x.org>") << QByteArray() << QStringLiteral("e@x.org");
        // gpgsm finds no certificate under an address whose bracket is never closed.
        QTest::newRow("S/MIME unclosed angle address") << 1 << QByteArray("<e@x.org") << QByteArray() << QString();
        QTest::newRow("S/MIME empty") << 1 << QByteArray() << QByteArray() << QString();
    }

    void bareAddress()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, email);
        QFETCH(QString, expected);
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::Protocol(protocol));
        b.userID(ptr(id)).email(ptr(email));
        // Qualified because the email variable fetched above hides the function.
        QCOMPARE(Formatting::email(b.key().userID(0)), expected);
    }

    // Keys made by older tools carry Latin-1 in their user IDs: every text shows the characters,
    // none a replacement character; valid UTF-8 is still read as UTF-8.
    void textsOfNonUtf8UserIDs_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("name_");
        QTest::addColumn<QString>("userID");
        QTest::addColumn<QString>("bareAddress");
        QTest::newRow("OpenPGP Latin-1 name and comment")
            << 0 << QByteArray("J\xf8rgen (b\xe6r) <j@x.dk>") << QByteArray("J\xf8rgen") << QByteArray("j@x.dk")
            << QByteArray("b\xe6r") << QStringLiteral("J\u00f8rgen (b\u00e6r)")
            << QStringLiteral("J\u00f8rgen (b\u00e6r) <j@x.dk>") << QStringLiteral("j@x.dk");
        QTest::newRow("OpenPGP Latin-1 address")
            << 0 << QByteArray("<j\xf8@x.dk>") << QByteArray() << QByteArray("j\xf8@x.dk") << QByteArray() << QString()
            << QStringLiteral("<j\u00f8@x.dk>") << QStringLiteral("j\u00f8@x.dk");
        QTest::newRow("OpenPGP UTF-8 stays UTF-8")
            << 0 << QByteArray("J\xc3\xb8rgen") << QByteArray("J\xc3\xb8rgen") << QByteArray() << QByteArray()
            << QStringLiteral("J\u00f8rgen") << QStringLiteral("J\u00f8rgen") << QString();
        // A lone lead byte is not valid UTF-8, so the bytes are read as Latin-1 and 0xC3 becomes
        // U+00C3.
        QTest::newRow("OpenPGP cut UTF-8 sequence")
            << 0 << QByteArray("J\xc3") << QByteArray("J\xc3") << QByteArray() << QByteArray()
            << QStringLiteral("J\u00c3") << QStringLiteral("J\u00c3") << QString();
        // The literal is split after \xb8 because the b that follows is a hex digit and would
        // extend the escape. Each DN value is decoded on its own, Latin-1 in CN and EMAIL and
        // UTF-8 in O, and the DN comes back reordered to CN, EMAIL, O.
        QTest::newRow("S/MIME Latin-1 and UTF-8 values")
            << 1
            << QByteArray("CN=J\xf8rgen,O=K\xc3\xb8"
                          "benhavn,EMAIL=j\xf8@x.dk")
            << QByteArray() << QByteArray() << QByteArray() << QStringLiteral("J\u00f8rgen")
            << QStringLiteral("CN=J\u00f8rgen,EMAIL=j\u00f8@x.dk,O=K\u00f8benhavn") << QStringLiteral("j\u00f8@x.dk");
        // A CMS user ID that is an angle address is shown without its brackets.
        QTest::newRow("S/MIME Latin-1 angle address")
            << 1 << QByteArray("<j\xf8@x.dk>") << QByteArray("j\xf8@x.dk") << QByteArray() << QByteArray() << QString()
            << QStringLiteral("j\u00f8@x.dk") << QStringLiteral("j\u00f8@x.dk");
    }

    void textsOfNonUtf8UserIDs()
    {
        QFETCH(int, protocol);
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, email);
        QFETCH(QByteArray, comment);
        QFETCH(QString, name_);
        QFETCH(QString, userID);
        QFETCH(QString, bareAddress);
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::Protocol(protocol));
        b.subkey();
        b.userID(ptr(id)).name(ptr(name)).email(ptr(email)).comment(ptr(comment));
        const GpgME::UserID uid = b.key().userID(0);
        QCOMPARE(prettyName(uid), name_);
        QCOMPARE(prettyUserID(uid), userID);
        QCOMPARE(Formatting::email(uid), bareAddress);
        // S/MIME rows check the address through email() only.
        if (protocol == GpgME::OpenPGP) {
            QCOMPARE(prettyEMail(uid), bareAddress);
        }
    }

    void latin1Signer()
    {
        auto b = arena.key();
        b.fingerprint(fpr40);
        b.userID("Subject")
            .signature("AAAABBBBCCCCDDDD")
            .signerUserID("J\xf8rgen <j\xf8@x.dk>", "J\xf8rgen", "j\xf8@x.dk", "b\xe6r");
        const GpgME::UserID::Signature sig = b.key().userID(0).signature(0);
        // Latin-1 signer fields give the name with its comment, like any other signer.
        QCOMPARE(prettyName(sig), QStringLiteral("J\u00f8rgen (b\u00e6r)"));
        QCOMPARE(prettyEMail(sig), QStringLiteral("j\u00f8@x.dk"));
    }

    // A user ID of a comment alone is shown as that comment; it has no name.
    void commentOnlyUserID()
    {
        const GpgME::Key key = openPgpKey(nullptr, nullptr, "Temporary key");
        QCOMPARE(prettyName(key.userID(0)), QString());
        QCOMPARE(prettyNameAndEMail(key.userID(0)), QString());
        QCOMPARE(prettyUserID(key.userID(0)), QStringLiteral("(Temporary key)"));
        QCOMPARE(nameAndEmailForSummaryLine(key), QStringLiteral("(Temporary key)"));
        QCOMPARE(nameAndEmailForSummaryLine(key.userID(0)), QStringLiteral("(Temporary key)"));
        // A split that holds nothing of the user ID "uid" leaves the whole user ID to show.
        QCOMPARE(nameAndEmailForSummaryLine(openPgpKey(nullptr, nullptr)), QStringLiteral("uid"));
        auto b = arena.key();
        b.fingerprint(fpr40).protocol(GpgME::OpenPGP);
        b.subkey();
        // An empty user ID text, rather than an absent one, gives an empty summary.
        b.userID("");
        QCOMPARE(nameAndEmailForSummaryLine(b.key()), QString());
    }

    void ids_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("keyID");
        QTest::addColumn<QString>("pretty");
        QTest::addColumn<QString>("accessible");
        // A null ID gives an empty text in all three forms, while an empty one still gets 0x, as
        // emptyIDs checks.
        QTest::newRow("null") << QByteArray() << QString() << QString() << QString();
        // Eight and sixteen digits come out in upper-case groups of four. The accessible form
        // spells out each character, puts commas between groups and keeps the case given.
        QTest::newRow("8 digits") << QByteArray("abcd1234") << QStringLiteral("0xABCD1234")
                                  << QStringLiteral("ABCD 1234") << QStringLiteral("a b c d, 1 2 3 4");
        // Ten digits are grouped by four, but the accessible form returns them unchanged.
        QTest::newRow("10 digits") << QByteArray("0123456789") << QStringLiteral("0x0123456789")
                                   << QStringLiteral("0123 4567 89") << QStringLiteral("0123456789");
        QTest::newRow("16 digits") << QByteArray("0123456789ABCDEF") << QStringLiteral("0x0123456789ABCDEF")
                                   << QStringLiteral("0123 4567 89AB CDEF")
                                   << QStringLiteral("0 1 2 3, 4 5 6 7, 8 9 A B, C D E F");
        // Forty digits get a double blank after the fifth group.
        QTest::newRow("40 digits") << QByteArray(fpr40) << QStringLiteral("0x0123456789ABCDEF0123456789ABCDEF01234567")
                                   << QStringLiteral("0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 4567")
                                   << QStringLiteral("0 1 2 3, 4 5 6 7, 8 9 a b, c d e f, 0 1 2 3, 4 5 6 7, 8 9 a b, "
                                                     "c d e f, 0 1 2 3, 4 5 6 7");
        // Not an engine ID: grouped as the expression groups any four characters.
        QTest::newRow("blanks") << QByteArray("ab cd 1234") << QStringLiteral("0xAB CD 1234")
                                << QStringLiteral("AB C D 12 34") << QStringLiteral("ab cd 1234");
        // With 64 digits the key ID keeps all of them, while the grouped forms show the first 50
        // in ten groups of five.
        const QByteArray fpr64 = QByteArray("0123456789").repeated(6) + "abcd";
        QTest::newRow("64 digits") << fpr64 << QStringLiteral("0x") + QString::fromLatin1(fpr64.toUpper())
                                   << QStringLiteral("01234 56789 01234 56789 01234 56789 01234 56789 01234 56789")
                                   << QStringLiteral("0 1 2 3 4, 5 6 7 8 9, 0 1 2 3 4, 5 6 7 8 9, 0 1 2 3 4, "
                                                     "5 6 7 8 9, 0 1 2 3 4, 5 6 7 8 9, 0 1 2 3 4, 5 6 7 8 9");
    }

    void ids()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, keyID);
        QFETCH(QString, pretty);
        QFETCH(QString, accessible);
        QCOMPARE(prettyKeyID(ptr(id)), keyID);
        QCOMPARE(prettyID(ptr(id)), pretty);
        QCOMPARE(accessibleHexID(ptr(id)), accessible);
        // Widths: 40 digits, nine blanks and the double blank's extra one make 50; 50 digits and
        // nine blanks make 59.
        if (id.size() == 40) {
            QCOMPARE(pretty.size(), 50);
        } else if (id.size() == 64) {
            QCOMPARE(pretty.size(), 59);
        }
    }

    void emptyIDs()
    {
        // An empty but non-null ID still gets the 0x prefix, unlike a null one.
        QCOMPARE(prettyKeyID(""), QStringLiteral("0x"));
        QCOMPARE(prettyID(""), QString());
        QCOMPARE(accessibleHexID(""), QString());
    }

    // The key rows tell from the digits whether the key ID's text is the end of the
    // fingerprint's: always as the texts themselves tell.
    void idEndsWithID_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("tail");
        const QByteArray fpr40 = "0123456789ABCDEF0123456789ABCDEF01234567";
        const QByteArray fpr64 = QByteArray("0123456789").repeated(6) + "ABCD";
        QTest::newRow("key ID at the end") << fpr40 << fpr40.right(16);
        QTest::newRow("lower-case fingerprint") << fpr40.toLower() << fpr40.right(16);
        QTest::newRow("lower-case key ID") << fpr40 << fpr40.right(16).toLower();
        QTest::newRow("other key ID") << fpr40 << QByteArray("FEDCBA9876543210");
        QTest::newRow("shifted by two") << fpr40 << fpr40.mid(22, 16);
        QTest::newRow("last eight") << fpr40 << fpr40.right(8);
        QTest::newRow("64 digits") << fpr64 << fpr64.right(16);
        QTest::newRow("the same ID") << fpr40.right(16) << fpr40.right(16);
        QTest::newRow("blanks") << QByteArray("0123 4567 89AB CDEF 0123 4567 89AB CDEF") << QByteArray("89ABCDEF");
        // An empty tail groups to an empty text, so the expected result is 0.
        QTest::newRow("empty key ID") << fpr40 << QByteArray();
    }

    void idEndsWithID()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, tail);
        // The expected value is derived from prettyID itself: the tail text's length when the
        // grouped ID ends with it, else 0. Example: the last 16 digits group as 89AB CDEF 0123
        // 4567, 19 characters.
        const QString tailText = prettyID(ptr(tail));
        const bool ends = !tailText.isEmpty() && prettyID(ptr(id)).endsWith(tailText);
        QCOMPARE(prettyIDEndsWithID(ptr(id), ptr(tail)), ends ? tailText.size() : 0);
        // A null ID is expected to give 0 whatever the tail.
        QCOMPARE(prettyIDEndsWithID(nullptr, ptr(tail)), 0);
    }

    void protocolNames()
    {
        QCOMPARE(displayName(GpgME::OpenPGP), QStringLiteral("OpenPGP"));
        QCOMPARE(displayName(GpgME::CMS), QStringLiteral("S/MIME"));
        QCOMPARE(displayName(GpgME::UnknownProtocol), QStringLiteral("Unknown"));
    }

    void summaryNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("comboBox");
        QTest::newRow("name and address")
            << QByteArray("Alice") << QByteArray("alice@example.org") << QStringLiteral("Alice <alice@example.org>")
            << QStringLiteral("Alice <alice@example.org> (89AB CDEF 0123 4567)");
        QTest::newRow("name only") << QByteArray("Alice") << QByteArray() << QStringLiteral("Alice")
                                   << QStringLiteral("Alice (89AB CDEF 0123 4567)");
        // Without a name the summary shows the bare address, and the combo box shows the address
        // in brackets.
        QTest::newRow("address only") << QByteArray() << QByteArray("alice@example.org")
                                      << QStringLiteral("alice@example.org")
                                      << QStringLiteral("<alice@example.org> (89AB CDEF 0123 4567)");
        // Placeholders in the name must come out unchanged in both texts.
        QTest::newRow("placeholders in the name")
            << QByteArray("%2 %3") << QByteArray("a@x.org") << QStringLiteral("%2 %3 <a@x.org>")
            << QStringLiteral("%2 %3 <a@x.org> (89AB CDEF 0123 4567)");
    }

    void summaryNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, email);
        QFETCH(QString, summary);
        QFETCH(QString, comboBox);
        const GpgME::Key key = openPgpKey(ptr(name), ptr(email));
        QCOMPARE(nameAndEmailForSummaryLine(key), summary);
        QCOMPARE(nameAndEmailForSummaryLine(key.userID(0)), summary);
        QCOMPARE(formatForComboBox(key), comboBox);
    }

    void keyLink()
    {
        // A null key gives no link.
        QCOMPARE(formatKeyLink(GpgME::Key()), QString());
        // The name holds HTML markup, an ampersand and quotes, so the expected link text shows
        // each of them escaped.
        const GpgME::Key key = openPgpKey("<b>Eve</b> & \"Co\"", nullptr);
        // The href is key: followed by the fingerprint as the key holds it.
        QCOMPARE(formatKeyLink(key),
            QStringLiteral("<a href=\"key:0123456789abcdef0123456789abcdef01234567\">&lt;b&gt;Eve&lt;/b&gt; &amp; "
                           "&quot;Co&quot;</a>"));
    }
};

QTEST_GUILESS_MAIN(FormattingNamesTest)
#include "tst_formatting_names.moc"
