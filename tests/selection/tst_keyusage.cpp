// The key usage check against the fixture's keys, keys made here by the engine (with names in
// other scripts, and whose encryption or signing subkeys are all revoked or expired), hand-made
// keys for what the engine does not make (invalid keys, keys without signing subkey, revoked user
// IDs), and the two columns through which the key selection dialog shows keys: texts, tool tips
// and the status icons.

#include <Vemo/filters/formatting.h>
#include <Vemo/selection/keylistview.h>
#include <Vemo/selection/keyselectioncolumns_p.h>
#include <Vemo/selection/keyusagemask.h>

#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QTextDocument>

#include <gpgme++/key.h>

#include <functional>
#include <map>
#include <memory>

using namespace Vemo;
using Usage = KeySelectionKeyUsage;

namespace {

// Logging category that both the key usage check and the column strategy write to; LogCapture
// listens on it so each test can compare the exact debug and warning lines.
const QString uiCategory = QStringLiteral("org.travo.nimbe.vemo_ui");

// Icons are compared as 22 by 22 pixel images, because QImage equality compares pixels while two
// QIcon objects for the same artwork need not compare equal.
QImage picture(const QIcon &icon)
{
    return icon.pixmap(22, 22).toImage();
}

QImage resourceIcon(const QString &name)
{
    // Looks an icon up by name under the library's resource prefix, so resourceIcon("key_ok")
    // gives the reference picture a strategy icon must match.
    return picture(QIcon(QStringLiteral(":/libvemora/") + name));
}

// The tool tip as shown, one "label: value" per table row.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    // QTextDocument puts each table cell on its own line, so a label cell ending in ": " is
    // followed by a newline; the replace joins it to the value, turning "Status: \nThe key can be
    // used." into "Status: The key can be used.".
    return document.toPlainText().replace(QStringLiteral(": \n"), QStringLiteral(": "));
}

} // namespace

// Each slot below looks keys up by name through key(), so initTestCase must fill built before any
// test runs, and cleanupTestCase drops them again.
class KeyUsageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Test::KeyArena> arena;
    // Hand-made keys by name; every other name is a role of the fixture.
    std::map<QString, GpgME::Key> built;

    // Names in built win; any other name goes to the fixture, so a hand-made key can never be
    // shadowed by a fixture role of the same name, and the reverse lookup never happens.
    GpgME::Key key(const QString &name) const
    {
        const auto it = built.find(name);
        return it != built.end() ? it->second : Test::fixtureKey(name);
    }

    // An OpenPGP key from a validating listing, with one subkey and one user ID, then adjusted.
    void build(const QString &name, const char *capabilities, GpgME::UserID::Validity validity,
        const std::function<void(Test::KeyBuilder &, Test::UserIDBuilder &)> &adjust = {})
    {
        // The fingerprint comes from the count of keys built so far: the first call gives "1"
        // padded on the left with 39 'A's to 40 characters, the second "2", and so on, so each new
        // name gets a distinct fingerprint.
        const QByteArray fpr = QByteArray::number(qulonglong(built.size() + 1)).rightJustified(40, 'A');
        Test::KeyBuilder builder = arena->key();
        // Local | Validate marks the key as coming from a validating listing; the unvalidated keys
        // below overwrite this with Local alone.
        builder.fingerprint(fpr.constData()).keyListMode(GpgME::Local | GpgME::Validate);
        builder.subkey().capabilities(capabilities);
        Test::UserIDBuilder userID = builder.userID("Hand Made <hand@example.net>");
        userID.validity(validity);
        if (adjust) {
            // The adjustment runs after the defaults, so it can override the list mode, the key ID
            // or the user ID text set here.
            adjust(builder, userID);
        }
        // The builder's key is stored under the name; a repeated name would replace the earlier
        // key.
        built[name] = builder.key();
    }

    // A key the engine makes in the test's home, listed with validation.
    void make(const QString &name, const QString &userId, const QString &usage, const QStringList &options,
        const std::function<bool(const QByteArray &)> &adjust)
    {
        const QByteArray fpr
            = Test::makeKey(userId, QStringLiteral("ed25519"), usage, QStringLiteral("never"), options);
        // An empty fingerprint means the engine made no key; QVERIFY then records the failure and
        // returns from make only, so initTestCase carries on with the next key.
        QVERIFY(!fpr.isEmpty());
        // The adjustment adds or revokes subkeys on the new key and must report success, or the
        // key would not have the shape its test rows expect.
        QVERIFY(adjust(fpr));
        // The key is listed again with validation after the adjustment, so the stored key carries
        // the subkeys and validities the engine now reports, not those from before the change.
        for (const GpgME::Key &k : Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::Validate)) {
            if (fpr == k.primaryFingerprint()) {
                built[name] = k;
            }
        }
        // Fails with the name as message when no listed key had the new fingerprint.
        QVERIFY2(built.count(name), qPrintable(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        arena = std::make_unique<Test::KeyArena>();
        using V = GpgME::UserID;
        // The "sce" capabilities give the single subkey sign, certify and encrypt, so these keys
        // are refused only for the flag or validity each adjustment sets.
        build("invalid", "sce", V::Full, [](auto &k, auto &) { k.invalid(); });
        build("invalid-expired", "sce", V::Full, [](auto &k, auto &) { k.invalid().expired(); });
        // Without Validate in the list mode the invalid flag comes from a non-validating listing,
        // which the key usage check ignores.
        build("unvalidated-invalid", "sce", V::Full, [](auto &k, auto &) { k.invalid().keyListMode(GpgME::Local); });
        build("unvalidated-invalid-disabled", "sce", V::Full,
            [](auto &k, auto &) { k.invalid().disabled().keyListMode(GpgME::Local); });
        build("expired-revoked", "sce", V::Full, [](auto &k, auto &) { k.expired().revoked(); });
        // A certify-only key has neither the encryption nor the signing capability; the check must
        // report encryption first.
        build("certify-only", "c", V::Full);
        build("encrypt-only", "e", V::Full);
        build("revoked-full-uid", "sce", V::Full, [](auto &, auto &u) { u.revoked(); });
        // The secret flag lets this key pass the trust check even though its only full-validity
        // user ID is revoked.
        build("revoked-full-uid-secret", "sce", V::Full, [](auto &k, auto &u) {
            u.revoked();
            k.secret();
        });
        build("never-trusted", "sce", V::Never);
        build("unvalidated-full", "sce", V::Full, [](auto &k, auto &) { k.keyListMode(GpgME::Local); });
        // Removing the key ID makes the key ID column show "<unknown>", and the markup in the user
        // ID tests that texts and tool tips keep key material as text.
        build("hostile", "sce", V::Full,
            [](auto &k, auto &u) { u.id("<img src=\"file:///etc/passwd\"> Mallory <b>&amp;</b>"), k.keyID(nullptr); });

        // Keys whose subkeys for one purpose are all revoked or expired: the engine refuses them
        // ("Unusable public key"), although the keys themselves are valid.
        const QString cert = QStringLiteral("cert");
        // Both option lists fake the engine's clock: the key is made at the first time, and the
        // subkey is added one minute later with a one-year expiry, so by the real clock that
        // subkey has long expired.
        const QStringList in2020 {QStringLiteral("--faked-system-time"), QStringLiteral("20200101T000000")};
        const QStringList later2020 {QStringLiteral("--faked-system-time"), QStringLiteral("20200101T000100")};
        // Returns a callback for make that adds one subkey of the given algorithm, usage and
        // expiry to the key with the passed fingerprint.
        const auto subkey = [](const char *algo, const char *usage, const char *expiry, const QStringList &options) {
            return [=](const QByteArray &fpr) {
                return Test::addSubkey(fpr, QLatin1String(algo), QLatin1String(usage), QLatin1String(expiry), options);
            };
        };
        make("revoked-encryption", QStringLiteral("Jiří Čertík <jiri@example.net>"), QStringLiteral("cert,sign"), {},
            [&](const QByteArray &fpr) {
                // The && stops the revocation from running when adding the encryption subkey
                // failed, and the result tells make whether both steps worked.
                return subkey("cv25519", "encr", "never", {})(fpr) && Test::revokeSubkey(fpr, 1);
            });
        make("expired-encryption", QStringLiteral("Дмитрий Мещеряков <dmitry@example.net>"),
            QStringLiteral("cert,sign"), in2020, subkey("cv25519", "encr", "1y", later2020));
        // The second encryption subkey never expires, so this key must stay usable for encryption
        // although its first encryption subkey has expired.
        make("expired-and-usable-encryption", QStringLiteral("Ole Jørgensen <ole@example.net>"),
            QStringLiteral("cert,sign"), in2020, [&](const QByteArray &fpr) {
                return subkey("cv25519", "encr", "1y", later2020)(fpr) && subkey("cv25519", "encr", "never", {})(fpr);
            });
        // The primary key only certifies, so the added signing subkey is the key's only way to
        // sign; once it is revoked signing must be refused.
        make("revoked-signing", QStringLiteral("Zoë Ångström <zoe@example.net>"), cert, {}, [&](const QByteArray &fpr) {
            return subkey("ed25519", "sign", "never", {})(fpr) && Test::revokeSubkey(fpr, 1);
        });
        make("expired-signing", QStringLiteral("陳侃如 <chen@example.net>"), cert, in2020,
            subkey("ed25519", "sign", "1y", later2020));
    }

    void cleanupTestCase()
    {
        // Keys built from the arena are dropped before the arena is reset, and the fixture keys
        // are released in between.
        built.clear();
        Test::releaseFixtureKeys();
        arena.reset();
    }

    void checkKeyUsage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<unsigned int>("mask");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("debugLines");

        const unsigned int valid = Usage::UseValid;
        const QString usable = QStringLiteral("The key can be used.");
        // Each expected debug line gets the "checkKeyUsage: " prefix the check writes in front of
        // its messages, so rows list only the reason.
        auto row = [](const char *name, const char *key, unsigned int mask, bool ok, const QString &status,
                       const QStringList &debug) {
            QStringList lines;
            for (const QString &line : debug) {
                lines << QStringLiteral("checkKeyUsage: ") + line;
            }
            // The row name becomes the data tag, and the key is stored as a QString name that
            // key() resolves later.
            QTest::newRow(name) << QString::fromLatin1(key) << mask << ok << status << lines;
        };
        row("validated invalid key", "invalid", valid, false, "The key is not valid.", {"key is invalid"});
        row("validated invalid key that is also expired", "invalid-expired", valid, false, "The key is not valid.",
            {"key is invalid"});
        // Without validation the invalid flag is ignored: the check logs that it ignores it and
        // still accepts the key.
        row("unvalidated invalid key is not refused for it", "unvalidated-invalid", valid, true, usable,
            {"key is invalid - ignoring"});
        // Ignoring the invalid flag does not stop the later steps, so a disabled flag still
        // refuses the key and both lines are logged.
        row("unvalidated invalid key is still checked for being disabled", "unvalidated-invalid-disabled", valid, false,
            "The key is disabled.", {"key is invalid - ignoring", "key is disabled"});
        row("expired key", "expired", valid, false, "The key is expired.", {"key is expired"});
        // Expiry is checked before revocation, so a key with both flags reports only "expired".
        row("expired and revoked key reports the expiry", "expired-revoked", valid, false, "The key is expired.",
            {"key is expired"});
        row("revoked key", "revoked", valid, false, "The key is revoked.", {"key is revoked"});
        row("disabled key", "disabled", valid, false, "The key is disabled.", {"key is disabled"});
        row("valid own key", "own-ed25519", valid, true, usable, {});
        row("certificate that cannot encrypt", "x509-root", Usage::UseEncryption, false,
            "The key is not designated for encryption.", {"key can't encrypt"});
        row("key that can neither encrypt nor sign reports encryption", "certify-only",
            Usage::UseEncryption | Usage::UseSigning, false, "The key is not designated for encryption.",
            {"key can't encrypt"});
        row("key that cannot sign", "encrypt-only", Usage::UseSigning, false, "The key is not designated for signing.",
            {"key can't sign"});
        row("certificate that cannot certify", "x509-leaf", Usage::UseCertification, false,
            "The key is not designated for certifying.", {"key can't certify"});
        row("key without authentication subkey", "other-1", Usage::UseAuthentication, false,
            "The key is not designated for authentication.", {"key can't authenticate"});
        row("key with authentication subkey", "auth", Usage::UseAuthentication, true, usable, {});
        // Without UseValid neither expiry nor any other validity flag is looked at, so an expired
        // key passes on its capabilities alone.
        row("expired key keeps its capabilities without UseValid", "expired", Usage::UseEncryption | Usage::UseSigning,
            true, usable, {});
        // These masks add UsePublic, UseOpenPGP and UseValid to the purpose, which makes the check
        // also ask for a usable subkey of that purpose, not just the capability.
        const unsigned int encryptValid = Usage::UsePublic | Usage::UseOpenPGP | Usage::UseEncryption | valid;
        const unsigned int signValid = Usage::UsePublic | Usage::UseOpenPGP | Usage::UseSigning | valid;
        const QString noEncryption = QStringLiteral("The key has no usable subkey for encryption.");
        const QString noSigning = QStringLiteral("The key has no usable subkey for signing.");
        row("only encryption subkey revoked", "revoked-encryption", encryptValid, false, noEncryption,
            {"key has no usable encryption subkey"});
        row("only encryption subkey expired", "expired-encryption", encryptValid, false, noEncryption,
            {"key has no usable encryption subkey"});
        // The fixture's key gives the same verdict as the key made here, so the check does not
        // depend on how the expired subkey was made.
        row("the fixture's key with an expired encryption subkey", "expired-encryption-subkey", encryptValid, false,
            noEncryption, {"key has no usable encryption subkey"});
        row("an expired encryption subkey next to a usable one", "expired-and-usable-encryption", encryptValid, true,
            usable, {});
        row("a revoked encryption subkey keeps its capability without UseValid", "revoked-encryption",
            Usage::UseEncryption, true, usable, {});
        row("only signing subkey revoked", "revoked-signing", signValid, false, noSigning,
            {"key has no usable signing subkey"});
        row("only signing subkey expired", "expired-signing", signValid, false, noSigning,
            {"key has no usable signing subkey"});
        row("a usable signing key with names in another script", "revoked-encryption", signValid, true, usable, {});
        row("secret-only mask refuses a public key", "other-1", Usage::UseSecret, false, "The key is not secret.",
            {"key isn't secret"});
        // UsePublic together with UseSecret accepts a public key; only UseSecret alone demands a
        // secret part.
        row("public and secret mask never asks for a secret part", "other-1", Usage::UsePublic | Usage::UseSecret, true,
            usable, {});
        row("secret-only mask takes an own key", "own-rsa", Usage::UseSecret | Usage::UseSigning, true, usable, {});
        // Trust needs at least one user ID of validity Marginal or higher, so unknown and never
        // both fail with the same message.
        row("public key of unknown validity is not trusted", "other-1", Usage::UseTrusted, false,
            "The key is not trusted enough.", {"key has no UIDs with validity >= Marginal"});
        row("key of validity never is not trusted", "never-trusted", Usage::UseTrusted, false,
            "The key is not trusted enough.", {"key has no UIDs with validity >= Marginal"});
        row("marginal key is trusted", "marginal", Usage::UseTrusted, true, usable, {});
        row("full key is trusted", "full", Usage::UseTrusted, true, usable, {});
        // A revoked user ID is skipped even when its validity is Full.
        row("revoked full user ID does not count", "revoked-full-uid", Usage::UseTrusted, false,
            "The key is not trusted enough.", {"key has no UIDs with validity >= Marginal"});
        row("key with secret part needs no trust", "revoked-full-uid-secret", Usage::UseTrusted, true, usable, {});
        // Certificates pass UseTrusted without the user ID validity check that OpenPGP keys get.
        row("certificate needs no trust", "x509-leaf", Usage::UseTrusted, true, usable, {});
        // The check stops at its first refusal; the expiry is reported, and neither trust nor
        // secret is checked or logged.
        row("first failure decides", "expired-revoked", valid | Usage::UseTrusted | Usage::UseSecret, false,
            "The key is expired.", {"key is expired"});
        // A zero mask asks for nothing, so even a revoked key passes.
        row("no requirement passes any key", "revoked", 0, true, usable, {});
        row("all keys", "other-2", Usage::AllKeys, true, usable, {});
    }

    void checkKeyUsage()
    {
        QFETCH(QString, key);
        QFETCH(unsigned int, mask);
        QFETCH(bool, usable);
        QFETCH(QString, status);
        QFETCH(QStringList, debugLines);

        const GpgME::Key subject = this->key(key);
        QVERIFY(!subject.isNull());
        Test::LogCapture capture({uiCategory});
        // The text starts as a sentinel, so the comparison proves that the status text is always
        // written, also when the key is accepted.
        QString text = QStringLiteral("untouched");
        QCOMPARE(Vemo::checkKeyUsage(subject, mask, &text), usable);
        QCOMPARE(text, status);
        QCOMPARE(capture.messages(uiCategory), debugLines);
        // The call without a text pointer must give the same answer as the one with it.
        QCOMPARE(Vemo::checkKeyUsage(subject, mask), usable);
    }

    void columnsAndTexts()
    {
        // The view's columns end at the strategy's first empty title.
        KeyListView view(Selection::newKeyUsageColumnStrategy(Usage::AllKeys));
        QCOMPARE(view.columnCount(), 2);
        QCOMPARE(view.headerItem()->text(0), QStringLiteral("Key ID"));
        QCOMPARE(view.headerItem()->text(1), QStringLiteral("User ID"));
        const QFontMetrics metrics(view.font());
        // The user ID column starts twice as wide as its header text, while the key ID column is
        // made wider than eight hex digits.
        QCOMPARE(view.header()->sectionSize(1), 2 * metrics.horizontalAdvance(QStringLiteral("User ID")));
        QVERIFY(view.header()->sectionSize(0) > metrics.horizontalAdvance(QStringLiteral("DDDDDDDD")));

        const GpgME::Key bob = key(QStringLiteral("other-1"));
        const GpgME::Key leaf = key(QStringLiteral("x509-leaf"));
        const GpgME::Key hostile = key(QStringLiteral("hostile"));
        for (const GpgME::Key &k : {bob, leaf, hostile}) {
            view.slotRefreshKey(k);
        }
        // Keys passed to slotRefreshKey show up as rows only when slotUpdateTimeout runs; invoking
        // it here creates the rows without waiting for a timer.
        QMetaObject::invokeMethod(&view, "slotUpdateTimeout");
        QCOMPARE(view.topLevelItemCount(), 3);

        const QTreeWidgetItem *bobRow = view.itemByFingerprint(bob.primaryFingerprint());
        QCOMPARE(bobRow->text(0), Formatting::prettyID(bob.keyID()));
        // The column holds the whole ID as shown (four groups of four digits), not just eight digits.
        QVERIFY(view.header()->sectionSize(0) > metrics.horizontalAdvance(bobRow->text(0)));
        // The key ID column gives screen readers a separate accessible form of the ID, while the
        // user ID column sets no accessible text at all.
        QCOMPARE(bobRow->data(0, Qt::AccessibleTextRole).toString(), Formatting::accessibleHexID(bob.keyID()));
        QCOMPARE(bobRow->text(1), QStringLiteral("Bob Other <bob@example.net>"));
        QVERIFY(!bobRow->data(1, Qt::AccessibleTextRole).isValid());

        const QTreeWidgetItem *leafRow = view.itemByFingerprint(leaf.primaryFingerprint());
        // An S/MIME user ID is a distinguished name, shown in the prettier DN form rather than as
        // stored.
        QCOMPARE(leafRow->text(1), Formatting::prettyDN(leaf.userID(0).id()));
        QVERIFY(leafRow->text(1).contains(QStringLiteral("CN=Leaf User")));

        // A key without key ID; its user ID is markup that must stay text.
        const QTreeWidgetItem *hostileRow = view.itemByFingerprint(hostile.primaryFingerprint());
        // With no key ID the column shows "<unknown>" and sets no accessible text.
        QCOMPARE(hostileRow->text(0), QStringLiteral("<unknown>"));
        QVERIFY(!hostileRow->data(0, Qt::AccessibleTextRole).isValid());
        // The user ID column shows the raw user ID unchanged, markup included.
        QCOMPARE(hostileRow->text(1), QString::fromUtf8(hostile.userID(0).id()));
    }

    void toolTips()
    {
        std::unique_ptr<KeyListView::ColumnStrategy> strategy(
            Selection::newKeyUsageColumnStrategy(Usage::UsePublic | Usage::UseValid | Usage::UseEncryption));

        const GpgME::Key bob = key(QStringLiteral("other-1"));
        const QString bobTip = strategy->toolTip(bob, 0);
        // Both columns share one tool tip.
        QCOMPARE(strategy->toolTip(bob, 1), bobTip);
        QVERIFY(bobTip.startsWith(QStringLiteral("<qt><p ")));
        QVERIFY(bobTip.contains(QStringLiteral("OpenPGP key for <b>Bob Other &lt;bob@example.net&gt;</b>")));
        QVERIFY(bobTip.contains(QStringLiteral("<b>Status: </b></td><td>The key can be used.</td>")));
        const QString bobText = plainText(bobTip);
        // plainText has joined each label with its value, so "Fingerprint: " is directly followed
        // by the full fingerprint.
        QVERIFY(bobText.contains(QStringLiteral("Fingerprint: ") + QLatin1String(bob.primaryFingerprint())));
        QVERIFY(bobText.contains(QStringLiteral("Valid from: ") + Formatting::creationDateString(bob.subkey(0))));
        QVERIFY(
            bobText.contains(QStringLiteral("Valid until: ") + Formatting::expirationDateString(bob.subkey(0), {})));
        // Only S/MIME keys get an issuer row; the OpenPGP key's tip has none.
        QVERIFY(!bobText.contains(QStringLiteral("Issuer")));

        const GpgME::Key leaf = key(QStringLiteral("x509-leaf"));
        const QString leafText = plainText(strategy->toolTip(leaf, 0));
        QVERIFY(leafText.contains(QStringLiteral("S/MIME key for ") + Formatting::prettyDN(leaf.userID(0).id())));
        QVERIFY(leafText.contains(QStringLiteral("Issuer: ") + Formatting::prettyDN(leaf.issuerName())));

        // A refused key's status is bold.
        const QString rootTip = strategy->toolTip(key(QStringLiteral("x509-root")), 0);
        // Bold marks a refused key: its reason is wrapped in <b>, while the usable key's status
        // above is not.
        QVERIFY(rootTip.contains(QStringLiteral("<td><b>The key is not designated for encryption.</b></td>")));

        // Key material shows as written and adds no markup of its own.
        const GpgME::Key hostile = key(QStringLiteral("hostile"));
        const QString hostileTip = strategy->toolTip(hostile, 0);
        // The user ID's markup must arrive escaped, so no image tag appears in the HTML while the
        // plain text still holds the user ID as written.
        QVERIFY(!hostileTip.contains(QStringLiteral("<img")));
        QVERIFY(plainText(hostileTip).contains(QString::fromUtf8(hostile.userID(0).id())));
    }

    void icons_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<unsigned int>("mask");
        QTest::addColumn<QString>("icon");

        const unsigned int encrypt = Usage::UsePublic | Usage::UseValid | Usage::UseEncryption;
        // A key from a non-validating listing gets key_unknown whatever the mask asks, before any
        // usage check.
        QTest::newRow("unvalidated key whatever the mask")
            << "unvalidated-full" << unsigned(Usage::AllKeys) << "key_unknown";
        QTest::newRow("unvalidated key refused by the mask") << "unvalidated-invalid" << encrypt << "key_unknown";
        // A validated key the mask refuses gets key_bad.
        QTest::newRow("validated key refused by the mask") << "revoked" << encrypt << "key_bad";
        QTest::newRow("usable certificate") << "x509-leaf" << encrypt << "key_ok";
        QTest::newRow("usable key of full validity") << "full" << encrypt << "key_ok";
        QTest::newRow("usable key of marginal validity") << "marginal" << encrypt << "key_ok";
        QTest::newRow("usable own key") << "own-ed25519" << encrypt << "key_ok";
        // A usable key whose validity is never gets the plain key icon, and one of unknown
        // validity gets key_unknown, unlike the key_ok of full, marginal, own keys and
        // certificates.
        QTest::newRow("usable key of validity never") << "never-trusted" << encrypt << "key";
        QTest::newRow("usable key of unknown validity") << "other-1" << encrypt << "key_unknown";
    }

    void icons()
    {
        QFETCH(QString, key);
        QFETCH(unsigned int, mask);
        QFETCH(QString, icon);

        std::unique_ptr<KeyListView::ColumnStrategy> strategy(Selection::newKeyUsageColumnStrategy(mask));
        const GpgME::Key subject = this->key(key);
        QCOMPARE(picture(strategy->icon(subject, 0)), resourceIcon(icon));
        // Only the key ID column has an icon; the user ID column's icon is null.
        QVERIFY(strategy->icon(subject, 1).isNull());
    }

    void iconsAreDistinctArtwork()
    {
        const QStringList names = {
            QStringLiteral("key_ok"), QStringLiteral("key_bad"), QStringLiteral("key_unknown"), QStringLiteral("key")};
        // Each icon must load and differ from every other one, or the pixel comparisons in icons()
        // could pass with the wrong icon.
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY2(!resourceIcon(names[i]).isNull(), qPrintable(names[i]));
            for (int j = i + 1; j < names.size(); ++j) {
                QVERIFY(resourceIcon(names[i]) != resourceIcon(names[j]));
            }
        }
    }

    void zeroMaskWarns()
    {
        Test::LogCapture capture({uiCategory});
        // The warning is logged when the strategy is made with a zero mask, before any key is
        // shown.
        std::unique_ptr<KeyListView::ColumnStrategy> strategy(Selection::newKeyUsageColumnStrategy(0));
        QCOMPARE(capture.messages(uiCategory),
            QStringList {QStringLiteral("KeySelectionDialog: keyUsage == 0. You want to use AllKeys instead.")});
        // The certificate cannot encrypt, but nothing is asked for.
        QCOMPARE(picture(strategy->icon(key(QStringLiteral("x509-root")), 0)), resourceIcon(QStringLiteral("key_ok")));
    }

    void iconFollowsAValidatingRelisting()
    {
        const QByteArray fpr = Test::fingerprint(QStringLiteral("x509-leaf"));
        std::vector<GpgME::Key> plain;
        // A CMS listing without Validate gives the same certificate as the fixture's, but
        // unvalidated.
        for (const GpgME::Key &k : Test::listKeys(GpgME::CMS, GpgME::Local)) {
            if (fpr == k.primaryFingerprint()) {
                plain.push_back(k);
            }
        }
        // Exactly one listed key must match, so the row added below is the fixture's certificate.
        QCOMPARE(plain.size(), size_t(1));
        KeyListView view(Selection::newKeyUsageColumnStrategy(Usage::AllKeys));
        view.slotAddKey(plain.front());
        QMetaObject::invokeMethod(&view, "slotUpdateTimeout");
        // The unvalidated certificate first shows key_unknown, as unvalidated keys do whatever the
        // mask.
        QCOMPARE(picture(view.firstChild()->icon(0)), resourceIcon(QStringLiteral("key_unknown")));

        // Refreshing with the validated listing of the same fingerprint must update the existing
        // row, not add a second one, and its icon changes to key_ok without another
        // slotUpdateTimeout.
        view.slotRefreshKey(key(QStringLiteral("x509-leaf")));
        QCOMPARE(view.topLevelItemCount(), 1);
        QCOMPARE(picture(view.firstChild()->icon(0)), resourceIcon(QStringLiteral("key_ok")));
    }
};

// The views here are widgets and need a QApplication, which QTEST_MAIN creates when the widgets
// module is in use.
QTEST_MAIN(KeyUsageTest)
#include "tst_keyusage.moc"
