/*
 * Tests the Formatting texts that report key state: owner trust, validity of subkeys, user IDs and
 * certifications, groups, key types, usage, origins, trust signatures and compliance. Every key is
 * built in memory through Test::KeyBuilder from one arena, so no engine is asked except where a
 * test turns the backends off. initTestCase fills the key cache with two signers before any row
 * runs, because certification texts look their signer up there; cleanupTestCase empties it again.
 * Data rows carry states as State bits, which keyBuilder and the row bodies turn into builder
 * flags.
 */
#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>

#include "support/cachedkeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/withoutcache.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gpg-error.h>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// Signer fingerprints; initTestCase also gives each signer a subkey whose key ID is the last
// sixteen digits, so certifications can name a signer either way.
const char signerFpr[] = "5555555555555555555555555555555555555555";
const char revokedSignerFpr[] = "6666666666666666666666666666666666666666";
// Every key from keyBuilder carries this fingerprint; groupComplianceShort overrides it to give
// its two keys their own.
const char keyFpr[] = "7777777777777777777777777777777777777777";

// Bit flags, so one row can set several states at once; rows with two bits check which state's
// text wins.
enum State {
    None = 0,
    Revoked = 1,
    Expired = 2,
    Disabled = 4,
    Invalid = 8,
};

} // namespace

class FormattingValidityTest : public QObject
{
    Q_OBJECT

private:
    // Source of every builder; its string() also supplies the trust scope that trustSignatures
    // stores in a raw signature record.
    Test::KeyArena arena;
    // Filled with the signers in initTestCase, emptied in cleanupTestCase, and handed to
    // WithoutCache while one test needs an unlisted cache.
    std::shared_ptr<KeyCache> cache;
    std::vector<GpgME::Key> signers;

    // Each State bit maps to one key flag, e.g. Revoked | Expired sets revoked and expired only.
    // The default mode marks the key as validated; compliance rows pass GpgME::Local alone to get
    // "not checked". The single subkey can certify, sign and encrypt.
    Test::KeyBuilder keyBuilder(int state, unsigned int mode = GpgME::Local | GpgME::Validate)
    {
        auto b = arena.key();
        b.fingerprint(keyFpr).keyListMode(mode);
        b.revoked(state & Revoked).expired(state & Expired).disabled(state & Disabled).invalid(state & Invalid);
        b.subkey().capabilities("sce");
        return b;
    }

private Q_SLOTS:
    // The second signer is revoked, which is what the "revoked signer" rows expect to see reported
    // as "key revoked".
    void initTestCase()
    {
        // The signer look-up of certifications asks the cache: fill it, so nothing waits.
        auto signer = arena.key();
        signer.fingerprint(signerFpr);
        signer.subkey().keyID("5555555555555555");
        auto revokedSigner = arena.key();
        revokedSigner.fingerprint(revokedSignerFpr).revoked();
        revokedSigner.subkey().keyID("6666666666666666");
        signers = {signer.key(), revokedSigner.key()};
        cache = Test::fillKeyCache(signers);
    }

    // Empties the cache filled in initTestCase, so later tests in the same process do not see the
    // fake signers.
    void cleanupTestCase()
    {
        Test::emptyKeyCache(cache);
        signers.clear();
    }

    // Values 0 to 5 each have a text; 6 lies past them and must give an empty string.
    void ownerTrust_data()
    {
        QTest::addColumn<int>("trust");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QStringLiteral("unknown");
        QTest::newRow("1") << 1 << QStringLiteral("undefined");
        QTest::newRow("2") << 2 << QStringLiteral("untrusted");
        QTest::newRow("3") << 3 << QStringLiteral("marginal");
        QTest::newRow("4") << 4 << QStringLiteral("full");
        QTest::newRow("5") << 5 << QStringLiteral("ultimate");
        QTest::newRow("6") << 6 << QString();
    }

    // The key overload is only tried for 0 to 5, since a key built with 6 would carry no owner
    // trust the table names.
    void ownerTrust()
    {
        QFETCH(int, trust);
        QFETCH(QString, expected);
        QCOMPARE(ownerTrustShort(GpgME::Key::OwnerTrust(trust)), expected);
        if (trust <= 5) {
            auto b = keyBuilder(None);
            b.ownerTrust(GpgME::Key::OwnerTrust(trust));
            QCOMPARE(ownerTrustShort(b.key()), expected);
        }
    }

    // Rows with two bits fix the order: disabled wins over revoked, revoked over expired, expired
    // over invalid; no bit gives "OK".
    void subkeyValidity_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("revoked and disabled") << int(Revoked | Disabled) << QStringLiteral("disabled");
        QTest::newRow("revoked and expired") << int(Revoked | Expired) << QStringLiteral("revoked");
        QTest::newRow("expired and invalid") << int(Expired | Invalid) << QStringLiteral("expired");
        QTest::newRow("invalid") << int(Invalid) << QStringLiteral("invalid");
        QTest::newRow("fine") << int(None) << QStringLiteral("OK");
    }

    // Flags go on the subkey only, not through keyBuilder, so the key-level flags stay unset and
    // the subkey alone decides the text.
    void subkeyValidity()
    {
        QFETCH(int, state);
        QFETCH(QString, expected);
        auto b = arena.key();
        b.fingerprint(keyFpr);
        b.subkey()
            .revoked(state & Revoked)
            .expired(state & Expired)
            .disabled(state & Disabled)
            .invalid(state & Invalid);
        QCOMPARE(validityShort(b.key().subkey(0)), expected);
    }

    // The short text lets a revoked or invalid user ID override its validity, while the sentence
    // follows the validity alone: both "full" rows expect the "belongs to this recipient"
    // sentence. Validities 0 and 1 share one sentence.
    void userIDValidity_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("validity");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("sentence");
        const QString noIndication
            = QStringLiteral("There is no indication that this certificate belongs to this recipient.");
        QTest::newRow("revoked, full") << int(Revoked) << 4 << QStringLiteral("revoked")
                                       << QStringLiteral("The certificate belongs to this recipient.");
        QTest::newRow("invalid, full") << int(Invalid) << 4 << QStringLiteral("invalid")
                                       << QStringLiteral("The certificate belongs to this recipient.");
        QTest::newRow("unknown") << int(None) << 0 << QStringLiteral("unknown") << noIndication;
        QTest::newRow("undefined") << int(None) << 1 << QStringLiteral("undefined") << noIndication;
        QTest::newRow("never") << int(None) << 2 << QStringLiteral("untrusted")
                               << QStringLiteral("This certificate should not be used.");
        QTest::newRow("marginal") << int(None) << 3 << QStringLiteral("marginal")
                                  << QStringLiteral(
                                         "The trust model indicates marginally that the certificate belongs to this "
                                         "recipient.");
        QTest::newRow("ultimate") << int(None) << 5 << QStringLiteral("ultimate")
                                  << QStringLiteral("The certificate is marked as your own.");
    }

    // One user ID named Alice carries the row's validity and flags; the key itself has no state
    // bits.
    void userIDValidity()
    {
        QFETCH(int, state);
        QFETCH(int, validity);
        QFETCH(QString, shortText);
        QFETCH(QString, sentence);
        auto b = keyBuilder(None);
        b.userID("Alice").validity(GpgME::UserID::Validity(validity)).revoked(state & Revoked).invalid(state & Invalid);
        const GpgME::UserID uid = b.key().userID(0);
        QCOMPARE(validityShort(uid), shortText);
        QCOMPARE(Formatting::validity(uid), sentence);
    }

    // Without an error, the class decides: 0x10 and 0x13 are valid, 0x30 revoked, any other prints
    // its decimal value, so 0x18 gives "class 24". The invalid flag with no error gives "invalid".
    // For GPG_ERR_NO_PUBKEY the cache decides: an unknown key ID stays "no public key", a signer
    // found by key ID or by full fingerprint gives "unknown", and the revoked signer gives "key
    // revoked".
    void certificationValidity_data()
    {
        QTest::addColumn<uint>("status");
        QTest::addColumn<uint>("sigClass");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<QByteArray>("signer");
        QTest::addColumn<QString>("expected");
        const QByteArray someone("1234123412341234");
        QTest::newRow("certification 0x10")
            << uint(GPG_ERR_NO_ERROR) << 0x10u << false << someone << QStringLiteral("valid");
        QTest::newRow("certification 0x13")
            << uint(GPG_ERR_NO_ERROR) << 0x13u << false << someone << QStringLiteral("valid");
        QTest::newRow("revocation") << uint(GPG_ERR_NO_ERROR) << 0x30u << false << someone << QStringLiteral("revoked");
        QTest::newRow("other class") << uint(GPG_ERR_NO_ERROR) << 0x18u << false << someone
                                     << QStringLiteral("class 24");
        QTest::newRow("no error but invalid")
            << uint(GPG_ERR_NO_ERROR) << 0x10u << true << someone << QStringLiteral("invalid");
        QTest::newRow("signature expired")
            << uint(GPG_ERR_SIG_EXPIRED) << 0x10u << false << someone << QStringLiteral("expired");
        QTest::newRow("key expired") << uint(GPG_ERR_KEY_EXPIRED) << 0x10u << false << someone
                                     << QStringLiteral("certificate expired");
        QTest::newRow("bad") << uint(GPG_ERR_BAD_SIGNATURE) << 0x10u << false << someone << QStringLiteral("bad");
        QTest::newRow("general error") << uint(GPG_ERR_GENERAL) << 0x10u << false << someone
                                       << QStringLiteral("invalid");
        QTest::newRow("signer not in the cache")
            << uint(GPG_ERR_NO_PUBKEY) << 0x10u << false << someone << QStringLiteral("no public key");
        QTest::newRow("signer in the cache")
            << uint(GPG_ERR_NO_PUBKEY) << 0x10u << false << QByteArray("5555555555555555") << QStringLiteral("unknown");
        QTest::newRow("signer by fingerprint")
            << uint(GPG_ERR_NO_PUBKEY) << 0x10u << false << QByteArray(signerFpr) << QStringLiteral("unknown");
        QTest::newRow("revoked signer") << uint(GPG_ERR_NO_PUBKEY) << 0x10u << false << QByteArray("6666666666666666")
                                        << QStringLiteral("key revoked");
    }

    // The status is stored as a gpgme error built from the row's code, with the row's class, flag
    // and signer key ID or fingerprint.
    void certificationValidity()
    {
        QFETCH(uint, status);
        QFETCH(uint, sigClass);
        QFETCH(bool, invalid);
        QFETCH(QByteArray, signer);
        QFETCH(QString, expected);
        auto b = keyBuilder(None);
        b.userID("Alice")
            .signature(signer.constData())
            .status(gpgme_error(gpgme_err_code_t(status)))
            .sigClass(sigClass)
            .invalid(invalid);
        QCOMPARE(validityShort(b.key().userID(0).signature(0)), expected);
        // The cache has listed: both forms look the signer up.
        QCOMPARE(validityShort(b.key().userID(0).signature(0), KeyCacheWait::DoNotWait), expected);
    }

    // The signer of a "no public key" certification, before the cache's first listing: the form
    // for item models answers at once with what the engine reported; the other waits.
    void certificationSignerBeforeTheListing()
    {
        // The log line the waiting form writes when it has to wait for the cache; counting it
        // shows whether a call waited.
        const QString waitLine = QStringLiteral("Waiting for keycache.");
        // Signer is the revoked one, so once the cache is listed the text must turn from "no
        // public key" into "key revoked".
        auto b = keyBuilder(None);
        b.userID("Alice").signature("6666666666666666").status(GPG_ERR_NO_PUBKEY).sigClass(0x10);
        const GpgME::UserID::Signature certification = b.key().userID(0).signature(0);
        // No engine: a listing ends at once.
        QGpgME::Testing::setBackendDisabled(GpgME::OpenPGP, true);
        QGpgME::Testing::setBackendDisabled(GpgME::CMS, true);
        const auto seams = qScopeGuard([] { QGpgME::Testing::resetAll(); });
        // While this lives, mutableInstance hands out a fresh cache; insert puts the signers in
        // but leaves it not initialized, as checked below.
        Test::WithoutCache without(cache, signers);
        const std::shared_ptr<KeyCache> unlisted = KeyCache::mutableInstance();
        unlisted->insert(signers);
        Test::LogCapture log({QStringLiteral("org.travo.nimbe.libvemo")});

        // The non-waiting form ignores the inserted signer because the cache has not finished
        // listing, and writes no wait line.
        QCOMPARE(validityShort(certification, KeyCacheWait::DoNotWait), QStringLiteral("no public key"));
        QCOMPARE(log.count(waitLine), 0);
        QVERIFY(!unlisted->initialized());

        // The waiting call must be able to end: a zero timer sets the keys from the event loop,
        // which completes the listing; the wait then finds the revoked signer and logs exactly one
        // wait line, after which the non-waiting form finds it too.
        QTimer::singleShot(0, unlisted.get(), [&] { unlisted->setKeys(signers); });
        QCOMPARE(validityShort(certification), QStringLiteral("key revoked"));
        QCOMPARE(log.count(waitLine), 1);
        QCOMPARE(validityShort(certification, KeyCacheWait::DoNotWait), QStringLiteral("key revoked"));
    }

    // A default group gives an empty string; an empty configured group gets its own sentence; one
    // key with a full user ID gives "All keys are certified."
    void groupValidity()
    {
        QCOMPARE(Formatting::validity(KeyGroup()), QString());
        QCOMPARE(Formatting::validity(KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {}, KeyGroup::GnuPGConfig)),
            QStringLiteral("This group does not contain any keys."));
        auto b = keyBuilder(None);
        b.userID("Alice").validity(GpgME::UserID::Full);
        QCOMPARE(
            Formatting::validity(KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {b.key()}, KeyGroup::GnuPGConfig)),
            QStringLiteral("All keys are certified."));
    }

    // The algorithm is written straight into the raw subkey record, since the subkey text names
    // the algorithm while the key text names the protocol.
    void types()
    {
        auto b = keyBuilder(None);
        b.record()->subkeys->pubkey_algo = GPGME_PK_RSA;
        const GpgME::Key openpgp = b.key();
        QCOMPARE(type(openpgp), QStringLiteral("OpenPGP"));
        QCOMPARE(type(openpgp.subkey(0)), QStringLiteral("RSA"));
        QCOMPARE(type(keyBuilder(None).protocol(GpgME::CMS).key()), QStringLiteral("S/MIME"));
        QCOMPARE(type(KeyGroup()), QStringLiteral("Group"));
    }

    // The order of the names is fixed, not taken from the letters: "sc" and "aesc" both start with
    // Certify, then Sign. No letters give an empty string.
    void usage_data()
    {
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sign and certify") << QByteArray("sc") << QStringLiteral("Certify, Sign");
        QTest::newRow("all four") << QByteArray("aesc") << QStringLiteral("Certify, Sign, Encrypt, Authenticate");
        QTest::newRow("encrypt") << QByteArray("e") << QStringLiteral("Encrypt");
        QTest::newRow("none") << QByteArray("") << QString();
    }

    void usage()
    {
        QFETCH(QByteArray, capabilities);
        QFETCH(QString, expected);
        // Built without keyBuilder, so the subkey carries only the row's capabilities and none of
        // the default "sce".
        auto b = arena.key();
        b.subkey().capabilities(capabilities.constData());
        QCOMPARE(usageString(b.key().subkey(0)), expected);
    }

    // 0, 2 and 31 have no name and give an empty string; 1 and 3 to 7 each have one.
    void origins_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("key server") << 1 << QStringLiteral("Keyserver");
        QTest::newRow("2") << 2 << QString();
        QTest::newRow("DANE") << 3 << QStringLiteral("DANE");
        QTest::newRow("WKD") << 4 << QStringLiteral("WKD");
        QTest::newRow("URL") << 5 << QStringLiteral("URL");
        QTest::newRow("file") << 6 << QStringLiteral("File import");
        QTest::newRow("generated") << 7 << QStringLiteral("Generated");
        QTest::newRow("31") << 31 << QString();
    }

    void origins()
    {
        QFETCH(int, value);
        QFETCH(QString, expected);
        QCOMPARE(origin(value), expected);
    }

    // When the scope has the form "<[^>]+[@.]" + escaped domain + ">$", the domain is shown with
    // its backslashes removed, e.g. "my\-host\.example\.org" becomes "my-host.example.org".
    // Without the closing ">$" the whole scope is shown. Value 120 reads "fully", 60 "partially";
    // 0 gives empty domain and sentence.
    void trustSignatures_data()
    {
        QTest::addColumn<uint>("trustValue");
        QTest::addColumn<QByteArray>("scope");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("complete, domain pattern")
            << 120u << QByteArray("<[^>]+[@.]example\\.org>$") << QStringLiteral("example.org")
            << QStringLiteral("Certifies this key as fully trusted introducer for 'example.org'.");
        QTest::newRow("partial, escaped hyphen and dots")
            << 60u << QByteArray("<[^>]+[@.]my\\-host\\.example\\.org>$") << QStringLiteral("my-host.example.org")
            << QStringLiteral("Certifies this key as partially trusted introducer for 'my-host.example.org'.");
        QTest::newRow("no closing \">$\"")
            << 120u << QByteArray("<[^>]+[@.]example\\.org>") << QStringLiteral("<[^>]+[@.]example\\.org>")
            << QStringLiteral("Certifies this key as fully trusted introducer for "
                              "'<[^>]+[@.]example\\.org>'.");
        QTest::newRow("no trust value") << 0u << QByteArray() << QString() << QString();
    }

    void trustSignatures()
    {
        QFETCH(uint, trustValue);
        QFETCH(QByteArray, scope);
        QFETCH(QString, domain);
        QFETCH(QString, sentence);
        auto b = keyBuilder(None);
        auto sig = b.userID("Alice").signature("1234123412341234");
        // Depth is set only when a trust value is given, so the last row holds a plain
        // certification.
        sig.record()->trust_depth = trustValue ? 1 : 0;
        sig.record()->trust_value = trustValue;
        // A null scope stays a null pointer in the record rather than an empty string.
        sig.record()->trust_scope = arena.string(scope.isNull() ? nullptr : scope.constData());
        const GpgME::UserID::Signature s = b.key().userID(0).signature(0);
        QCOMPARE(trustSignatureDomain(s), domain);
        QCOMPARE(trustSignature(s), sentence);
    }

    // Only "gnupg" maps to an empty string, and the match is exact: "GnuPG" is returned as given,
    // like "de-vs".
    void complianceModeText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("gnupg") << QStringLiteral("gnupg") << QString();
        QTest::newRow("de-vs") << QStringLiteral("de-vs") << QStringLiteral("de-vs");
        QTest::newRow("case differs") << QStringLiteral("GnuPG") << QStringLiteral("GnuPG");
        QTest::newRow("empty") << QString() << QString();
    }

    void complianceModeText()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // Sets the gpg "compliance" option for as long as the fake lives, i.e. this row.
        const Tests::FakeCryptoConfigStringValue fake("gpg", "compliance", value);
        QCOMPARE(complianceMode(), expected);
    }

    // With no compliance option faked, names are empty and neither short text contains the
    // character 0x2605, even for an ultimate user ID.
    void complianceNamesAreEmptyWhileNotCompliant()
    {
        auto b = keyBuilder(None);
        b.userID("Alice").validity(GpgME::UserID::Ultimate);
        const GpgME::Key k = b.key();
        QCOMPARE(complianceStringForKey(k), QString());
        QCOMPARE(complianceStringForUserID(k.userID(0)), QString());
        QVERIFY(!complianceStringShort(k).contains(QChar(0x2605)));
        QVERIFY(!complianceStringShort(k.userID(0)).contains(QChar(0x2605)));
    }

    // State wins in the order disabled, revoked, expired, invalid. A validated key is "certified"
    // only if it has user IDs and each one is full (4) or ultimate (5); one marginal or none gives
    // "not certified". An unvalidated key gives "not checked".
    void keyComplianceShort_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("validated");
        QTest::addColumn<QList<int>>("validities");
        QTest::addColumn<QString>("expected");
        const QList<int> full = {4, 5};
        QTest::newRow("disabled and revoked") << int(Disabled | Revoked) << true << full << QStringLiteral("disabled");
        QTest::newRow("revoked and expired") << int(Revoked | Expired) << true << full << QStringLiteral("revoked");
        QTest::newRow("expired and invalid") << int(Expired | Invalid) << true << full << QStringLiteral("expired");
        QTest::newRow("invalid") << int(Invalid) << true << full << QStringLiteral("invalid");
        QTest::newRow("validated, all full") << int(None) << true << full << QStringLiteral("certified");
        QTest::newRow("validated, one marginal")
            << int(None) << true << QList<int> {5, 3} << QStringLiteral("not certified");
        QTest::newRow("validated, no user IDs")
            << int(None) << true << QList<int> {} << QStringLiteral("not certified");
        QTest::newRow("not validated") << int(None) << false << full << QStringLiteral("not checked");
    }

    void keyComplianceShort()
    {
        QFETCH(int, state);
        QFETCH(bool, validated);
        QFETCH(QList<int>, validities);
        QFETCH(QString, expected);
        auto b = keyBuilder(state, validated ? GpgME::Local | GpgME::Validate : GpgME::Local);
        // Each value adds one more user ID with that validity; an empty list leaves the key with
        // none.
        for (int v : validities) {
            b.userID("uid").validity(GpgME::UserID::Validity(v));
        }
        QCOMPARE(complianceStringShort(b.key()), expected);
    }

    // A full or ultimate user ID stays "certified" on an expired or revoked key. A disabled key, a
    // revoked or invalid user ID, or an expired key under a marginal user ID show their state
    // instead; a revoked user ID does so even when the key is not validated.
    void userIDComplianceShort_data()
    {
        QTest::addColumn<int>("keyState");
        QTest::addColumn<int>("uidState");
        QTest::addColumn<bool>("validated");
        QTest::addColumn<int>("validity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full on an expired key")
            << int(Expired) << int(None) << true << 4 << QStringLiteral("certified");
        QTest::newRow("full on a revoked key") << int(Revoked) << int(None) << true << 5 << QStringLiteral("certified");
        QTest::newRow("full, not validated") << int(None) << int(None) << false << 4 << QStringLiteral("not checked");
        QTest::newRow("disabled key") << int(Disabled | Revoked) << int(None) << true << 3
                                      << QStringLiteral("disabled");
        QTest::newRow("revoked user ID, not validated")
            << int(None) << int(Revoked) << false << 4 << QStringLiteral("revoked");
        QTest::newRow("expired key") << int(Expired) << int(None) << true << 3 << QStringLiteral("expired");
        QTest::newRow("invalid user ID") << int(None) << int(Invalid) << true << 3 << QStringLiteral("invalid");
        QTest::newRow("marginal, validated") << int(None) << int(None) << true << 3 << QStringLiteral("not certified");
        QTest::newRow("marginal, not validated")
            << int(None) << int(None) << false << 3 << QStringLiteral("not checked");
    }

    void userIDComplianceShort()
    {
        QFETCH(int, keyState);
        QFETCH(int, uidState);
        QFETCH(bool, validated);
        QFETCH(int, validity);
        QFETCH(QString, expected);
        // Key bits go to keyBuilder, user-ID bits to the single user ID, so each row separates the
        // two levels.
        auto b = keyBuilder(keyState, validated ? GpgME::Local | GpgME::Validate : GpgME::Local);
        b.userID("uid")
            .validity(GpgME::UserID::Validity(validity))
            .revoked(uidState & Revoked)
            .invalid(uidState & Invalid);
        QCOMPARE(complianceStringShort(b.key().userID(0)), expected);
    }

    // An empty group counts as "all certified"; a group with one full key stays so, and adding a
    // key whose only user ID is marginal turns it into "not all certified".
    void groupComplianceShort()
    {
        QCOMPARE(complianceStringShort(KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {}, KeyGroup::GnuPGConfig)),
            QStringLiteral("all certified"));
        auto good = keyBuilder(None);
        good.fingerprint("A000000000000000000000000000000000000000");
        good.userID("a").validity(GpgME::UserID::Full);
        auto weak = keyBuilder(None);
        weak.fingerprint("B000000000000000000000000000000000000000");
        weak.userID("b").validity(GpgME::UserID::Marginal);
        QCOMPARE(complianceStringShort(
                     KeyGroup(QStringLiteral("g"), QStringLiteral("G"), {good.key()}, KeyGroup::GnuPGConfig)),
            QStringLiteral("all certified"));
        QCOMPARE(complianceStringShort(KeyGroup(
                     QStringLiteral("g"), QStringLiteral("G"), {good.key(), weak.key()}, KeyGroup::GnuPGConfig)),
            QStringLiteral("not all certified"));
    }
};

// No GUI, but an event loop still runs, which the zero timer in
// certificationSignerBeforeTheListing needs.
QTEST_GUILESS_MAIN(FormattingValidityTest)
#include "tst_formatting_validity.moc"
