// The key cache's look-ups over the fixture home's keys (set into the cache with setKeys(), so
// nothing waits), and the ranking of findBestByMailBox over hand-made keys.

#include <Vemo/keycache/keycache.h>

#include "support/cachedkeys.h"
#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/mailboxreference.h"

#include <QTest>

#include <gpgme++/context.h>
#include <gpgme++/data.h>
#include <gpgme++/decryptionresult.h>
#include <gpgme++/encryptionresult.h>
#include <gpgme++/signingresult.h>
#include <gpgme++/verificationresult.h>

#include <memory>

using namespace Vemo;
using Vemo::Test::fixtureKey;
using Vemo::Test::KeyArena;

namespace {

QString fpr(const GpgME::Key &key)
{
    return QString::fromLatin1(key.primaryFingerprint());
}

// A null key shows as "<null>", so a list comparison also sees where the cache put a null entry,
// as after removing a signer.
QStringList fprs(const std::vector<GpgME::Key> &keys)
{
    QStringList result;
    for (const auto &key : keys) {
        result << (key.isNull() ? QStringLiteral("<null>") : fpr(key));
    }
    return result;
}

// Maps fixture role names to fingerprints. Pass sorted=true for results the tests expect in
// ascending fingerprint order, and false to keep the given order.
QStringList roleFprs(const QStringList &roles, bool sorted)
{
    QStringList result;
    for (const QString &role : roles) {
        result << QString::fromLatin1(Vemo::Test::fingerprint(role));
    }
    if (sorted) {
        result.sort();
    }
    return result;
}

// Converts to std::string so the std::string overloads of the cache are called.
std::string str(const QString &s)
{
    return s.toStdString();
}

// One hand-made candidate for findBestByMailBox: the letters of flags name its state.
struct Candidate
{
    // Rows name only the leading fields; the rest keep these defaults.
    Candidate(
        const QString &name = {}, int validity = GpgME::UserID::Full, long subkeyTime = 1000, const QString &flags = {})
        : name(name), validity(validity), subkeyTime(subkeyTime), flags(flags)
    { }
    // Only used to report which candidate won.
    QString name;
    // A GpgME::UserID::Validity kept as int so that rows can list it briefly. It is cast back when
    // the user ID is built.
    int validity;
    // Creation time of every subkey of the candidate. The "timeless" row uses 0 and expects no key
    // at all.
    long subkeyTime;
    // "x" key expired, "r" user ID revoked, "d" key disabled, "s" secret key, "c" an X.509
    // certificate, "p" the address only in a revoked user ID beside one for another address, "n"
    // no encryption subkey.
    QString flags;
};

} // namespace

// Lets std::vector<Candidate> serve as a QTest data column.
Q_DECLARE_METATYPE(std::vector<Candidate>)

class LookupsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void byFingerprintAndKeyID();
    void byAddressAndKeygrip();
    void chains();
    void mailboxes_data();
    void mailboxes();
    void unusableForTheMailbox_data();
    void unusableForTheMailbox();
    void signersAndRecipients();
    void bestByMailBoxOverFixture_data();
    void bestByMailBoxOverFixture();
    void bestByMailBoxRanking_data();
    void bestByMailBoxRanking();
    void bestByMailBoxAsTheKeysSay();

private:
    // Shared by all tests. Tests that replace its contents set the fixture keys back before they
    // end, so later tests see the fixture again.
    std::shared_ptr<KeyCache> m_cache;
};

void LookupsTest::initTestCase()
{
    QVERIFY(!Vemo::Test::fixtureKeys().empty());
    // Every later test relies on the full fixture being in the cache.
    m_cache = Test::fillKeyCache(Vemo::Test::fixtureKeys());
}

void LookupsTest::cleanupTestCase()
{
    Test::emptyKeyCache(m_cache);
}

void LookupsTest::byFingerprintAndKeyID()
{
    const GpgME::Key own = fixtureKey(QStringLiteral("own-ed25519"));
    const std::string ownFpr = own.primaryFingerprint();
    QCOMPARE(fpr(m_cache->findByFingerprint(ownFpr)), fpr(own));
    // The const char * overload must give the same key as the std::string one.
    QCOMPARE(fpr(m_cache->findByFingerprint(ownFpr.c_str())), fpr(own));
    // Exact and case-sensitive.
    QVERIFY(m_cache->findByFingerprint(str(fpr(own).toLower())).isNull());
    // A null pointer and an empty string both give a null key.
    QVERIFY(m_cache->findByFingerprint(static_cast<const char *>(nullptr)).isNull());
    QVERIFY(m_cache->findByFingerprint(std::string()).isNull());

    Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.libvemo")});
    const std::string unknown = "0000000000000000000000000000000000000000";
    // In the vector form the unknown fingerprint is dropped with one log line, but the duplicate
    // is kept, so the result holds the key twice.
    QCOMPARE(fprs(m_cache->findByFingerprint(std::vector<std::string> {ownFpr, unknown, ownFpr})),
        (QStringList {fpr(own), fpr(own)}));
    QCOMPARE(capture.count(QStringLiteral("findByFingerprint Ignoring unknown key with fingerprint: \"%1\"")
                     .arg(QString::fromStdString(unknown))),
        1);
    QVERIFY(m_cache->findByFingerprint(std::vector<std::string> {}).empty());

    const std::string keyId = own.keyID();
    // Both the 16-character key ID and the full fingerprint find the key.
    QCOMPARE(fpr(m_cache->findByKeyIDOrFingerprint(keyId)), fpr(own));
    QCOMPARE(fpr(m_cache->findByKeyIDOrFingerprint(ownFpr)), fpr(own));
    // The last 8 characters of the key ID are not accepted as a short ID.
    QVERIFY(m_cache->findByKeyIDOrFingerprint(keyId.substr(8)).isNull());
    QVERIFY(m_cache->findByKeyIDOrFingerprint(std::string()).isNull());
    // A subkey's ID is no primary key ID.
    QVERIFY(m_cache->findByKeyIDOrFingerprint(std::string(own.subkey(1).keyID())).isNull());

    const GpgME::Key rsa = fixtureKey(QStringLiteral("own-rsa"));
    // One key is named by ID and by fingerprint. With an empty entry and an unknown one added, the
    // result holds each found key once, in fingerprint order, unlike the vector form of
    // findByFingerprint.
    const std::vector<std::string> ids = {keyId, ownFpr, "", std::string(rsa.keyID()), unknown};
    QCOMPARE(fprs(m_cache->findByKeyIDOrFingerprint(ids)),
        roleFprs({QStringLiteral("own-ed25519"), QStringLiteral("own-rsa")}, true));

    // Subkeys by fingerprint and key ID.
    const GpgME::Subkey encryption = own.subkey(1);
    // The subkey found keeps its parent key, which is compared here.
    QCOMPARE(fpr(m_cache->findSubkeyByFingerprint(encryption.fingerprint()).parent()), fpr(own));
    QCOMPARE(QString::fromLatin1(m_cache->findSubkeyByKeyID(encryption.keyID()).keyID()),
        QString::fromLatin1(encryption.keyID()));
    // Subkey key IDs must match in full; dropping the first four characters finds nothing.
    QVERIFY(m_cache->findSubkeyByKeyID(std::string(encryption.keyID()).substr(4)).isNull());
    QVERIFY(m_cache->findSubkeyByFingerprint(unknown).isNull());
    // Of the four IDs two are known. The result holds those two subkeys in ascending key ID order.
    const auto subkeys = m_cache->findSubkeysByKeyID({encryption.keyID(), "", own.subkey(0).keyID(), "DEADBEEF"});
    QCOMPARE(subkeys.size(), 2u);
    QVERIFY(std::strcmp(subkeys[0].keyID(), subkeys[1].keyID()) < 0);
}

void LookupsTest::byAddressAndKeygrip()
{
    // The address is given with upper-case letters and still finds both own keys, so this look-up
    // ignores case.
    QCOMPARE(fprs(m_cache->findByEMailAddress("SHARED@example.ORG")),
        roleFprs({QStringLiteral("own-ed25519"), QStringLiteral("own-rsa")}, true));
    QCOMPARE(fprs(m_cache->findByEMailAddress(std::string("alice.work@example.com"))),
        roleFprs({QStringLiteral("own-ed25519")}, false));
    // Angle brackets are not stripped here.
    QVERIFY(m_cache->findByEMailAddress("<alice@example.org>").empty());
    QVERIFY(m_cache->findByEMailAddress("nobody@example.org").empty());
    QCOMPARE(
        fprs(m_cache->findByEMailAddress("leaf.user@example.org")), roleFprs({QStringLiteral("x509-leaf")}, false));

    // One secret key serves own-rsa's primary key and the certificate x509-own.
    const GpgME::Key rsa = fixtureKey(QStringLiteral("own-rsa"));
    const std::string grip = rsa.subkey(0).keyGrip();
    // The protocol argument picks which of the two holders of the grip is returned;
    // UnknownProtocol accepts both, so the plural look-up finds 2.
    QCOMPARE(fpr(m_cache->findSubkeyByKeyGrip(grip, GpgME::CMS).parent()),
        roleFprs({QStringLiteral("x509-own")}, false).first());
    QCOMPARE(fpr(m_cache->findSubkeyByKeyGrip(grip.c_str(), GpgME::OpenPGP).parent()), fpr(rsa));
    QVERIFY(!m_cache->findSubkeyByKeyGrip(grip, GpgME::UnknownProtocol).isNull());
    QCOMPARE(m_cache->findSubkeysByKeyGrip(grip, GpgME::UnknownProtocol).size(), 2u);
    QCOMPARE(m_cache->findSubkeysByKeyGrip(grip.c_str(), GpgME::CMS).size(), 1u);
    QVERIFY(m_cache->findSubkeyByKeyGrip("0000000000000000000000000000000000000000", GpgME::UnknownProtocol).isNull());
    // A grip that matches only a prefix finds nothing.
    QVERIFY(m_cache->findSubkeysByKeyGrip(std::string("00"), GpgME::OpenPGP).empty());
}

void LookupsTest::chains()
{
    const GpgME::Key root = fixtureKey(QStringLiteral("x509-root"));
    const GpgME::Key intermediate = fixtureKey(QStringLiteral("x509-intermediate"));
    const GpgME::Key leaf = fixtureKey(QStringLiteral("x509-leaf"));

    // With no options only direct subjects are returned; RecursiveSearch follows the chain down to
    // every certificate below.
    QCOMPARE(fprs(m_cache->findSubjects(root, KeyCache::Options())), QStringList {fpr(intermediate)});
    QCOMPARE(fprs(m_cache->findSubjects(root, KeyCache::RecursiveSearch)),
        roleFprs({QStringLiteral("x509-intermediate"), QStringLiteral("x509-leaf"), QStringLiteral("x509-own")}, true));
    QCOMPARE(fprs(m_cache->findSubjects(intermediate, KeyCache::IncludeSubject)),
        roleFprs({QStringLiteral("x509-leaf"), QStringLiteral("x509-own")}, true));
    // The null key and the repeated intermediate add nothing, and the result is unique and sorted.
    QCOMPARE(fprs(m_cache->findSubjects(
                 std::vector<GpgME::Key> {leaf, GpgME::Key(), intermediate, intermediate}, KeyCache::RecursiveSearch)),
        roleFprs({QStringLiteral("x509-leaf"), QStringLiteral("x509-own")}, true));
    QVERIFY(m_cache->findSubjects(GpgME::Key(), KeyCache::RecursiveSearch).empty());

    // The issuer chain is returned from the leaf upward, not sorted, and IncludeSubject puts the
    // leaf first.
    QCOMPARE(fprs(m_cache->findIssuers(leaf, KeyCache::RecursiveSearch | KeyCache::IncludeSubject)),
        (QStringList {fpr(leaf), fpr(intermediate), fpr(root)}));
    QCOMPARE(fprs(m_cache->findIssuers(leaf, KeyCache::Options())), QStringList {fpr(intermediate)});
    QCOMPARE(fprs(m_cache->findIssuers(root, KeyCache::IncludeSubject)), QStringList {fpr(root)});
    // The root issues itself, so the recursive search without IncludeSubject gives nothing. An
    // OpenPGP key has no issuers at all.
    QVERIFY(m_cache->findIssuers(root, KeyCache::RecursiveSearch).empty());
    QVERIFY(m_cache->findIssuers(fixtureKey(QStringLiteral("own-rsa")), KeyCache::RecursiveSearch).empty());
    QVERIFY(m_cache->findIssuers(GpgME::Key(), KeyCache::IncludeSubject).empty());
}

void LookupsTest::mailboxes_data()
{
    // sign picks the signing or the encryption look-up. A non-empty rejectedRole means exactly one
    // line "rejecting for ...: reason: fingerprint" is expected in the "default" category;
    // otherwise nothing may be logged there.
    QTest::addColumn<bool>("sign");
    QTest::addColumn<QString>("mailbox");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("rejectedRole");
    QTest::addColumn<QString>("reason");

    QTest::newRow("sign, both own keys") << true << "Shared@Example.org" << QStringList {"own-ed25519", "own-rsa"}
                                         << QString() << QString();
    // Signing needs a secret key, so a key that is only public is refused with "!hasSecret".
    QTest::newRow("sign, public key") << true << "bob@example.net" << QStringList() << "other-1"
                                      << "!hasSecret";
    QTest::newRow("encrypt, public key") << false << "bob@example.net" << QStringList {"other-1"} << QString()
                                         << QString();
    QTest::newRow("encrypt, expired") << false << "eve@example.net" << QStringList() << "expired"
                                      << "isExpired";
    QTest::newRow("encrypt, revoked") << false << "rita@example.net" << QStringList() << "revoked"
                                      << "isRevoked";
    QTest::newRow("encrypt, disabled") << false << "dave@example.net" << QStringList() << "disabled"
                                       << "isDisabled";
    // An X.509 certificate is accepted for encryption like an OpenPGP key.
    QTest::newRow("encrypt, certificate")
        << false << "leaf.user@example.org" << QStringList {"x509-leaf"} << QString() << QString();
    // An empty mailbox finds nothing and logs nothing.
    QTest::newRow("empty mailbox") << false << QString() << QStringList() << QString() << QString();
}

void LookupsTest::mailboxes()
{
    QFETCH(bool, sign);
    QFETCH(QString, mailbox);
    QFETCH(QStringList, found);
    QFETCH(QString, rejectedRole);
    QFETCH(QString, reason);
    Vemo::Test::LogCapture capture({QStringLiteral("default")});
    const auto keys = sign ? m_cache->findSigningKeysByMailbox(mailbox) : m_cache->findEncryptionKeysByMailbox(mailbox);
    QCOMPARE(fprs(keys), roleFprs(found, true));
    if (!rejectedRole.isEmpty()) {
        const QString line
            = (sign ? QStringLiteral("rejecting for signing: ") : QStringLiteral("rejecting for encrypting: ")) + reason
            + QStringLiteral(": ") + QString::fromLatin1(Vemo::Test::fingerprint(rejectedRole));
        QCOMPARE(capture.messages(QStringLiteral("default")), QStringList {line});
    } else {
        QVERIFY(capture.messages(QStringLiteral("default")).isEmpty());
    }
}

void LookupsTest::unusableForTheMailbox_data()
{
    QTest::addColumn<bool>("sign");
    // The state of each subkey for the purpose, and of each user ID carrying the address.
    QTest::addColumn<QStringList>("subkeys");
    QTest::addColumn<QStringList>("userIDs");
    // Empty: the key is found.
    QTest::addColumn<QString>("reason");

    const QStringList ok {QStringLiteral("ok")};
    QTest::newRow("encrypt, usable") << false << ok << ok << QString();
    QTest::newRow("encrypt, subkey expired") << false << QStringList {"expired"} << ok << "!hasUsableEncrypt";
    QTest::newRow("encrypt, subkey revoked") << false << QStringList {"revoked"} << ok << "!hasUsableEncrypt";
    QTest::newRow("encrypt, subkey disabled") << false << QStringList {"disabled"} << ok << "!hasUsableEncrypt";
    QTest::newRow("encrypt, subkey invalid") << false << QStringList {"invalid"} << ok << "!hasUsableEncrypt";
    // An expired subkey does not reject the key as long as another usable subkey is present.
    QTest::newRow("encrypt, expired subkey and a new one") << false << QStringList {"expired", "ok"} << ok << QString();
    QTest::newRow("sign, usable") << true << ok << ok << QString();
    QTest::newRow("sign, subkey revoked") << true << QStringList {"revoked"} << ok << "!hasUsableSign";
    QTest::newRow("sign, subkey expired") << true << QStringList {"expired"} << ok << "!hasUsableSign";
    QTest::newRow("encrypt, user ID revoked") << false << ok << QStringList {"revoked"} << "!hasUsableUserID";
    QTest::newRow("encrypt, user ID invalid") << false << ok << QStringList {"invalid"} << "!hasUsableUserID";
    QTest::newRow("sign, user ID revoked") << true << ok << QStringList {"revoked"} << "!hasUsableUserID";
    // One usable user ID carrying the address is enough, even beside a revoked one.
    QTest::newRow("encrypt, revoked and current user ID") << false << ok << QStringList {"revoked", "ok"} << QString();
}

void LookupsTest::unusableForTheMailbox()
{
    QFETCH(bool, sign);
    QFETCH(QStringList, subkeys);
    QFETCH(QStringList, userIDs);
    QFETCH(QString, reason);

    KeyArena arena;
    {
        const char fingerprint[] = "ABCD00000000000000000000000000000000000A";
        auto b = arena.key();
        // Signing rows make the key secret so that the secret-key check does not decide the
        // result.
        b.protocol(GpgME::OpenPGP).fingerprint(fingerprint).secret(sign);
        // The primary subkey can only certify, so the outcome rests on the added subkeys alone.
        b.subkey().capabilities("c").timestamp(1000).secret(sign);
        int n = 0;
        for (const QString &state : subkeys) {
            // For n = 1 this gives "ABCD" followed by 35 zeros and "1": 40 characters, distinct
            // for each subkey.
            const QByteArray subFpr = QByteArray("ABCD") + QByteArray::number(++n).rightJustified(36, '0');
            b.subkey()
                .fingerprint(subFpr.constData())
                .capabilities(sign ? "s" : "e")
                .timestamp(1000 + n)
                .secret(sign)
                .expired(state == QLatin1String("expired"))
                .revoked(state == QLatin1String("revoked"))
                .disabled(state == QLatin1String("disabled"))
                .invalid(state == QLatin1String("invalid"));
        }
        // The user IDs write the address in other letter cases than the look-up.
        for (const QString &state : userIDs) {
            b.userID("Mix <Mix@Example.org>")
                .address(state == QLatin1String("ok") ? "MIX@example.org" : "Mix@Example.org")
                .validity(GpgME::UserID::Full)
                .revoked(state == QLatin1String("revoked"))
                .invalid(state == QLatin1String("invalid"));
        }
        // setKeys replaces the whole cache with this one key; the fixture is set back at the end
        // of the block.
        m_cache->setKeys({b.key()});

        Vemo::Test::LogCapture capture({QStringLiteral("default")});
        const QString mailbox = QStringLiteral("mix@example.org");
        // The look-up address is all lower case, while each user ID stores it in mixed or upper
        // case.
        const auto found
            = sign ? m_cache->findSigningKeysByMailbox(mailbox) : m_cache->findEncryptionKeysByMailbox(mailbox);
        if (reason.isEmpty()) {
            QCOMPARE(fprs(found), QStringList {QString::fromLatin1(fingerprint)});
            QVERIFY(capture.messages(QStringLiteral("default")).isEmpty());
        } else {
            QVERIFY(found.empty());
            const QString line
                = (sign ? QStringLiteral("rejecting for signing: ") : QStringLiteral("rejecting for encrypting: "))
                + reason + QStringLiteral(": ") + QString::fromLatin1(fingerprint);
            QCOMPARE(capture.messages(QStringLiteral("default")), QStringList {line});
        }
        // The address look-up itself still finds every key that carries the address.
        QCOMPARE(m_cache->findByEMailAddress("mix@example.org").size(), 1u);
        m_cache->setKeys(Vemo::Test::fixtureKeys());
    }
}

void LookupsTest::signersAndRecipients()
{
    const GpgME::Key own = fixtureKey(QStringLiteral("own-ed25519"));
    const GpgME::Key rsa = fixtureKey(QStringLiteral("own-rsa"));
    // unique_ptr owns the context. The QVERIFY checks that the OpenPGP engine could be created.
    std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(GpgME::OpenPGP));
    QVERIFY(ctx);
    ctx->setArmor(true);

    GpgME::Data plain("message", 7, true);
    GpgME::Data cipher;
    // AlwaysTrust keeps encryption from depending on the trust set for the fixture keys.
    const GpgME::EncryptionResult encrypted = ctx->encrypt({own, rsa}, plain, cipher, GpgME::Context::AlwaysTrust);
    QVERIFY2(!encrypted.error(), encrypted.error().asString());
    // The cipher data must be rewound before it is read again for decryption.
    cipher.seek(0, SEEK_SET);
    GpgME::Data decryptedText;
    const GpgME::DecryptionResult decrypted = ctx->decrypt(cipher, decryptedText);
    QVERIFY2(!decrypted.error(), decrypted.error().asString());
    // The recipients of the decryption result map to both encryption keys, in fingerprint order.
    QCOMPARE(fprs(m_cache->findRecipients(decrypted)),
        roleFprs({QStringLiteral("own-ed25519"), QStringLiteral("own-rsa")}, true));

    // Sign with the RSA key and once more with the ed25519 key; verify both signatures.
    ctx->addSigningKey(rsa);
    ctx->addSigningKey(own);
    GpgME::Data toSign("signed", 6, true);
    GpgME::Data signature;
    const GpgME::SigningResult signedResult = ctx->sign(toSign, signature, GpgME::Detached);
    QVERIFY2(!signedResult.error(), signedResult.error().asString());
    signature.seek(0, SEEK_SET);
    // A new Data object holds the signed text, since toSign has already been read to its end.
    GpgME::Data signedText("signed", 6, true);
    const GpgME::VerificationResult verified = ctx->verifyDetachedSignature(signature, signedText);
    QCOMPARE(verified.numSignatures(), 2u);
    // Counts first, then compares the signers as a set, because the order depends on the engine.
    QCOMPARE(fprs(m_cache->findSigners(verified)).size(), 2);
    const QStringList found = fprs(m_cache->findSigners(verified));
    // In the engine's order.
    QCOMPARE(QSet<QString>(found.cbegin(), found.cend()), QSet<QString>({fpr(own), fpr(rsa)}));
    // A null signature, an empty verification result and an empty decryption result give null or
    // empty answers.
    QVERIFY(m_cache->findSigner(GpgME::Signature()).isNull());
    QVERIFY(m_cache->findSigners(GpgME::VerificationResult()).empty());
    QVERIFY(m_cache->findRecipients(GpgME::DecryptionResult()).empty());

    // Without the signer in the cache the entry stays, as a null key (unless the engine handed
    // the key along with the signature).
    m_cache->remove(rsa, KeyCache::NoNotification);
    const QStringList signers = fprs(m_cache->findSigners(verified));
    QCOMPARE(signers.size(), 2);
    for (unsigned int i = 0; i < 2; ++i) {
        const GpgME::Signature sig = verified.signature(i);
        // A signature counts as made by the RSA key when its fingerprint ends with the RSA key ID.
        // Only if the engine gave no key with it does the entry become "<null>".
        const bool byRsa = QByteArray(sig.fingerprint()).endsWith(QByteArray(rsa.keyID()));
        QCOMPARE(signers[i], byRsa && sig.key().isNull() ? QStringLiteral("<null>") : found[i]);
    }
    // Puts the RSA key back, along with the rest of the fixture.
    m_cache->setKeys(Vemo::Test::fixtureKeys());
}

void LookupsTest::bestByMailBoxOverFixture_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("usage");
    QTest::addColumn<QString>("expected");

    // findBestByMailBox strips the angle brackets and ignores letter case.
    QTest::newRow("brackets and letter case, encryption")
        << QByteArray("<Alice@Example.ORG>") << int(GpgME::UnknownProtocol) << int(KeyCache::EncryptUsage)
        << "own-ed25519";
    // The same address is on an X.509 certificate and an OpenPGP key; the protocol chooses between
    // them.
    QTest::newRow("certificate for S/MIME")
        << QByteArray("olivia@example.org") << int(GpgME::CMS) << int(KeyCache::EncryptUsage) << "x509-own";
    QTest::newRow("key for OpenPGP") << QByteArray("olivia@example.org") << int(GpgME::OpenPGP)
                                     << int(KeyCache::SignUsage) << "own-rsa";
    QTest::newRow("public key cannot sign")
        << QByteArray("bob@example.net") << int(GpgME::OpenPGP) << int(KeyCache::SignUsage) << QString();
    QTest::newRow("public key for encryption")
        << QByteArray("bob@example.net") << int(GpgME::OpenPGP) << int(KeyCache::EncryptUsage) << "other-1";
    // For AnyUsage an expired key is still returned when it is the only candidate.
    QTest::newRow("expired key is still the only one")
        << QByteArray("eve@example.net") << int(GpgME::OpenPGP) << int(KeyCache::AnyUsage) << "expired";
    // Revoking the key revoked its subkeys too: none is usable.
    QTest::newRow("revoked key for encryption")
        << QByteArray("rita@example.net") << int(GpgME::UnknownProtocol) << int(KeyCache::EncryptUsage) << QString();
    // Usages outside the named ones test nothing, as AnyUsage does.
    QTest::newRow("usage -1") << QByteArray("eve@example.net") << int(GpgME::OpenPGP) << -1 << "expired";
    QTest::newRow("usage 5") << QByteArray("eve@example.net") << int(GpgME::OpenPGP) << 5 << "expired";
    QTest::newRow("usage 8") << QByteArray("eve@example.net") << int(GpgME::OpenPGP) << 8 << "expired";
    // Brackets with nothing inside leave an empty address, which finds no key.
    QTest::newRow("empty brackets") << QByteArray("<>") << int(GpgME::UnknownProtocol) << int(KeyCache::AnyUsage)
                                    << QString();
    QTest::newRow("unknown address") << QByteArray("nobody@example.org") << int(GpgME::UnknownProtocol)
                                     << int(KeyCache::AnyUsage) << QString();
}

void LookupsTest::bestByMailBoxOverFixture()
{
    QFETCH(QByteArray, address);
    QFETCH(int, protocol);
    QFETCH(int, usage);
    QFETCH(QString, expected);
    // Protocol and usage travel as int and are cast back, so the out-of-range usages of the rows
    // reach findBestByMailBox as they are.
    const GpgME::Key best
        = m_cache->findBestByMailBox(address.constData(), GpgME::Protocol(protocol), KeyCache::KeyUsage(usage));
    QCOMPARE(best.isNull() ? QString() : fpr(best),
        expected.isEmpty() ? QString() : QString::fromLatin1(Vemo::Test::fingerprint(expected)));
}

void LookupsTest::bestByMailBoxRanking_data()
{
    QTest::addColumn<std::vector<Candidate>>("candidates");
    QTest::addColumn<int>("usage");
    QTest::addColumn<QString>("expected");

    // Validity levels used by the rows, from marginal up to ultimate.
    const int full = GpgME::UserID::Full, marginal = GpgME::UserID::Marginal, ultimate = GpgME::UserID::Ultimate;
    const int encrypt = KeyCache::EncryptUsage;
    // Candidates are listed in the order in which the cache's e-mail index holds them.
    QTest::newRow("equal and good: newer subkey, first")
        << std::vector<Candidate> {{"new", full, 2000}, {"old", full, 1000}} << encrypt << "new";
    QTest::newRow("equal and good: newer subkey, second")
        << std::vector<Candidate> {{"old", full, 1000}, {"new", full, 2000}} << encrypt << "new";
    // A disabled best of higher validity gives way to a usable key of lower validity.
    QTest::newRow("bad best replaced by good of lower validity")
        << std::vector<Candidate> {{"bad", ultimate, 1000, "d"}, {"good", marginal, 500}} << encrypt << "good";
    // The reverse does not hold: a usable best gives way to a key of higher validity even though
    // that key is disabled.
    QTest::newRow("good best replaced by higher validity that is not good")
        << std::vector<Candidate> {{"good", marginal, 1000}, {"disabled", full, 500, "d"}} << encrypt << "disabled";
    // A revoked user ID no longer gives its key the address, whatever its validity.
    QTest::newRow("revoked user ID does not count")
        << std::vector<Candidate> {{"good", marginal, 1000}, {"revokeduid", ultimate, 5000, "r"}} << encrypt << "good";
    QTest::newRow("revoked user ID alone gives no key")
        << std::vector<Candidate> {{"revokeduid", ultimate, 5000, "r"}} << encrypt << "";
    // An expired key never wins over a usable one, whatever its validity or subkey time.
    QTest::newRow("expired key of higher validity does not win")
        << std::vector<Candidate> {{"good", marginal, 1000}, {"expired", ultimate, 3000, "x"}} << encrypt << "good";
    QTest::newRow("expired best replaced by a not expired bad key")
        << std::vector<Candidate> {{"expired", ultimate, 1000, "x"}, {"disabled", marginal, 500, "d"}} << encrypt
        << "disabled";
    // Higher validity wins over a newer subkey: full with time 100 beats marginal with time 9000.
    QTest::newRow("different validity keeps the best")
        << std::vector<Candidate> {{"full", full, 100}, {"marginal", marginal, 9000}} << encrypt << "full";
    QTest::newRow("no subkey with a creation time")
        << std::vector<Candidate> {{"timeless", full, 0}} << encrypt << QString();
    QTest::newRow("no encryption subkey")
        << std::vector<Candidate> {{"signonly", full, 100, "n"}} << encrypt << QString();
    QTest::newRow("signing needs the secret key")
        << std::vector<Candidate> {{"public", ultimate, 5000}, {"secret", marginal, 100, "s"}}
        << int(KeyCache::SignUsage) << "secret";
    // CertifyUsage checks no subkey, so a key without an encryption subkey is still returned.
    QTest::newRow("certify usage tests nothing")
        << std::vector<Candidate> {{"signonly", full, 100, "n"}} << int(KeyCache::CertifyUsage) << "signonly";
    // The "p" candidate has the address only in a revoked user ID, so the lower-validity "mine"
    // wins.
    QTest::newRow("user ID of another address does not count")
        << std::vector<Candidate> {{"other", ultimate, 5000, "p"}, {"mine", marginal, 100}} << encrypt << "mine";
}

void LookupsTest::bestByMailBoxRanking()
{
    QFETCH(std::vector<Candidate>, candidates);
    QFETCH(int, usage);
    QFETCH(QString, expected);

    KeyArena arena;
    {
        std::vector<std::pair<QString, GpgME::Key>> keys;
        int n = 0;
        for (const Candidate &c : candidates) {
            // The candidate number padded to 40 characters, e.g. "000…01" for the first, so the
            // order of the fingerprints follows the order of the rows.
            const QByteArray fingerprint = QByteArray::number(++n).rightJustified(40, '0');
            auto b = arena.key();
            // "c" makes the candidate an X.509 certificate; every other candidate is OpenPGP.
            b.protocol(c.flags.contains(QLatin1Char('c')) ? GpgME::CMS : GpgME::OpenPGP)
                .fingerprint(fingerprint.constData());
            b.expired(c.flags.contains(QLatin1Char('x'))).disabled(c.flags.contains(QLatin1Char('d')));
            b.secret(c.flags.contains(QLatin1Char('s')));
            // The primary subkey signs and certifies and carries subkeyTime, the time the ranking
            // compares.
            b.subkey()
                .fingerprint(fingerprint.constData())
                .capabilities("sc")
                .timestamp(c.subkeyTime)
                .secret(c.flags.contains(QLatin1Char('s')));
            if (!c.flags.contains(QLatin1Char('n'))) {
                // The encryption subkey's fingerprint replaces the first character with 'E', e.g.
                // "E00…01", so it differs from the primary one.
                b.subkey()
                    .fingerprint(QByteArray("E" + fingerprint.mid(1)).constData())
                    .capabilities("e")
                    .timestamp(c.subkeyTime);
            }
            const bool otherAddress = c.flags.contains(QLatin1Char('p'));
            // Every candidate is indexed under the address; "p" only through a revoked user ID.
            auto uid = b.userID("Some One <Mix@Example.org>");
            uid.address("Mix@Example.org");
            // A "p" candidate's only user ID with this address is revoked, just as with "r".
            uid.validity(GpgME::UserID::Validity(c.validity))
                .revoked(otherAddress || c.flags.contains(QLatin1Char('r')));
            if (otherAddress) {
                // A valid user ID for another address keeps the "p" candidate from having only
                // revoked user IDs.
                b.userID("Some One <someone@else.example>")
                    .address("someone@else.example")
                    .validity(GpgME::UserID::Validity(c.validity));
            }
            keys.emplace_back(c.name, b.key());
        }
        // A later insert comes first in the e-mail index: insert backwards.
        m_cache->setKeys({});
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            m_cache->insert(it->second);
        }
        const auto indexed = m_cache->findByEMailAddress("mix@example.org");
        // Checks the index order before ranking, since the rows depend on it.
        QCOMPARE(indexed.size(), keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            QCOMPARE(fpr(indexed[i]), fpr(keys[i].second));
        }

        const GpgME::Key best
            = m_cache->findBestByMailBox("mix@EXAMPLE.org", GpgME::UnknownProtocol, KeyCache::KeyUsage(usage));
        QString name;
        // Maps the winning key back to its row name; the name stays empty when no key is found.
        for (const auto &[candidateName, key] : keys) {
            if (!best.isNull() && fpr(key) == fpr(best)) {
                name = candidateName;
            }
        }
        QCOMPARE(name, expected);
        // A null address gives a null key.
        QVERIFY(m_cache->findBestByMailBox(nullptr, GpgME::UnknownProtocol, KeyCache::AnyUsage).isNull());
        m_cache->setKeys(Vemo::Test::fixtureKeys());
    }
}

// The ranking answers from what the e-mail index keeps beside each entry; it must give what the
// keys' own records give, after a bulk insert, single inserts, re-inserts and removals alike.
// VEMO_TEST_SEED picks another corpus.
void LookupsTest::bestByMailBoxAsTheKeysSay()
{
    // qEnvironmentVariableIntValue gives 0 for a value that is not a number, which then becomes
    // the seed.
    const unsigned int seed
        = qEnvironmentVariableIsSet("VEMO_TEST_SEED") ? qEnvironmentVariableIntValue("VEMO_TEST_SEED") : 34;
    KeyArena arena;
    {
        // The first half of the corpus goes in by one setKeys call, the rest by single inserts, so
        // both ways of filling the index are checked.
        const Test::MailboxCorpus corpus = Test::makeMailboxCorpus(arena, 600, seed);
        const auto half = corpus.keys.begin() + corpus.keys.size() / 2;
        m_cache->setKeys(std::vector<GpgME::Key>(corpus.keys.begin(), half));
        for (auto it = half; it != corpus.keys.end(); ++it) {
            m_cache->insert(*it);
        }
        // The first difference, or nothing.
        const auto compareAll = [&](const char *stage) -> QString {
            for (const std::string &address : corpus.addresses) {
                for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS, GpgME::UnknownProtocol}) {
                    for (int usage = KeyCache::AnyUsage; usage <= KeyCache::AuthenticationUsage; ++usage) {
                        const auto u = KeyCache::KeyUsage(usage);
                        const GpgME::Key expected
                            = Test::referenceBestByMailBox(*m_cache, address.c_str(), protocol, u);
                        const GpgME::Key best = m_cache->findBestByMailBox(address.c_str(), protocol, u);
                        if (qstrcmp(best.primaryFingerprint(), expected.primaryFingerprint()) != 0) {
                            // The message carries the seed and the stage, so the failing case can
                            // be run again.
                            return QStringLiteral("seed %1, %2: \"%3\", protocol %4, usage %5: %6 instead of %7")
                                .arg(seed)
                                .arg(QLatin1String(stage), QString::fromStdString(address))
                                .arg(int(protocol))
                                .arg(usage)
                                .arg(fpr(best), fpr(expected));
                        }
                    }
                }
            }
            return {};
        };
        QString difference = compareAll("after the inserts");
        // The second stage only runs when the first one found no difference.
        if (difference.isEmpty()) {
            // A key listed anew replaces its entries; removed keys leave none.
            for (std::size_t i = 0; i < corpus.keys.size(); i += 3) {
                m_cache->insert(corpus.keys[i]);
            }
            for (std::size_t i = 1; i < corpus.keys.size(); i += 4) {
                m_cache->remove(corpus.keys[i], KeyCache::NoNotification);
            }
            difference = compareAll("after re-inserts and removals");
        }
        // The fixture is set back before QVERIFY2, which returns on failure, so the cache is left
        // right either way.
        m_cache->setKeys(Vemo::Test::fixtureKeys());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
}

QTEST_GUILESS_MAIN(LookupsTest)
#include "tst_lookups.moc"
