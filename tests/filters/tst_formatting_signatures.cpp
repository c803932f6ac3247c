// Texts of signatures and import results that the engine really produced, and algorithm names.
//
// $GNUPGHOME (home A) is the fixture copy. A second, empty home B holds keys that A does not
// know: Uma (never leaves B), Ken (expired, made with a faked clock), Nina and Paul (exported
// into A by the tests).

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/gnupghome.h"
#include "support/timefactor.h"

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/importresult.h>
#include <gpgme++/keylistresult.h>
#include <gpgme++/verificationresult.h>

#include <QDateTime>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Vemo;
using namespace Vemo::Formatting;

namespace {

// The fixed text that every detached signature here covers; verify compares against it by default,
// and badSignature appends bytes to it so the check fails.
const QByteArray signedText = QByteArrayLiteral("The quick brown fox jumps over the lazy dog.\n");

GpgME::Data dataOf(const QByteArray &bytes)
{
    // The true argument makes the Data object copy the bytes, so it does not depend on the
    // QByteArray outliving it.
    return GpgME::Data(bytes.constData(), size_t(bytes.size()), true);
}

// Builds the creation time as the formatter is expected to print it: the default locale's short
// format, which initTestCase sets to US English so that both sides agree.
QString timeText(const GpgME::Signature &signature)
{
    // The creation time is cut to unsigned 32 bits before widening, so it is read as unsigned
    // seconds since the epoch.
    return QLocale().toString(
        QDateTime::fromSecsSinceEpoch(qint64(static_cast<quint32>(signature.creationTime()))), QLocale::ShortFormat);
}

// Builds the expected anchor for a key: the href uses the key: scheme with the primary
// fingerprint, and the text is the HTML-escaped user ID followed by prettyID of the first subkey's
// key ID in parentheses.
QString keyLink(const GpgME::Key &key, const QString &userID)
{
    return QStringLiteral("<a href=\"key:%1\">%2 (%3)</a>")
        .arg(QString::fromLatin1(key.primaryFingerprint()), userID.toHtmlEscaped(), prettyID(key.subkey(0).keyID()));
}

} // namespace

// Qt runs the slots in declaration order; initTestCase prepares home B and its keys for the later
// tests, and cleanup resets the key cache after each test.
class FormattingSignaturesTest : public QObject
{
    Q_OBJECT

private:
    // The process-wide mutable key cache; setCacheKeys replaces its whole contents, so keys added
    // by one test last only until cleanup.
    std::shared_ptr<KeyCache> cache;
    // Created in initTestCase and destroyed last in cleanupTestCase; every gpg call given its path
    // works in that home instead of $GNUPGHOME.
    std::unique_ptr<Test::GnupgHome> homeB;
    // The list last handed to the cache: the fixture keys followed by any extra keys.
    std::vector<GpgME::Key> cacheKeys;
    // Fingerprints of keys generated in home B, 40 characters each as initTestCase checks, or
    // empty if generation failed.
    QByteArray uma, ken, nina, paul;

    // Runs gpg in home (empty: $GNUPGHOME); the test fails unless gpg exits with 0.
    QByteArray gpg(const QString &home, QStringList args, const QByteArray &input = {}, bool *ok = nullptr)
    {
        // Batch mode with loopback pinentry and an empty passphrase keeps gpg from ever prompting,
        // which would otherwise stall the process until the timeout.
        QStringList all = {QStringLiteral("--batch"), QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
            QStringLiteral("--passphrase"), QString()};
        if (!home.isEmpty()) {
            // With a home given, --homedir is put in front of all other options; an empty home
            // leaves gpg on $GNUPGHOME, that is home A.
            all = QStringList {QStringLiteral("--homedir"), home} + all;
        }
        QProcess process;
        process.start(QStringLiteral("gpg"), all + args);
        process.write(input);
        // Closing the write channel gives gpg end of input, so commands reading stdin, such as
        // --import or --detach-sign, can finish.
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(Vemo::Test::scaledMs(60000));
        // A timeout, a crash or a nonzero exit code all count as failure.
        const bool success = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        // With ok given, the caller gets the outcome and nothing is logged. Without it, a failure
        // only logs stderr and execution goes on.
        if (ok) {
            *ok = success;
        } else if (!success) {
            qWarning() << "gpg" << args << "failed:" << process.readAllStandardError();
        }
        // Standard output is returned whether or not gpg succeeded, so after a failure it may be
        // empty or partial.
        return process.readAllStandardOutput();
    }

    // Creates an ed25519 signing-only key in home B with the given user ID and expiry, placing
    // extra options such as a faked clock before the command, then reads back the fingerprint.
    QByteArray generate(
        const QString &uid, const QStringList &extra = {}, const QString &expiry = QStringLiteral("never"))
    {
        gpg(homeB->path(),
            extra
                + QStringList {
                    QStringLiteral("--quick-gen-key"), uid, QStringLiteral("ed25519"), QStringLiteral("sign"), expiry});
        const QByteArray colons = gpg(homeB->path(),
            {QStringLiteral("--with-colons"), QStringLiteral("--fingerprint"), QStringLiteral("--list-keys"), uid});
        // Scans the colon listing for the first fpr record, which follows the primary key line.
        for (const QByteArray &line : colons.split('\n')) {
            if (line.startsWith("fpr:")) {
                // The fingerprint is field 10, at index 9 after splitting on ':'. If no fpr line
                // exists, an empty array is returned and the size checks in initTestCase fail.
                return line.split(':').value(9);
            }
        }
        return {};
    }

    // Makes an armored detached signature over signedText in the given home, choosing the signer
    // by fingerprint; extra options are placed before the signing options.
    QByteArray detachSign(const QString &home, const QByteArray &signer, const QStringList &extra = {})
    {
        return gpg(home,
            extra
                + QStringList {QStringLiteral("--local-user"), QString::fromLatin1(signer), QStringLiteral("--armor"),
                    QStringLiteral("--detach-sign")},
            signedText);
    }

    // Verifies in home (empty: $GNUPGHOME).
    static GpgME::Signature verify(
        const QString &home, const QByteArray &signature, const QByteArray &text = signedText)
    {
        // A fresh OpenPGP context per call; the engine home is overridden only for a non-empty
        // path.
        std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
        if (!home.isEmpty()) {
            ctx->setEngineHomeDirectory(QFile::encodeName(home).constData());
        }
        const GpgME::VerificationResult result = ctx->verifyDetachedSignature(dataOf(signature), dataOf(text));
        // Returns only the first signature, or a null Signature when the result has none; tests
        // check that with isNull.
        return result.numSignatures() ? result.signature(0) : GpgME::Signature();
    }

    static GpgME::Key listKey(const QString &home, const QByteArray &fingerprint)
    {
        std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
        if (!home.isEmpty()) {
            ctx->setEngineHomeDirectory(QFile::encodeName(home).constData());
        }
        // Validate makes the listing compute validity, which the formatter's verdict texts depend
        // on.
        ctx->setKeyListMode(GpgME::Local | GpgME::Validate);
        GpgME::Error err;
        // The false argument asks for the public key. The error is not checked: a failed lookup
        // yields a null Key, which callers test.
        return ctx->key(fingerprint.constData(), err, false);
    }

    // Imports into $GNUPGHOME, home A, since no home is set, and returns one Import record per key
    // the engine reports.
    static std::vector<GpgME::Import> import(const QByteArray &keyData)
    {
        std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
        return ctx->importKeys(dataOf(keyData)).imports();
    }

    void setCacheKeys(const std::vector<GpgME::Key> &extra)
    {
        // Starts again from the fixture keys each time, so extras from earlier calls do not pile
        // up.
        cacheKeys = Test::fixtureKeys();
        cacheKeys.insert(cacheKeys.end(), extra.begin(), extra.end());
        cache->setKeys(cacheKeys);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before anything is formatted, so timeText and the formatter both use the same
        // locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(!Test::fixtureKeys().empty());
        cache = KeyCache::mutableInstance();
        // The cache starts with exactly the fixture keys.
        setCacheKeys({});

        // An empty home, so keys generated there stay unknown to home A until a test exports them.
        homeB = std::make_unique<Test::GnupgHome>(Test::GnupgHome::Empty);
        QVERIFY2(homeB->isValid(), qPrintable(homeB->errorString()));
        uma = generate(QStringLiteral("Uma Unknown <uma@example.net>"));
        nina = generate(QStringLiteral("Nina New <nina@example.net>"));
        paul = generate(QStringLiteral("Paul Secret <paul@example.net>"));
        // The key is created under a faked clock with a one-year expiry, so it is already expired
        // at real time while older signatures from its valid period can still be made.
        ken = generate(QStringLiteral("Ken Expired <ken@example.net>"),
            {QStringLiteral("--faked-system-time"), QStringLiteral("20200101T000000")}, QStringLiteral("1y"));
        // A 40-character fingerprint shows that both key generation and listing worked; a failure
        // shows up here rather than as a confusing mismatch in a later test.
        QCOMPARE(uma.size(), 40);
        QCOMPARE(nina.size(), 40);
        QCOMPARE(paul.size(), 40);
        QCOMPARE(ken.size(), 40);
    }

    void cleanupTestCase()
    {
        // Clears the local key list and empties the cache before the fixture keys are released,
        // and home B is removed last.
        cacheKeys.clear();
        Test::emptyKeyCache(cache);
        Test::releaseFixtureKeys();
        homeB.reset();
    }

    // Runs after each test function, dropping any extra keys that test put into the cache.
    void cleanup() { setCacheKeys({}); }

    // Signs and verifies in home A with the fixture's own key, whose validity is ultimate, so the
    // summary carries Valid.
    void goodSignature()
    {
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        const GpgME::Signature sig = verify({}, detachSign({}, alice.primaryFingerprint()));
        QVERIFY(!sig.isNull());
        QVERIFY(sig.summary() & GpgME::Signature::Valid);
        QCOMPARE(summaryToString(sig.summary()), "GREEN");
        QCOMPARE(signatureToString(sig, alice), QStringLiteral("Good signature by Alice Own <alice@example.org>."));
        // With a null key, the text falls back to the fingerprint carried by the signature.
        QCOMPARE(signatureToString(sig, GpgME::Key()),
            QStringLiteral("Good signature by unknown certificate %1.").arg(QLatin1String(sig.fingerprint())));

        const QString verdict
            = QStringLiteral("<br/>The signature is valid and the certificate's validity is ultimately trusted.");
        const QString header = QStringLiteral("Signature created on %1 with certificate: ").arg(timeText(sig));
        // With no sender, the link names the key's first user ID.
        QCOMPARE(prettySignature(sig, QString()),
            header + keyLink(alice, QStringLiteral("Alice Own <alice@example.org>")) + verdict);
        // The sender's own user ID is named, even when the letter case differs.
        QCOMPARE(prettySignature(sig, QStringLiteral("alice.work@EXAMPLE.com")),
            header + keyLink(alice, QStringLiteral("Alice Work <Alice.Work@Example.COM>")) + verdict);
        // A sender the key does not carry: the warning comes first, and the verdict does not pass
        // Alice's validity off as the sender's.
        QCOMPARE(prettySignature(sig, QStringLiteral("mallory<b>@example.net")),
            QStringLiteral("<strong>Warning:</strong> The sender address <strong>mallory&lt;b&gt;@example.net</strong> "
                           "is not stored in the certificate used for signing.<br/>")
                + header + keyLink(alice, QStringLiteral("Alice Own <alice@example.org>"))
                + QStringLiteral("<br/>The signature is valid, but it says nothing about the sender."));
    }

    // A signer whose user ID is a comment alone is named by it, not by a blank.
    void signerOfACommentAlone()
    {
        // The new key is made in home A, so signing and verifying it need no other home.
        const QByteArray fingerprint = Test::makeKey(QStringLiteral("(only comment)"), QStringLiteral("future-default"),
            QStringLiteral("default"), QStringLiteral("never"));
        QVERIFY(!fingerprint.isEmpty());
        GpgME::Key signer;
        // Picks the new key out of the local listing by fingerprint and puts it into the cache so
        // the formatter can find it.
        for (const GpgME::Key &listed : Test::listKeys(GpgME::OpenPGP, GpgME::Local)) {
            if (fingerprint == listed.primaryFingerprint()) {
                signer = listed;
            }
        }
        QVERIFY(!signer.isNull());
        setCacheKeys({signer});
        const GpgME::Signature sig = verify({}, detachSign({}, fingerprint));
        QVERIFY(!sig.isNull());
        // Only the naming matters here, so the text is checked by containment; on failure the
        // actual text is printed.
        QVERIFY2(prettySignature(sig, QString()).contains(keyLink(signer, QStringLiteral("(only comment)"))),
            qPrintable(prettySignature(sig, QString())));
    }

    void badSignature()
    {
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        // The text is changed after signing, so the engine reports a bad signature.
        const GpgME::Signature sig
            = verify({}, detachSign({}, alice.primaryFingerprint()), signedText + QByteArrayLiteral("forged"));
        QVERIFY(sig.summary() & GpgME::Signature::Red);
        QCOMPARE(summaryToString(sig.summary()), "RED");
        // The error text is appended after a colon in signatureToString for both a known and an
        // unknown key.
        const QString error = errorAsString(sig.status());
        QCOMPARE(error, QStringLiteral("Bad signature"));
        QCOMPARE(signatureToString(sig, alice),
            QStringLiteral("Bad signature by Alice Own <alice@example.org>: Bad signature"));
        QCOMPARE(signatureToString(sig, GpgME::Key()),
            QStringLiteral("Bad signature by unknown certificate %1: Bad signature")
                .arg(QLatin1String(sig.fingerprint())));
        // Only the end is checked: after the link, the verdict carries the error text.
        QVERIFY(prettySignature(sig, QString())
                .endsWith(QStringLiteral("</a><br/>The signature is invalid: Bad signature")));
    }

    void unknownKey()
    {
        // Uma's key exists in home B only.
        const GpgME::Signature sig = verify({}, detachSign(homeB->path(), uma));
        // Home A lacks this key, so the summary has KeyMissing and maps to YELLOW, while the
        // fingerprint still comes from the signature itself.
        QVERIFY(sig.summary() & GpgME::Signature::KeyMissing);
        QCOMPARE(summaryToString(sig.summary()), "YELLOW");
        QCOMPARE(QByteArray(sig.fingerprint()), uma);
        QCOMPARE(signatureToString(sig, GpgME::Key()),
            QStringLiteral("Invalid signature by unknown certificate %1: No public key").arg(QLatin1String(uma)));
        // Unlike keyLink, the anchor here uses the certificate: scheme and single quotes and shows
        // the fingerprint through prettyID, because no key is available to name.
        QCOMPARE(prettySignature(sig, QStringLiteral("uma@example.net")),
            QStringLiteral("Signature created on %1 using an unknown certificate with fingerprint "
                           "<br/><a href='certificate:%2'>%3</a><br/>"
                           "You can search the certificate on a keyserver or import it from a file.")
                .arg(timeText(sig), QLatin1String(uma), prettyID(uma.constData())));
    }

    void expiredKey()
    {
        // Signed while Ken's key was still valid, verified now that it has expired.
        const QByteArray signature = detachSign(
            homeB->path(), ken, {QStringLiteral("--faked-system-time"), QStringLiteral("20200601T000000")});
        // Verified in home B, the only home that holds this key, and without a faked clock, so the
        // key counts as expired.
        const GpgME::Signature sig = verify(homeB->path(), signature);
        QCOMPARE(sig.status().code(), unsigned(GPG_ERR_KEY_EXPIRED));
        const GpgME::Key key = listKey(homeB->path(), ken);
        QVERIFY(!key.isNull());
        // The cache gets the key so the formatter can name its user ID in the link.
        setCacheKeys({key});
        QCOMPARE(signatureToString(sig, key),
            QStringLiteral("Invalid signature by Ken Expired <ken@example.net>: %1").arg(errorAsString(sig.status())));
        const QString text = prettySignature(sig, QString());
        QVERIFY2(text.startsWith(QStringLiteral("Signature created on %1 with certificate: %2")
                         .arg(timeText(sig), keyLink(key, QStringLiteral("Ken Expired <ken@example.net>")))),
            qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("<br/>The signature is valid but the used key has expired.")),
            qPrintable(text));
    }

    void revokedKey()
    {
        const QByteArray rex = generate(QStringLiteral("Rex Revoked <rex@example.net>"));
        QCOMPARE(rex.size(), 40);
        const QByteArray signature = detachSign(homeB->path(), rex);
        // gpg stores a revocation certificate for each new key under openpgp-revocs.d, named by
        // fingerprint.
        QFile revocation(
            homeB->path() + QStringLiteral("/openpgp-revocs.d/") + QLatin1String(rex) + QStringLiteral(".rev"));
        QVERIFY(revocation.open(QIODevice::ReadOnly));
        QByteArray certificate = revocation.readAll();
        // The stored armor lines are prefixed with ':' so they cannot be imported by accident;
        // removing the prefix lets the import apply the revocation.
        certificate.replace("\n:-----", "\n-----");
        gpg(homeB->path(), {QStringLiteral("--import")}, certificate);

        const GpgME::Signature sig = verify(homeB->path(), signature);
        // The signature was made before the revocation but is verified after it.
        QCOMPARE(sig.status().code(), unsigned(GPG_ERR_CERT_REVOKED));
        const GpgME::Key key = listKey(homeB->path(), rex);
        QVERIFY(key.isRevoked());
        setCacheKeys({key});
        // The sender matches the key, so no sender warning comes first, and the verdict stacks the
        // revoked warning with the not-certified warning.
        const QString text = prettySignature(sig, QStringLiteral("rex@example.net"));
        QVERIFY2(text.endsWith(QStringLiteral(
                     "</a><br/>The signature is valid but the used key has been revoked.<br><strong>Warning:</strong> "
                     "This could mean that the signature is forged.<br>The used key is not certified by you or any "
                     "trusted person.<br><strong>Warning:</strong> There is no indication that the signature belongs "
                     "to the owner.")),
            qPrintable(text));
    }

    void expiredSignature()
    {
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        // The signature expires one second after it is made.
        const QByteArray signature = detachSign(
            {}, alice.primaryFingerprint(), {QStringLiteral("--default-sig-expire"), QStringLiteral("seconds=1")});
        // Waiting two seconds makes sure the signature has expired when it is verified.
        QThread::sleep(2);
        const GpgME::Signature sig = verify({}, signature);
        QCOMPARE(sig.status().code(), unsigned(GPG_ERR_SIG_EXPIRED));
        const QString text = prettySignature(sig, QString());
        // gpg reports the own key's expired signature as fully valid.
        QVERIFY(sig.validity() == GpgME::Signature::Full || sig.validity() == GpgME::Signature::Ultimate);
        QVERIFY2(
            text.endsWith(QStringLiteral("</a><br/>The signature is valid but it has expired.")), qPrintable(text));
    }

    void uncertifiedKey()
    {
        // Nina's key is imported into home A without any certification: validity unknown.
        const std::vector<GpgME::Import> imports = import(
            gpg(homeB->path(), {QStringLiteral("--armor"), QStringLiteral("--export"), QString::fromLatin1(nina)}));
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(importMetaData(imports[0]), QStringLiteral("This certificate is new to your keystore."));

        const GpgME::Signature sig = verify({}, detachSign(homeB->path(), nina));
        // The signature checks out cryptographically, but without Valid in the summary
        // signatureToString still calls it invalid, followed by the status text.
        QCOMPARE(sig.status().code(), 0u);
        const GpgME::Key key = listKey({}, nina);
        setCacheKeys({key});
        QVERIFY(!(sig.summary() & GpgME::Signature::Valid));
        QCOMPARE(
            signatureToString(sig, key), QStringLiteral("Invalid signature by Nina New <nina@example.net>: Success"));
        const QString verdict = QStringLiteral(
            "</a><br/>The signature is valid but the used key is not certified by you or any trusted person.<br>"
            "<strong>Warning:</strong> There is no indication that the signature belongs to the owner.");
        QVERIFY2(prettySignature(sig, QString()).endsWith(verdict), qPrintable(prettySignature(sig, QString())));
        // A sender Nina's key does not carry is warned of before anything else.
        const QString text = prettySignature(sig, QStringLiteral("boss@example.net"));
        QVERIFY2(text.startsWith(QStringLiteral(
                     "<strong>Warning:</strong> The sender address <strong>boss@example.net</strong> is not stored in "
                     "the certificate used for signing.<br/>Signature created on ")),
            qPrintable(text));
        QVERIFY2(text.endsWith(verdict), qPrintable(text));
    }

    void untrustedCertificate()
    {
        // Signed in home A; verified in a copy of it that does not trust the root.
        const GpgME::Key olivia = Test::fixtureKey(QStringLiteral("x509-own"));
        // Runs gpgsm without --homedir, so it signs in $GNUPGHOME, home A, and writes a binary
        // detached signature since --armor is not given.
        QProcess gpgsm;
        gpgsm.start(QStringLiteral("gpgsm"),
            {QStringLiteral("--batch"), QStringLiteral("--local-user"), QLatin1String(olivia.primaryFingerprint()),
                QStringLiteral("--detach-sign")});
        gpgsm.write(signedText);
        gpgsm.closeWriteChannel();
        QVERIFY(gpgsm.waitForFinished(Vemo::Test::scaledMs(60000)));
        QCOMPARE(gpgsm.exitCode(), 0);
        const QByteArray signature = gpgsm.readAllStandardOutput();

        // A second home whose trust list is deleted, so the issuing root is not trusted and
        // validity comes out unknown or undefined.
        Test::GnupgHome homeC;
        QVERIFY2(homeC.isValid(), qPrintable(homeC.errorString()));
        QVERIFY(QFile::remove(homeC.path() + QStringLiteral("/trustlist.txt")));
        // A CMS context, because the signature comes from gpgsm rather than OpenPGP.
        std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::CMS));
        ctx->setEngineHomeDirectory(QFile::encodeName(homeC.path()).constData());
        const GpgME::VerificationResult result = ctx->verifyDetachedSignature(dataOf(signature), dataOf(signedText));
        QCOMPARE(result.numSignatures(), 1u);
        const GpgME::Signature sig = result.signature(0);
        QCOMPARE(sig.status().code(), 0u);
        QVERIFY(sig.validity() == GpgME::Signature::Unknown || sig.validity() == GpgME::Signature::Undefined);
        const QString text = prettySignature(sig, QString());
        QVERIFY2(text.startsWith(QStringLiteral("Signature created on %1 with certificate: %2")
                         .arg(timeText(sig), keyLink(olivia, QStringLiteral("Olivia Rsa")))),
            qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral(
                     "</a><br/>The signature is valid but the used certificate is not certified by a trustworthy "
                     "Certificate Authority or the Certificate Authority is unknown.<br><strong>Warning:</strong> "
                     "There is no indication that the signature belongs to the owner.")),
            qPrintable(text));
        // Releases the context while homeC still exists.
        ctx.reset();
    }

    void importResults()
    {
        // Unchanged: a key home A already has.
        const GpgME::Key alice = Test::fixtureKey(QStringLiteral("own-ed25519"));
        // Re-importing a key home A already holds reports it as unchanged.
        std::vector<GpgME::Import> imports = import(gpg(
            {}, {QStringLiteral("--armor"), QStringLiteral("--export"), QLatin1String(alice.primaryFingerprint())}));
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(importMetaData(imports[0]),
            QStringLiteral("The import contained no new data for this certificate. It is unchanged."));
        // Given sources are listed after the status text, one per line, after a fixed heading
        // line.
        QCOMPARE(importMetaData(imports[0], {QStringLiteral("a.asc"), QStringLiteral("https://example.org/b")}),
            QStringLiteral("The import contained no new data for this certificate. It is unchanged.\n"
                           "This certificate was imported from the following sources:\na.asc\nhttps://example.org/b"));

        // A secret key new to home A.
        imports = import(gpg(homeB->path(),
            {QStringLiteral("--armor"), QStringLiteral("--export-secret-keys"), QString::fromLatin1(paul)}));
        // Exporting a secret key can yield more than one import record, so only the records
        // flagged with a contained secret key are checked.
        QVERIFY(!imports.empty());
        bool sawSecret = false;
        for (const GpgME::Import &imp : imports) {
            if (imp.status() & GpgME::Import::ContainedSecretKey) {
                sawSecret = true;
                QCOMPARE(importMetaData(imp),
                    QStringLiteral("This certificate was new to your keystore. The secret key is available."));
            }
        }
        QVERIFY(sawSecret);

        // New subkeys and signatures of a key home A has: Paul gains a subkey and a user ID.
        gpg(homeB->path(),
            {QStringLiteral("--quick-add-key"), QString::fromLatin1(paul), QStringLiteral("cv25519"),
                QStringLiteral("encr")});
        imports = import(
            gpg(homeB->path(), {QStringLiteral("--armor"), QStringLiteral("--export"), QString::fromLatin1(paul)}));
        QCOMPARE(imports.size(), size_t(1));
        QCOMPARE(imports[0].status() & GpgME::Import::NewSubkeys, GpgME::Import::NewSubkeys);
        // The engine may also report new signatures for the subkey binding; if so, that line comes
        // before the subkeys line.
        const QString expected = (imports[0].status() & GpgME::Import::NewSignatures)
            ? QStringLiteral("New signatures were added to this certificate by the import.\n"
                             "New subkeys were added to this certificate by the import.")
            : QStringLiteral("New subkeys were added to this certificate by the import.");
        QCOMPARE(importMetaData(imports[0]), expected);

        // A new user ID is added the same way.
        gpg(homeB->path(),
            {QStringLiteral("--quick-add-uid"), QString::fromLatin1(paul),
                QStringLiteral("Paul Second <paul2@example.net>")});
        imports = import(
            gpg(homeB->path(), {QStringLiteral("--armor"), QStringLiteral("--export"), QString::fromLatin1(paul)}));
        QCOMPARE(imports.size(), size_t(1));
        QVERIFY(imports[0].status() & GpgME::Import::NewUserIDs);
        // Only the first line is checked, since other lines may follow it.
        QVERIFY(importMetaData(imports[0])
                .startsWith(QStringLiteral("New user-ids were added to this certificate by the import.")));

        // A null Import yields an empty string even when sources are given.
        QCOMPARE(importMetaData(GpgME::Import()), QString());
        QCOMPARE(importMetaData(GpgME::Import(), {QStringLiteral("a.asc")}), QString());
    }

    // Red outranks Green, and Valid alone does not make GREEN; without Red or Green the word is
    // YELLOW. Summaries are stored as int for the data table and cast back.
    void summaryWords_data()
    {
        QTest::addColumn<int>("summary");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("red and green") << int(GpgME::Signature::Red | GpgME::Signature::Green) << QByteArray("RED");
        QTest::newRow("green and valid") << int(GpgME::Signature::Green | GpgME::Signature::Valid)
                                         << QByteArray("GREEN");
        QTest::newRow("valid alone") << int(GpgME::Signature::Valid) << QByteArray("YELLOW");
        QTest::newRow("none") << 0 << QByteArray("YELLOW");
    }

    void summaryWords()
    {
        QFETCH(int, summary);
        QFETCH(QByteArray, word);
        QCOMPARE(QByteArray(summaryToString(GpgME::Signature::Summary(summary))), word);
    }

    // Known names map to readable text. Unknown names, including a known one in other letter case,
    // pass through unchanged, UTF-8 bytes are decoded, and empty input gives an empty string.
    void algorithmNames_data()
    {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<QString>("name");
        QTest::newRow("ed25519") << QByteArray("ed25519") << QStringLiteral("ECC (Ed25519)");
        QTest::newRow("brainpool") << QByteArray("brainpoolP384r1") << QStringLiteral("ECC (Brainpool P-384)");
        QTest::newRow("rsa") << QByteArray("rsa3072") << QStringLiteral("RSA 3072");
        QTest::newRow("elgamal") << QByteArray("elg4096") << QStringLiteral("Elgamal 4096");
        QTest::newRow("kyber") << QByteArray("ky1024_cv448") << QStringLiteral("Kyber 1024 (Curve448)");
        QTest::newRow("unknown") << QByteArray("rsa8192") << QStringLiteral("rsa8192");
        QTest::newRow("case matters") << QByteArray("ED25519") << QStringLiteral("ED25519");
        QTest::newRow("utf-8") << QByteArray("curve\xc3\xa9") << QStringLiteral("curve\u00e9");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void algorithmNames()
    {
        QFETCH(QByteArray, algorithm);
        QFETCH(QString, name);
        QCOMPARE(prettyAlgorithmName(algorithm.toStdString()), name);
    }

    void errorText()
    {
        // A default-constructed Error has no error code and reads as Success.
        QCOMPARE(errorAsString(GpgME::Error::fromCode(GPG_ERR_KEY_EXPIRED)), QStringLiteral("Key expired"));
        QCOMPARE(errorAsString(GpgME::Error()), QStringLiteral("Success"));
    }
};

// Runs the test without a GUI application. The moc include is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(FormattingSignaturesTest)
#include "tst_formatting_signatures.moc"
