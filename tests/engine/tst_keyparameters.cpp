/*
 * Checks that KeyParameters renders its settings as a key-generation parameter block between the
 * GnupgKeyParms tags, with one "Name:value" line per set field in a fixed order, and checks what
 * it logs while doing so. Most cases go through the data-driven block test. Each row carries a
 * protocol, a Setup functor that fills a fresh KeyParameters, and the lines expected between the
 * tags, and any record on the library's log category fails the row. Separate tests cover control
 * statements, the refusal of values that contain a line break (toString then returns an empty
 * string), and copy, assignment and move.
 */
#include <Vemo/engine/keyparameters.h>

#include "support/logcapture.h"

#include <QTest>

#include <functional>

using namespace Vemo;
using Vemo::Test::LogCapture;

namespace {
// LogCapture listens on this category, so each test can count the library's messages or require
// that there are none.
const QString libraryCategory = QStringLiteral("org.travo.nimbe.libvemo");
const QString openTag = QStringLiteral("<GnupgKeyParms format=\"internal\">");
const QString closeTag = QStringLiteral("</GnupgKeyParms>");

// Splitting at '\n' makes a failing QCOMPARE show the differing line; because the block ends with
// the closing tag and no newline, the last element is the tag itself.
QStringList lines(const KeyParameters &p)
{
    return p.toString().split(u'\n');
}
} // namespace

using Setup = std::function<void(KeyParameters &)>;
// Registers the std::function alias with Qt's metatype system, so QTest::addColumn<Setup> and
// QFETCH can carry a functor through the data table.
Q_DECLARE_METATYPE(Setup)

class KeyParametersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A default-constructed object has no protocol and no key type; it still renders a block, with
    // a bare Key-Usage line, and warns about the missing type.
    void defaultValue()
    {
        LogCapture capture({libraryCategory});
        const KeyParameters p;
        QCOMPARE(p.protocol(), KeyParameters::NoProtocol);
        // The empty Key-Usage line is written as it stands; the engine decides about it.
        QCOMPARE(p.toString(), openTag + QStringLiteral("\nKey-Usage:\n") + closeTag);
        // Exactly one warning for one toString call, so the missing type is reported once per
        // rendering.
        QCOMPARE(capture.count(QStringLiteral("KeyParameters::toString(): Key type is unset/empty")), 1);
    }

    // With OpenPGP, the %ask-passphrase statement comes first; Subkey-Usage is written before
    // Subkey-Length although the setters ran the other way round; and the expiry date is written
    // as yyyy-MM-dd.
    void openPGPKeyWithSubkey()
    {
        LogCapture capture({libraryCategory});
        KeyParameters p(KeyParameters::OpenPGP);
        p.setKeyType(GpgME::Subkey::AlgoRSA);
        p.setKeyLength(3072);
        // The flags are set as Sign | Certify but come out as "sign cert", so the output order is
        // fixed by toString and not by the caller.
        p.setKeyUsage(KeyUsage(KeyUsage::Sign | KeyUsage::Certify));
        p.setSubkeyType(GpgME::Subkey::AlgoRSA);
        p.setSubkeyLength(3072);
        p.setSubkeyUsage(KeyUsage(KeyUsage::Encrypt));
        p.setName(QStringLiteral("Alice Example"));
        p.setEmail(QStringLiteral("alice@example.org"));
        p.setExpirationDate(QDate(2030, 1, 31));
        const QStringList expected = {
            openTag,
            QStringLiteral("%ask-passphrase"),
            QStringLiteral("Key-Type:RSA"),
            QStringLiteral("Key-Length:3072"),
            QStringLiteral("Key-Usage:sign cert"),
            QStringLiteral("Subkey-Type:RSA"),
            QStringLiteral("Subkey-Usage:encrypt"),
            QStringLiteral("Subkey-Length:3072"),
            QStringLiteral("Expire-Date:2030-01-31"),
            QStringLiteral("Name-Real:Alice Example"),
            QStringLiteral("Name-Email:alice@example.org"),
            closeTag,
        };
        QCOMPARE(lines(p), expected);
        // A complete key type leaves nothing in the log; a single warning fails this test.
        QVERIFY(capture.records().isEmpty());
    }

    // Most rows use CMS, which adds no %ask-passphrase line, so their expected lists start at
    // Key-Type.
    void block_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("expected"); // the lines between the tags

        // Shared by rows that only need a key type, so that toString has no reason to warn.
        const auto rsa = [](KeyParameters &p) { p.setKeyType(GpgME::Subkey::AlgoRSA); };
        // A card key reference replaces the algorithm name with "card:" plus the reference, even
        // though an RSA key type was set first.
        QTest::newRow("card reference wins over the key type") << int(
            KeyParameters::CMS) << Setup([](KeyParameters &p) {
            p.setKeyType(GpgME::Subkey::AlgoRSA);
            p.setCardKeyRef(QStringLiteral("OPENPGP.1"));
        }) << QStringList {QStringLiteral("Key-Type:card:OPENPGP.1"), QStringLiteral("Key-Usage:")};
        // All five flags come out as "sign encrypt auth cert group", whatever order they were
        // OR-ed in, and the curve line follows the type line.
        QTest::newRow("curve and all usage flags")
            << int(KeyParameters::CMS) << Setup([](KeyParameters &p) {
                   p.setKeyType(GpgME::Subkey::AlgoEDDSA);
                   p.setKeyCurve(QStringLiteral("ed25519"));
                   p.setKeyUsage(KeyUsage(KeyUsage::Certify | KeyUsage::Sign | KeyUsage::Encrypt
                       | KeyUsage::Authenticate | KeyUsage::Group));
               })
            << QStringList {QStringLiteral("Key-Type:EdDSA"), QStringLiteral("Key-Curve:ed25519"),
                   QStringLiteral("Key-Usage:sign encrypt auth cert group")};
        // A null QDate counts as no expiry: no Expire-Date line is written.
        QTest::newRow("invalid expiry date") << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
            rsa(p);
            p.setExpirationDate(QDate());
        }) << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:")};
        // Without a subkey type, the subkey length, curve and usage are all left out.
        QTest::newRow("subkey fields without subkey type") << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
            rsa(p);
            p.setSubkeyLength(2048);
            p.setSubkeyCurve(QStringLiteral("cv25519"));
            p.setSubkeyUsage(KeyUsage(KeyUsage::Encrypt));
        }) << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:")};
        // Unlike Key-Usage, which is always written, an empty subkey usage produces no
        // Subkey-Usage line at all.
        QTest::newRow("subkey without usage")
            << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.setSubkeyType(GpgME::Subkey::AlgoECDH);
                   p.setSubkeyCurve(QStringLiteral("cv25519"));
               })
            << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"),
                   QStringLiteral("Subkey-Type:ECDH"), QStringLiteral("Subkey-Curve:cv25519")};
        // Under CMS, only the domain is converted to ACE form, and the non-ASCII local part stays
        // as it is; an address without '@' passes unchanged, and with two '@' everything up to the
        // last domain is kept.
        QTest::newRow("CMS address gets an ACE domain")
            << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.addEmail(QStringLiteral("J\u00f6rg@b\u00fccher.de"));
                   p.addEmail(QStringLiteral("no-at-sign"));
                   p.addEmail(QStringLiteral("a@b@b\u00fccher.de"));
               })
            << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"),
                   QStringLiteral("Name-Email:J\u00f6rg@xn--bcher-kva.de"), QStringLiteral("Name-Email:no-at-sign"),
                   QStringLiteral("Name-Email:a@b@xn--bcher-kva.de")};
        // Under OpenPGP the same kind of address keeps its non-ASCII domain.
        QTest::newRow("OpenPGP address unchanged")
            << int(KeyParameters::OpenPGP) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.addEmail(QStringLiteral("j@b\u00fccher.de"));
               })
            << QStringList {QStringLiteral("%ask-passphrase"), QStringLiteral("Key-Type:RSA"),
                   QStringLiteral("Key-Usage:"), QStringLiteral("Name-Email:j@b\u00fccher.de")};
        // DNS names are converted even without a protocol; values that cannot be converted, such
        // as "a b" and the empty string, are written unchanged, the empty one as a bare
        // "Name-DNS:", and URIs are never converted.
        QTest::newRow("domain names in ACE form under every protocol")
            << int(KeyParameters::NoProtocol) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.addDomainName(QStringLiteral("b\u00fccher.de"));
                   p.addDomainName(QStringLiteral("a b"));
                   p.addDomainName(QString());
                   p.addURI(QStringLiteral("https://b\u00fccher.de/"));
               })
            << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"),
                   QStringLiteral("Name-DNS:xn--bcher-kva.de"), QStringLiteral("Name-DNS:a b"),
                   QStringLiteral("Name-DNS:"), QStringLiteral("Name-URI:https://b\u00fccher.de/")};
        // Issuer-DN is written on its own.
        QTest::newRow("issuer without signing key")
            << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.setIssuerDN(QStringLiteral("CN=CA"));
               })
            << QStringList {
                   QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"), QStringLiteral("Issuer-DN:CN=CA")};
        // Signing-Key is dropped when no issuer is set.
        QTest::newRow("signing key without issuer") << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
            rsa(p);
            p.setSigningKey(QStringLiteral("GRIP"));
        }) << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:")};
        // The calls are made in a scrambled order, yet the output always runs Serial, Issuer-DN,
        // Signing-Key, Name-Real, Name-Comment, Name-DN, and setUseRandomSerial renders as
        // "random".
        QTest::newRow("CMS certificate fields in order")
            << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.setSigningKey(QStringLiteral("GRIP"));
                   p.setIssuerDN(QStringLiteral("CN=CA"));
                   p.setUseRandomSerial();
                   p.setDN(QStringLiteral("CN=Me"));
                   p.setComment(QStringLiteral("work"));
                   p.setName(QStringLiteral("Me"));
               })
            << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"),
                   QStringLiteral("Serial:random"), QStringLiteral("Issuer-DN:CN=CA"),
                   QStringLiteral("Signing-Key:GRIP"), QStringLiteral("Name-Real:Me"),
                   QStringLiteral("Name-Comment:work"), QStringLiteral("Name-DN:CN=Me")};
        // setEmail clears the addresses added before it, rather than appending.
        QTest::newRow("setEmail replaces the list")
            << int(KeyParameters::CMS) << Setup([rsa](KeyParameters &p) {
                   rsa(p);
                   p.addEmail(QStringLiteral("a@example.org"));
                   p.addEmail(QStringLiteral("b@example.org"));
                   p.setEmail(QStringLiteral("c@example.org"));
               })
            << QStringList {QStringLiteral("Key-Type:RSA"), QStringLiteral("Key-Usage:"),
                   QStringLiteral("Name-Email:c@example.org")};
    }

    // Each row starts from a fresh object, compares the whole rendered block, and fails on any log
    // record.
    void block()
    {
        QFETCH(int, protocol);
        QFETCH(Setup, setup);
        QFETCH(QStringList, expected);
        LogCapture capture({libraryCategory});
        // The protocol travels through the table as an int and is cast back here.
        KeyParameters p(static_cast<KeyParameters::Protocol>(protocol));
        setup(p);
        QCOMPARE(lines(p), QStringList {openTag} + expected + QStringList {closeTag});
        QVERIFY(capture.records().isEmpty());
    }

    // setControlStatements keeps only the entries that begin with '%', in their given order, and
    // warns once for each one it drops; controlStatements() then returns the kept list.
    void controlStatements()
    {
        LogCapture capture({libraryCategory});
        KeyParameters p(KeyParameters::CMS);
        p.setKeyType(GpgME::Subkey::AlgoRSA);
        p.setControlStatements(
            {QStringLiteral("%no-protection"), QStringLiteral("no-percent"), QStringLiteral("%transient-key")});
        QCOMPARE(
            p.controlStatements(), (QStringList {QStringLiteral("%no-protection"), QStringLiteral("%transient-key")}));
        QCOMPARE(capture.records().size(), 1);
        QCOMPARE(capture.records().first().type, QtWarningMsg);
        QCOMPARE(capture.records().first().message,
            QStringLiteral("Invalid control statement \" \"no-percent\" \". Control statements start with a %"));
        p.setName(QStringLiteral("Me"));
        // mid(3) skips the opening tag, Key-Type and Key-Usage (CMS adds no %ask-passphrase),
        // which shows that control statements come after the name fields and just before the
        // closing tag.
        QCOMPARE(lines(p).mid(3),
            (QStringList {QStringLiteral("Name-Real:Me"), QStringLiteral("%no-protection"),
                QStringLiteral("%transient-key"), closeTag}));
        // An empty list clears the statements set earlier.
        p.setControlStatements({});
        QVERIFY(p.controlStatements().isEmpty());
    }

    // A line break in any value would add parameters of its own; the whole block is refused.
    void lineBreaksAreRefused_data()
    {
        QTest::addColumn<Setup>("setup");
        const QString injected = QStringLiteral("x\n%no-protection");
        QTest::newRow("name") << Setup([=](KeyParameters &p) { p.setName(injected); });
        // A carriage return is refused just like a line feed.
        QTest::newRow("name with CR") << Setup([](KeyParameters &p) { p.setName(QStringLiteral("x\rName-Email:y")); });
        QTest::newRow("comment") << Setup([=](KeyParameters &p) { p.setComment(injected); });
        QTest::newRow("DN") << Setup([=](KeyParameters &p) { p.setDN(injected); });
        QTest::newRow("e-mail") << Setup([=](KeyParameters &p) { p.addEmail(injected); });
        QTest::newRow("domain") << Setup([=](KeyParameters &p) { p.addDomainName(injected); });
        QTest::newRow("URI") << Setup([=](KeyParameters &p) { p.addURI(injected); });
        QTest::newRow("serial") << Setup([=](KeyParameters &p) { p.setSerial(injected); });
        QTest::newRow("issuer") << Setup([=](KeyParameters &p) { p.setIssuerDN(injected); });
        // The signing key is only written together with an issuer, so an issuer is set here to
        // make the injected value reach the output.
        QTest::newRow("signing key") << Setup([=](KeyParameters &p) {
            p.setIssuerDN(QStringLiteral("CN=CA"));
            p.setSigningKey(injected);
        });
        QTest::newRow("curve") << Setup([=](KeyParameters &p) { p.setKeyCurve(injected); });
        QTest::newRow("subkey curve") << Setup([=](KeyParameters &p) { p.setSubkeyCurve(injected); });
        QTest::newRow("card reference") << Setup([=](KeyParameters &p) { p.setCardKeyRef(injected); });
        QTest::newRow("control statement")
            << Setup([](KeyParameters &p) { p.setControlStatements({QStringLiteral("%commit\nName-Real:x")}); });
    }

    // Each row injects a line break into one field of an otherwise valid OpenPGP key, and the
    // whole output must be empty.
    void lineBreaksAreRefused()
    {
        QFETCH(Setup, setup);
        LogCapture capture({libraryCategory});
        KeyParameters p(KeyParameters::OpenPGP);
        p.setKeyType(GpgME::Subkey::AlgoRSA);
        setup(p);
        QCOMPARE(p.toString(), QString());
        // One matching warning per refused rendering.
        QCOMPARE(capture.count(QStringLiteral("KeyParameters::toString(): refusing")), 1);
    }

    // Copies do not share state: changing b leaves a untouched, assignment takes over the source's
    // protocol and its address list, and a moved-from object can be assigned a new value.
    void valueSemantics()
    {
        KeyParameters a(KeyParameters::OpenPGP);
        a.setName(QStringLiteral("A"));
        a.addEmail(QStringLiteral("a@example.org"));
        KeyParameters b = a;
        b.setName(QStringLiteral("B"));
        b.addEmail(QStringLiteral("b@example.org"));
        QCOMPARE(a.name(), QStringLiteral("A"));
        QCOMPARE(a.emails().size(), size_t(1));
        QCOMPARE(b.protocol(), KeyParameters::OpenPGP);

        KeyParameters c(KeyParameters::CMS);
        c = b;
        QCOMPARE(c.protocol(), KeyParameters::OpenPGP);
        QCOMPARE(c.emails().size(), size_t(2));

        KeyParameters moved = std::move(c);
        QCOMPARE(moved.name(), QStringLiteral("B"));
        c = a; // a moved-from value can be assigned to
        QCOMPARE(c.name(), QStringLiteral("A"));
    }
};

// The test has no widgets, so QTEST_GUILESS_MAIN is enough.
QTEST_GUILESS_MAIN(KeyParametersTest)
#include "tst_keyparameters.moc"
