/*
 * Tests the tool tips, summary lines, key links and validity sentences from the formatting
 * functions, using keys built in memory by a KeyArena. Each case builds a key, certificate or
 * group, calls the function under test and compares its HTML or plain text with an expected string
 * made by the same row helper. The row helper, the render helper and the date helper make the
 * expectations match the exact table markup and the locale-dependent dates. Every test needs the
 * locale set in initTestCase. The high-contrast cases run this same binary again as a child
 * process, and main sends those runs to runChild.
 */
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvcolorschememanager.h>

#include "support/keybuilder.h"
#include "support/timefactor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// Forty hex digits, used as the fingerprint of most keys here, so the tests can check the last
// sixteen digits as the key ID and can check the grouped fingerprint form.
const char fpr[] = "0123456789ABCDEF0123456789ABCDEF01234567";
constexpr long march5 = 1709640000; // 2024-03-05 12:00:00 UTC
// Length of a non-leap year in seconds; adding it to the creation time gives the expiry date in
// the full OpenPGP case.
constexpr long oneYear = 365L * 86400;
// Sets every bit in the low twelve, so a tool tip asks for each part at once; bits above this,
// such as 0x1000, are tested separately.
constexpr int allFlags = 0xFFF;

// Non-breaking space that the tool tip puts inside multi-word labels such as "Valid from", so a
// label is not wrapped across lines.
const QString nbsp = QString(QChar(0x00A0));

// Builds one table row the way the tool tip does: the label gets non-breaking spaces and a colon,
// and the value is inserted unchanged, so callers pass text that is already HTML-escaped (for
// example &lt; for <).
QString row(const QString &label, const QString &value)
{
    QString l = label;
    l.replace(QLatin1Char(' '), nbsp);
    return QStringLiteral("<tr><th>") + l + QStringLiteral(":</th><td>") + value + QStringLiteral("</td></tr>");
}

// Formats a time in the default locale's short form, which initTestCase fixes to US English so the
// expected dates are stable.
QString timeText(long t)
{
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(t), QLocale::ShortFormat);
}

// Bit flags that can be combined in one int, as in Disabled | Revoked; makeKey turns each bit into
// the matching key attribute.
enum State {
    None = 0,
    Revoked = 1,
    Expired = 2,
    Disabled = 4,
};

// Returns a builder and not a finished key, so callers can add user IDs, secrets or subkey fields
// before calling key(). With validated false the key list mode is Local only, which the validity
// sentence treats as "cannot be checked" in some cases.
Test::KeyBuilder makeKey(Test::KeyArena &arena, GpgME::Protocol protocol, int state, bool validated)
{
    auto b = arena.key();
    b.fingerprint(fpr).protocol(protocol).keyListMode(validated ? GpgME::Local | GpgME::Validate : GpgME::Local);
    // Each bit is tested with a mask, so state 3 (Revoked | Expired) marks the key both revoked
    // and expired.
    b.revoked(state & Revoked).expired(state & Expired).disabled(state & Disabled);
    // Gives the first subkey signing, certifying and encryption use and a fixed creation time,
    // which appears as "Valid from" and as "created" in summary lines.
    b.subkey().capabilities("sce").timestamp(march5);
    return b;
}

// The texts a reader sees, and the targets of every link in it.
struct Rendered
{
    QString text;
    QStringList links;
};

// Lets QTextDocument parse the HTML the way a Qt label would, so the checks see the text that is
// shown and not the raw markup.
Rendered render(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    Rendered r;
    r.text = doc.toPlainText();
    // Walks every fragment of every block, because anchors can sit anywhere; each anchor's href is
    // collected so that every link target can be checked.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor()) {
                r.links << format.anchorHref();
            }
        }
    }
    return r;
}

} // namespace

class FormattingToolTipsTest : public QObject
{
    Q_OBJECT

private:
    Test::KeyArena arena;

    // Makes count keys with fingerprints that differ only in their last digits. For example, i = 7
    // gives thirty-nine zeros and then 7, and a user ID "Key 7" with Full validity. Passing first
    // keeps fingerprints distinct when sets are joined, and canEncrypt false leaves out the
    // encryption capability.
    std::vector<GpgME::Key> numberedKeys(int count, bool canEncrypt = true, int first = 0)
    {
        std::vector<GpgME::Key> keys;
        for (int i = first; i < first + count; ++i) {
            auto b = arena.key();
            const QByteArray f = QByteArray::number(i).rightJustified(40, '0');
            b.fingerprint(f.constData()).keyListMode(GpgME::Local | GpgME::Validate);
            b.subkey().capabilities(canEncrypt ? "sce" : "sc").timestamp(march5);
            const QByteArray name = "Key " + QByteArray::number(i);
            b.userID(name.constData()).name(name.constData()).validity(GpgME::UserID::Full);
            keys.push_back(b.key());
        }
        return keys;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes the locale to US English, so dates render as 3/5/24 and the English strings below
        // match.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The high-contrast flag is read once per process, so this process must start without it,
        // or every expected colour below would change.
        QVERIFY(qEnvironmentVariableIsEmpty("VEMO_HIGH_CONTRAST_MODE"));
    }

    void noToolTip()
    {
        // Without a Validity bit and with flags 0, the tool tip is empty. A null key and a key of
        // unknown protocol give nothing even with every flag set.
        const GpgME::Key key = makeKey(arena, GpgME::OpenPGP, None, true).key();
        QCOMPARE(toolTip(key, 0), QString());
        QCOMPARE(toolTip(GpgME::Key(), allFlags), QString());
        QCOMPARE(toolTip(makeKey(arena, GpgME::UnknownProtocol, None, true).key(), allFlags), QString());
        // Bits without a part give no tool tip, and nothing after the validity sentence.
        QCOMPARE(toolTip(key, 0x020), QString());
        QCOMPARE(toolTip(key, 0x1000), QString());
        // An unused bit added to Validity changes nothing, and Validity alone produces the
        // sentence.
        QCOMPARE(toolTip(key, Validity | 0x020), toolTip(key, Validity));
        QVERIFY(!toolTip(key, Validity).isEmpty());
    }

    void wholeOpenPgpToolTip()
    {
        // Builds a secret, ultimately trusted EdDSA key with four user IDs: a primary one, a
        // revoked one, an invalid one and an ordinary one.
        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        b.secret().ownerTrust(GpgME::Key::Ultimate);
        b.record()->subkeys->pubkey_algo = GPGME_PK_EDDSA;
        b.record()->subkeys->length = 255;
        b.record()->subkeys->expires = march5 + oneYear;
        b.userID("Alice <alice@example.org>")
            .name("Alice")
            .email("alice@example.org")
            .validity(GpgME::UserID::Ultimate);
        b.userID("Alice Old <old@example.org>").name("Alice Old").email("old@example.org").revoked();
        b.userID("Alice Bad <bad@example.org>").name("Alice Bad").email("bad@example.org").invalid();
        b.userID("Alice Work <work@example.org>").name("Alice Work").email("work@example.org");
        const GpgME::Key key = b.key();

        // Only the primary user ID and the ordinary one appear: the revoked and invalid user IDs
        // are left out of the a.k.a. rows. Key ID is the last sixteen fingerprint digits, and the
        // fingerprint is split into groups of four with a double space after the fifth group.
        const QString expected = QStringLiteral("<table border=\"0\">")
            + row(QStringLiteral("User ID"), QStringLiteral("Alice &lt;alice@example.org&gt;"))
            + row(QStringLiteral("a.k.a."), QStringLiteral("Alice Work &lt;work@example.org&gt;"))
            + row(QStringLiteral("Valid from"), timeText(march5))
            + row(QStringLiteral("Valid until"), timeText(march5 + oneYear))
            + row(QStringLiteral("Type"), QStringLiteral("255-bit EdDSA (secret key available)"))
            + row(QStringLiteral("Usage"), QStringLiteral("Signing, Encryption, Certifying User IDs"))
            + row(QStringLiteral("Key ID"), QStringLiteral("89ABCDEF01234567"))
            + row(QStringLiteral("Fingerprint"), QStringLiteral("0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 4567"))
            + row(QStringLiteral("Certification trust"), QStringLiteral("ultimate"))
            + row(QStringLiteral("Stored"), QStringLiteral("on this computer")) + QStringLiteral("</table>");
        // Validity is left out of the flags so that no sentence comes before the table.
        QCOMPARE(toolTip(key, allFlags & ~Validity), expected);
        // Checks the helper itself, so a wrong label in the expectations cannot hide behind a
        // wrong helper.
        QVERIFY(row(QStringLiteral("Valid from"), QString()).contains(QStringLiteral("Valid\u00a0from:")));

        // The tool tip of one user ID shows only that one.
        const QString ofUserID = toolTip(key.userID(3), UserIDs);
        QCOMPARE(ofUserID,
            QStringLiteral("<table border=\"0\">")
                + row(QStringLiteral("User ID"), QStringLiteral("Alice Work &lt;work@example.org&gt;"))
                + QStringLiteral("</table>"));
    }

    void firstUserIDIsShownEvenWhenRevoked()
    {
        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        // The only user ID is revoked; it still fills the User ID row, unlike the revoked user IDs
        // after the first in the full case.
        b.userID("Old").name("Old").revoked();
        QCOMPARE(toolTip(b.key(), UserIDs),
            QStringLiteral("<table border=\"0\">") + row(QStringLiteral("User ID"), QStringLiteral("Old"))
                + QStringLiteral("</table>"));
    }

    void partsOfOpenPgpKeys()
    {
        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        // qualified() adds "(Qualified)" after Signing in the Usage row; the issuer fields are set
        // to show that they produce nothing for OpenPGP.
        b.qualified().issuerSerial("01").issuerName("CN=Issuer");
        b.record()->subkeys->pubkey_algo = GPGME_PK_RSA;
        b.record()->subkeys->length = 3072;
        // Capability "a" adds SSH Authentication to the Usage row, along with the uses set by
        // makeKey.
        b.subkey().capabilities("a");
        // A card number with is_cardkey set changes the Stored row from "on this computer" to the
        // smart card sentence with this serial.
        b.record()->subkeys->card_number = arena.string("D2760001240100000006090746250000");
        b.record()->subkeys->is_cardkey = 1;
        const GpgME::Key key = b.key();
        const QString frame = QStringLiteral("<table border=\"0\">%1</table>");
        // Serial number and issuer are S/MIME parts: no rows, no table.
        QCOMPARE(toolTip(key, SerialNumber | Issuer), QString());
        // No expiry was set, so only the Valid from row appears.
        QCOMPARE(toolTip(key, ValidityDates), frame.arg(row(QStringLiteral("Valid from"), timeText(march5))));
        QCOMPARE(toolTip(key, KeyType), frame.arg(row(QStringLiteral("Type"), QStringLiteral("3072-bit RSA"))));
        QCOMPARE(toolTip(key, Usage),
            frame.arg(row(QStringLiteral("Usage"),
                QStringLiteral("Signing (Qualified), Encryption, Certifying User IDs, SSH Authentication"))));
        QCOMPARE(toolTip(key, StorageLocation),
            frame.arg(row(QStringLiteral("Stored"),
                QStringLiteral("on SmartCard with serial no. D2760001240100000006090746250000"))));

        // With every capability cleared, the Usage row is still written, with an empty value.
        auto none = makeKey(arena, GpgME::OpenPGP, None, true);
        none.subkey().capabilities("");
        none.record()->subkeys->can_sign = 0;
        none.record()->subkeys->can_encrypt = 0;
        none.record()->subkeys->can_certify = 0;
        QCOMPARE(toolTip(none.key(), Usage), frame.arg(row(QStringLiteral("Usage"), QString())));
    }

    void partsOfSmimeCertificates_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<int>("validity");
        QTest::addColumn<QString>("trustRow");
        // Validity 5 and 4 are GpgME's Ultimate and Full. Only a root certificate gets the trust
        // row, and only Ultimate makes its issuer trusted.
        QTest::newRow("trusted root") << true << 5 << row(QStringLiteral("Trusted issuer?"), QStringLiteral("Yes"));
        QTest::newRow("untrusted root") << true << 4 << row(QStringLiteral("Trusted issuer?"), QStringLiteral("No"));
        QTest::newRow("not a root") << false << 5 << QString();
    }

    void partsOfSmimeCertificates()
    {
        QFETCH(bool, root);
        QFETCH(int, validity);
        QFETCH(QString, trustRow);
        auto b = makeKey(arena, GpgME::CMS, None, true);
        // The chain ID equals the key's own fingerprint for a root, which is what makes the
        // certificate count as a root. The issuer name holds <, & and >, to check that it is
        // escaped.
        b.issuerSerial("01").issuerName("CN=Root <&>,O=Test").chainID(root ? fpr : "FFFF");
        b.userID("CN=Root CA,O=Test").validity(GpgME::UserID::Validity(validity));
        b.userID("<root@example.org>").email("<root@example.org>").validity(GpgME::UserID::Validity(validity));
        const GpgME::Key key = b.key();
        // The first user ID becomes the Subject row, and the e-mail user ID is shown without its
        // angle brackets in the a.k.a. row.
        QCOMPARE(toolTip(key, SerialNumber | Issuer | UserIDs | CertificationTrust),
            QStringLiteral("<table border=\"0\">") + row(QStringLiteral("Serial number"), QStringLiteral("01"))
                + row(QStringLiteral("Issuer"), QStringLiteral("CN=Root &lt;&amp;&gt;,O=Test"))
                + row(QStringLiteral("Subject"), QStringLiteral("CN=Root CA,O=Test"))
                + row(QStringLiteral("a.k.a."), QStringLiteral("root@example.org")) + trustRow
                + QStringLiteral("</table>"));
    }

    // A user ID of a comment alone and one written in Latin-1 by an older tool: both show.
    void userIDsWithoutNameOrInLatin1()
    {
        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        // A user ID made only of a comment is shown as its comment in parentheses, without the
        // leading space.
        b.userID(" (Temporary key)").comment("Temporary key");
        // The byte 0xF8 alone is not valid UTF-8; the expected ø shows the name is decoded as
        // Latin-1 when UTF-8 fails.
        b.userID("J\xf8rgen <j@x.dk>").name("J\xf8rgen").email("j@x.dk");
        const GpgME::Key key = b.key();
        QCOMPARE(toolTip(key, UserIDs),
            QStringLiteral("<table border=\"0\">") + row(QStringLiteral("User ID"), QStringLiteral("(Temporary key)"))
                + row(QStringLiteral("a.k.a."), QStringLiteral("J\u00f8rgen &lt;j@x.dk&gt;"))
                + QStringLiteral("</table>"));
        QCOMPARE(toolTip(key.userID(0), UserIDs),
            QStringLiteral("<table border=\"0\">") + row(QStringLiteral("User ID"), QStringLiteral("(Temporary key)"))
                + QStringLiteral("</table>"));
        // The key's summary starts with the second user ID's e-mail, while the first user ID's own
        // summary starts with its comment.
        QVERIFY2(summaryLine(key).startsWith(QStringLiteral("j@x.dk (")), qPrintable(summaryLine(key)));
        QVERIFY2(summaryLine(key.userID(0)).startsWith(QStringLiteral("(Temporary key) (")),
            qPrintable(summaryLine(key.userID(0))));

        auto c = makeKey(arena, GpgME::CMS, None, true);
        // Two literals are needed because \xf8b would be read as one longer hex escape.
        c.issuerSerial("01").issuerName("CN=K\xf8"
                                        "benhavn CA");
        c.userID("CN=Leaf");
        QCOMPARE(toolTip(c.key(), Issuer),
            QStringLiteral("<table border=\"0\">")
                + row(QStringLiteral("Issuer"), QStringLiteral("CN=K\u00f8benhavn CA")) + QStringLiteral("</table>"));
    }

    void validitySentence_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("validated");
        QTest::addColumn<QList<int>>("validities");
        // -1 makes the test ask for the tool tip of the whole key; any other value is the index of
        // one user ID.
        QTest::addColumn<int>("userIDIndex"); // -1: the whole key
        QTest::addColumn<bool>("userIDRevoked");
        QTest::addColumn<QString>("expected");
        // 4 is GpgME's Full validity, which counts as certified; 3 (Marginal) and 0 do not.
        const QList<int> full = {4};
        const QString cannot = QStringLiteral("The validity cannot be checked at the moment.");
        const QString red = QStringLiteral("<font color=\"red\">%1</font>");
        // The rows show the order of precedence: disabled wins over revoked, and revoked wins over
        // expired. Only revoked and expired are shown in red.
        QTest::newRow("disabled and revoked")
            << 0 << int(Disabled | Revoked) << true << full << -1 << false << QStringLiteral("Disabled");
        QTest::newRow("revoked") << 0 << int(Revoked | Expired) << true << full << -1 << false
                                 << red.arg(QStringLiteral("Revoked"));
        QTest::newRow("revoked user ID") << 0 << int(None) << true << full << 0 << true
                                         << red.arg(QStringLiteral("Revoked"));
        QTest::newRow("expired") << 0 << int(Expired) << true << full << -1 << false
                                 << red.arg(QStringLiteral("Expired"));
        // Unvalidated OpenPGP keys cannot be checked, but revocation is still reported. S/MIME
        // reports revocation only when the key was validated.
        QTest::newRow("OpenPGP not validated") << 0 << int(None) << false << full << -1 << false << cannot;
        QTest::newRow("OpenPGP revoked, not validated")
            << 0 << int(Revoked) << false << full << -1 << false << red.arg(QStringLiteral("Revoked"));
        QTest::newRow("S/MIME revoked, not validated") << 1 << int(Revoked) << false << full << -1 << false << cannot;
        QTest::newRow("S/MIME revoked, validated")
            << 1 << int(Revoked) << true << full << -1 << false << red.arg(QStringLiteral("Revoked"));
        QTest::newRow("certified user ID")
            << 0 << int(None) << true << QList<int> {3, 4} << 1 << false << QStringLiteral("User ID is certified.");
        QTest::newRow("uncertified user ID")
            << 0 << int(None) << true << QList<int> {3, 4} << 0 << false << QStringLiteral("User ID is not certified.");
        QTest::newRow("all certified") << 0 << int(None) << true << QList<int> {4, 5} << -1 << false
                                       << QStringLiteral("All User IDs are certified.");
        // Counts the user IDs below Full: {5, 3, 4} has one, and {5, 3, 0} has two, giving the
        // numeral form.
        QTest::newRow("one not certified") << 0 << int(None) << true << QList<int> {5, 3, 4} << -1 << false
                                           << QStringLiteral("One User ID is not certified.");
        QTest::newRow("two not certified") << 0 << int(None) << true << QList<int> {5, 3, 0} << -1 << false
                                           << QStringLiteral("2 User IDs are not certified.");
    }

    void validitySentence()
    {
        QFETCH(int, protocol);
        QFETCH(int, state);
        QFETCH(bool, validated);
        QFETCH(QList<int>, validities);
        QFETCH(int, userIDIndex);
        QFETCH(bool, userIDRevoked);
        QFETCH(QString, expected);
        auto b = makeKey(arena, GpgME::Protocol(protocol), state, validated);
        for (int i = 0; i < validities.size(); ++i) {
            // Every user ID gets the same text. Only the one at userIDIndex is revoked, and only
            // when userIDRevoked is set.
            b.userID("uid").validity(GpgME::UserID::Validity(validities[i])).revoked(userIDRevoked && i == userIDIndex);
        }
        const GpgME::Key key = b.key();
        const QString tip = userIDIndex < 0 ? toolTip(key, Validity) : toolTip(key.userID(userIDIndex), Validity);
        QCOMPARE(tip, expected);
        // With more parts the sentence comes first, before the table.
        const QString withTable
            = userIDIndex < 0 ? toolTip(key, Validity | KeyID) : toolTip(key.userID(userIDIndex), Validity | KeyID);
        // Asking also for the Key ID row checks that the sentence is put right before the table,
        // with no separator.
        QVERIFY(withTable.startsWith(expected + QStringLiteral("<table border=\"0\">")));
    }

    void neverExpiringKeyHasNoValidUntil()
    {
        const GpgME::Key key = makeKey(arena, GpgME::OpenPGP, None, true).key();
        // makeKey never sets an expiry, so the Valid until row must be missing.
        const QString tip = toolTip(key, ValidityDates);
        QVERIFY(tip.contains(QStringLiteral("Valid\u00a0from:")));
        QVERIFY(!tip.contains(QStringLiteral("Valid\u00a0until:")));
    }

    void groupToolTip_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QString>("remainder");
        QTest::newRow("one key") << 1 << 1 << QString();
        QTest::newRow("20 keys") << 20 << 20 << QString();
        // Up to 20 keys are all listed. Above that only 19 are listed, and the rest are counted:
        // 21 keys give 19 lines and "2 more".
        QTest::newRow("21 keys") << 21 << 19 << QStringLiteral("<br>and 2 more keys");
        QTest::newRow("22 keys") << 22 << 19 << QStringLiteral("<br>and 3 more keys");
    }

    void groupToolTip()
    {
        QFETCH(int, count);
        QFETCH(int, listed);
        QFETCH(QString, remainder);
        const KeyGroup group(
            QStringLiteral("g"), QStringLiteral("G"), numberedKeys(count), KeyGroup::ApplicationConfig);
        // The expected tool tip is the validity paragraph, then a Keys paragraph with one summary
        // line per key, all joined by newlines.
        QStringList lines = {QStringLiteral("<p>All keys are certified.</p>"), QStringLiteral("<p>Keys:")};
        auto it = group.keys().cbegin();
        for (int i = 0; i < listed; ++i, ++it) {
            lines << QStringLiteral("<br>") + summaryLine(*it);
        }
        if (!remainder.isEmpty()) {
            lines << remainder;
        }
        lines << QStringLiteral("</p>");
        QCOMPARE(toolTip(group, allFlags), lines.join(QLatin1Char('\n')));
        // Without the validity bit, no validity paragraph, also for flags 0.
        lines.removeFirst();
        QCOMPARE(toolTip(group, 0), lines.join(QLatin1Char('\n')));
        // With Validity the text is the bare sentence, without paragraph tags and without the key
        // list.
        QCOMPARE(toolTip(group, Validity), QStringLiteral("All keys are certified."));
    }

    void specialGroupToolTips()
    {
        // A null group gives an empty tool tip, while a named group without keys gives a sentence.
        QCOMPARE(toolTip(KeyGroup(), allFlags), QString());
        QCOMPARE(toolTip(KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {}, KeyGroup::GnuPGConfig), allFlags),
            QStringLiteral("This group does not contain any keys."));
        std::vector<GpgME::Key> keys = numberedKeys(2);
        // first = 2 keeps the third key's fingerprint apart from the first two, and it has no
        // encryption capability.
        keys.push_back(numberedKeys(1, false, 2).front());
        const KeyGroup cannotEncrypt(QStringLiteral("g"), QStringLiteral("G"), keys, KeyGroup::GnuPGConfig);
        const QString warning = QStringLiteral(
            "Some of the certificates in this group cannot be used for encryption. Using this group can lead to "
            "unexpected results.");
        // One key that cannot encrypt makes the warning the whole tool tip, whatever flags are
        // passed.
        QCOMPARE(toolTip(cannotEncrypt, Validity), warning);
        QCOMPARE(toolTip(cannotEncrypt, 0), warning);
    }

    void validityStatement_data()
    {
        QTest::addColumn<QList<int>>("protocols");
        QTest::addColumn<QList<bool>>("validated");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QList<int>>("validities");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all certified") << QList<int> {0, 0} << QList<bool> {true, true} << QList<int> {0, 0}
                                       << QList<int> {4, 5} << QStringLiteral("All keys are certified.");
        // Unlike the single-key sentence, a group of unvalidated OpenPGP keys still counts as
        // certified. An unvalidated S/MIME key makes the whole group uncheckable.
        QTest::newRow("OpenPGP, not validated, certified")
            << QList<int> {0, 0} << QList<bool> {false, false} << QList<int> {0, 0} << QList<int> {4, 5}
            << QStringLiteral("All keys are certified.");
        QTest::newRow("S/MIME validated") << QList<int> {1, 0} << QList<bool> {true, true} << QList<int> {0, 0}
                                          << QList<int> {4, 3} << QStringLiteral("Some keys are not certified.");
        QTest::newRow("S/MIME not validated")
            << QList<int> {1, 0} << QList<bool> {false, true} << QList<int> {0, 0} << QList<int> {4, 4}
            << QStringLiteral("The validity of the keys cannot be checked at the moment.");
        // One expired key moves the group to the revoked-or-expired sentence, although every user
        // ID is Full.
        QTest::newRow("a bad key") << QList<int> {0, 0} << QList<bool> {true, true} << QList<int> {0, int(Expired)}
                                   << QList<int> {4, 4}
                                   << QStringLiteral("Some keys are revoked, expired, disabled, or invalid.");
    }

    void validityStatement()
    {
        QFETCH(QList<int>, protocols);
        QFETCH(QList<bool>, validated);
        QFETCH(QList<int>, states);
        QFETCH(QList<int>, validities);
        QFETCH(QString, expected);
        std::vector<GpgME::Key> keys;
        for (int i = 0; i < protocols.size(); ++i) {
            auto b = makeKey(arena, GpgME::Protocol(protocols[i]), states[i], validated[i]);
            // Overrides makeKey's shared fingerprint so the keys differ inside the group.
            const QByteArray f = QByteArray::number(i).rightJustified(40, '0');
            b.fingerprint(f.constData());
            b.userID("uid").validity(GpgME::UserID::Validity(validities[i]));
            keys.push_back(b.key());
        }
        const KeyGroup group(QStringLiteral("g"), QStringLiteral("G"), keys, KeyGroup::GnuPGConfig);
        QCOMPARE(toolTip(group, Validity), expected);
        // The group tool tip with Validity alone is the same text that validity returns.
        QCOMPARE(Formatting::validity(group), expected);
    }

    void summaryLines()
    {
        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        b.userID("Alice <alice@example.org>").name("Alice").email("alice@example.org").validity(GpgME::UserID::Full);
        b.userID("Work").name("Alice Work").validity(GpgME::UserID::Marginal);
        const GpgME::Key key = b.key();
        // The key is "not certified" because its second user ID is only Marginal, while user ID 0
        // on its own is Full and certified. The first user ID gives the key's text.
        QCOMPARE(
            summaryLine(key), QStringLiteral("Alice <alice@example.org> (not certified, OpenPGP, created: 3/5/24)"));
        QCOMPARE(summaryLine(key.userID(0)),
            QStringLiteral("Alice <alice@example.org> (certified, OpenPGP, created: 3/5/24)"));
        QCOMPARE(summaryLine(key.userID(1)), QStringLiteral("Alice Work (not certified, OpenPGP, created: 3/5/24)"));

        auto cms = makeKey(arena, GpgME::CMS, Revoked, true);
        cms.userID("CN=Leaf,O=Test").validity(GpgME::UserID::Full);
        // For S/MIME the summary uses the common name from the subject, and revocation replaces
        // the certified state.
        QCOMPARE(summaryLine(cms.key()), QStringLiteral("Leaf (revoked, S/MIME, created: 3/5/24)"));
    }

    void groupSummaryLines_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // Source 1, 2 and 3 add nothing, nothing and ", tag". 0 and any value outside the enum,
        // such as 7, add ", unknown origin". The key count uses the singular only for 1, so 0 keys
        // is plural.
        QTest::newRow("application, one key") << 1 << 1 << QStringLiteral("Friends (1 key, all certified)");
        QTest::newRow("engine, two keys") << 2 << 2 << QStringLiteral("Friends (2 keys, all certified)");
        QTest::newRow("engine, no keys") << 2 << 0 << QStringLiteral("Friends (0 keys, all certified)");
        QTest::newRow("tag") << 3 << 3 << QStringLiteral("Friends (3 keys, all certified, tag)");
        QTest::newRow("unknown, one key") << 0 << 1 << QStringLiteral("Friends (1 key, all certified, unknown origin)");
        QTest::newRow("out of range") << 7 << 2 << QStringLiteral("Friends (2 keys, all certified, unknown origin)");
    }

    void groupSummaryLines()
    {
        QFETCH(int, source);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const KeyGroup group(
            QStringLiteral("g"), QStringLiteral("Friends"), numberedKeys(count), KeyGroup::Source(source));
        QCOMPARE(summaryLine(group), expected);
    }

    // Key material with markup, a link and placeholders must show as written wherever it goes.
    void hostileUserID()
    {
        // Key material with tags, a link, an image, Qt-style %1/%2 placeholders and an entity,
        // used to check that markup in keys is escaped and that placeholders are not filled again.
        const QByteArray hostile = "<b>Mallory</b> <a href=\"https://evil.example/\">click</a> "
                                   "<img src=\"file:///etc/passwd\"> %1%2 &amp; '";
        const QString hostileText = QString::fromUtf8(hostile);
        const QByteArray uid = hostile + " <m@evil.example>";

        auto b = makeKey(arena, GpgME::OpenPGP, None, true);
        // The comment part also carries %2 and a tag, so the user ID text differs from the name
        // alone.
        b.userID((hostile + " (%2<i>) <m@evil.example>").constData())
            .name(hostile.constData())
            .email("m@evil.example")
            .comment("%2<i>")
            .validity(GpgME::UserID::Full);
        b.userID(uid.constData()).name(hostile.constData()).email("m2@evil.example").validity(GpgME::UserID::Full);
        // The card serial is also displayed in the Stored row, so it gets the same material.
        b.record()->subkeys->card_number = arena.string(hostile.constData());
        b.record()->subkeys->is_cardkey = 1;
        const GpgME::Key key = b.key();

        const QByteArray dn = "CN=" + hostile + ",O=<a href=x>%1";
        auto c = makeKey(arena, GpgME::CMS, None, true);
        // The serial number, the issuer and the subject of the certificate all carry the material;
        // the chain ID makes it a root.
        c.issuerSerial(hostile.constData()).issuerName(dn.constData()).chainID(fpr);
        c.userID(dn.constData()).validity(GpgME::UserID::Ultimate);
        const GpgME::Key cert = c.key();

        // A subject whose common name decodes to markup.
        auto e = makeKey(arena, GpgME::CMS, None, true);
        // Backslash escapes in the distinguished name decode to real tags in the common name.
        // prettyName returns the decoded name and prettyUserID returns the raw string.
        e.userID("CN=\\<b\\>Mallory\\</b\\> %1%2,O=Test").validity(GpgME::UserID::Full);
        const GpgME::Key escapedCert = e.key();
        QCOMPARE(prettyName(escapedCert), QStringLiteral("<b>Mallory</b> %1%2"));
        QCOMPARE(prettyUserID(escapedCert.userID(0)), QStringLiteral("CN=\\<b\\>Mallory\\</b\\> %1%2,O=Test"));

        // The group's display name is the material itself, to cover group tool tips.
        const KeyGroup group(QStringLiteral("g"), hostileText, {key}, KeyGroup::ApplicationConfig);

        const QList<std::pair<const char *, QString>> richTexts = {
            {"key link", formatKeyLink(key)},
            {"key tool tip", toolTip(key, allFlags)},
            {"user-ID tool tip", toolTip(key.userID(0), allFlags)},
            {"certificate tool tip", toolTip(cert, allFlags)},
            {"certificate user-ID tool tip", toolTip(cert.userID(0), allFlags)},
            {"group tool tip", toolTip(group, allFlags)},
            {"group tool tip without validity", toolTip(group, 0)},
            {"escaped subject link", formatKeyLink(escapedCert)},
            {"escaped subject tool tip", toolTip(escapedCert, allFlags)},
        };
        // No raw tag or foreign link may appear in the HTML. Once rendered, the reader must see
        // the material as written, and each link must use the key: scheme.
        for (const auto &[what, html] : richTexts) {
            QVERIFY2(!html.contains(QStringLiteral("<b>")), what);
            QVERIFY2(!html.contains(QStringLiteral("<i>")), what);
            QVERIFY2(!html.contains(QStringLiteral("<img")), what);
            QVERIFY2(!html.contains(QStringLiteral("<a href=\"https")), what);
            QVERIFY2(!html.contains(QStringLiteral("<a href=x")), what);
            const Rendered r = render(html);
            const QByteArray kind(what);
            // The two escaped-subject entries are expected to show the decoded name and the raw
            // user ID, not the shared material.
            const QString shown = kind == "escaped subject link" ? prettyName(escapedCert)
                : kind == "escaped subject tool tip"             ? prettyUserID(escapedCert.userID(0))
                                                                 : hostileText;
            QVERIFY2(r.text.contains(shown), qPrintable(QString::fromLatin1(what) + QStringLiteral(": ") + r.text));
            for (const QString &link : r.links) {
                QVERIFY2(link.startsWith(QStringLiteral("key:")), qPrintable(link));
            }
        }
        // A key link has exactly one anchor, pointing at the key's fingerprint.
        QCOMPARE(render(formatKeyLink(key)).links, QStringList {QStringLiteral("key:") + QString::fromLatin1(fpr)});
        QVERIFY(render(toolTip(key, UserIDs)).text.contains(hostileText + QStringLiteral(" (%2<i>) <m@evil.example>")));
        QVERIFY(render(toolTip(cert, Issuer)).text.contains(QStringLiteral(",O=<a href=x>%1")));
        QVERIFY(render(toolTip(key, StorageLocation)).text.contains(QStringLiteral("serial no. ") + hostileText));

        // The plain texts keep the material unchanged: placeholders are not filled twice.
        QCOMPARE(summaryLine(key),
            hostileText + QStringLiteral(" (%2<i>) <m@evil.example> (certified, OpenPGP, created: 3/5/24)"));
        QCOMPARE(summaryLine(group), hostileText + QStringLiteral(" (1 key, all certified)"));
        // The combo-box text simplifies whitespace in the name and appends the key ID in groups of
        // four.
        QCOMPARE(formatForComboBox(key),
            hostileText.simplified() + QStringLiteral(" (%2<i>) <m@evil.example> (89AB CDEF 0123 4567)"));
    }

    // The flag is read once per process: each setting runs in a child process.
    void highContrast_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("expected");
        // High contrast uses bold instead of red, unless a colour scheme has been chosen, which
        // brings the red back.
        QTest::newRow("high contrast") << QStringLiteral("1") << QString()
                                       << QStringLiteral("<strong>Revoked</strong>|<strong>Expired</strong>");
        QTest::newRow("high contrast, scheme chosen")
            << QStringLiteral("1") << QStringLiteral("Breeze")
            << QStringLiteral("<font color=\"red\">Revoked</font>|<font color=\"red\">Expired</font>");
        QTest::newRow("no high contrast")
            << QStringLiteral("0") << QString()
            << QStringLiteral("<font color=\"red\">Revoked</font>|<font color=\"red\">Expired</font>");
    }

    void highContrast()
    {
        QFETCH(QString, environment);
        QFETCH(QString, scheme);
        QFETCH(QString, expected);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sets the flag only for the child; the parent checked in initTestCase that it is unset.
        env.insert(QStringLiteral("VEMO_HIGH_CONTRAST_MODE"), environment);
        child.setProcessEnvironment(env);
        QStringList args = {QStringLiteral("--child")};
        if (!scheme.isEmpty()) {
            args << scheme;
        }
        // Runs this same binary, which main sends to runChild when it sees --child; the scheme, if
        // any, is passed as the second argument.
        child.start(QCoreApplication::applicationFilePath(), args);
        // A finished child with exit code 0 is required before its output is compared.
        QVERIFY(child.waitForFinished(Vemo::Test::scaledMs(30000)));
        QCOMPARE(child.exitCode(), 0);
        // trimmed() removes the newline that runChild prints after its result.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput().trimmed()), expected);
    }
};

// Child side of highContrast: builds a revoked key and an expired key and prints their validity
// sentences joined by '|', for the parent to read from standard output.
static int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // argv[1] is --child, so a third argument is the name of the colour scheme to activate before
    // anything is formatted.
    if (argc >= 3) {
        TvColorSchemeManager::instance()->activateScheme(QString::fromLocal8Bit(argv[2]));
    }
    Test::KeyArena arena;
    QString out;
    {
        const GpgME::Key revoked = makeKey(arena, GpgME::OpenPGP, Revoked, true).key();
        const GpgME::Key expired = makeKey(arena, GpgME::OpenPGP, Expired, true).key();
        out = toolTip(revoked, Validity) + QLatin1Char('|') + toolTip(expired, Validity);
    }
    std::printf("%s\n", out.toUtf8().constData());
    return 0;
}

int main(int argc, char **argv)
{
    // Checks for --child before any QApplication exists, so the child runs with only a
    // QCoreApplication and never starts the test runner.
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    QApplication app(argc, argv);
    FormattingToolTipsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formatting_tooltips.moc"
