// The one rule for a user ID's address, over user IDs made with gpg in the test's home and each
// compared with gpg itself: gpg's look-up by address ("gpg --list-keys '<addr>'") finds a key for
// exactly the address the rule gives its user ID, and gpg's recipient look-up ("gpg -r '<addr>'")
// takes a key for an address exactly where the key cache chooses one. The X.509 certificates of
// the fixture home are compared with gpgsm the same way.

#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/useridaddress_p.h>
#include <Vemo/selection/keyresolvercore.h>

#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gpgme++/key.h>

#include <algorithm>
#include <optional>

using namespace Vemo;

namespace {

// Runs gpg or gpgsm on the test's home; nullopt when it did not run to its end.
std::optional<QProcess::ExitStatus> run(
    QProcess &process, const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    process.start(program, QStringList {QStringLiteral("--batch")} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(Vemo::Test::scaledMs(60000))) {
        process.kill();
        process.waitForFinished(Vemo::Test::scaledMs(5000));
        return std::nullopt;
    }
    return process.exitStatus();
}

// The fingerprints gpg (or gpgsm) lists for "<address>".
QStringList listedFor(const QString &program, const QByteArray &address)
{
    QProcess process;
    if (!run(process, program,
            {QStringLiteral("--with-colons"), QStringLiteral("--list-keys"),
                QLatin1Char('<') + QString::fromUtf8(address) + QLatin1Char('>')})) {
        qWarning() << "listedFor: no answer from" << program;
        return {QStringLiteral("<no answer>")};
    }
    QStringList fingerprints;
    bool primary = false;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("pub:") || line.startsWith("crt:") || line.startsWith("crs:")) {
            primary = true;
        } else if (line.startsWith("fpr:") && primary) {
            fingerprints << QString::fromLatin1(line.split(':').value(9));
            primary = false;
        }
    }
    return fingerprints;
}

// The message gpg encrypts to the recipient as given, empty when it takes no key for it.
QByteArray gpgEncrypted(const QString &recipient, const QStringList &options = {})
{
    QProcess process;
    const auto status = run(process, QStringLiteral("gpg"),
        options
            + QStringList {QStringLiteral("--auto-key-locate"), QStringLiteral("local"), QStringLiteral("--encrypt"),
                QStringLiteral("--output"), QStringLiteral("-"), QStringLiteral("--recipient"), recipient},
        "message");
    return status == QProcess::NormalExit && process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

// Whether gpg takes a key for the recipient "<address>" (which one: the home holds one per address).
bool gpgEncryptsTo(const QByteArray &address)
{
    return !gpgEncrypted(QLatin1Char('<') + QString::fromUtf8(address) + QLatin1Char('>'),
        {QStringLiteral("--trust-model"), QStringLiteral("always")})
                .isEmpty();
}

// The key IDs a message is encrypted to.
QStringList recipientKeyIDs(const QByteArray &message)
{
    QProcess process;
    if (message.isEmpty() || !run(process, QStringLiteral("gpg"), {QStringLiteral("--list-packets")}, message)) {
        return {};
    }
    QStringList ids;
    static const QRegularExpression keyID(
        QStringLiteral("^:pubkey enc packet:.* keyid ([0-9A-F]+)"), QRegularExpression::MultilineOption);
    for (auto it = keyID.globalMatch(QString::fromLatin1(process.readAllStandardOutput())); it.hasNext();) {
        ids << it.next().captured(1);
    }
    return ids;
}

// Every text between a "<" and the next ">" of the user ID: the addresses it might be taken for.
QList<QByteArray> bracketedTexts(const QByteArray &userID)
{
    QList<QByteArray> texts;
    for (qsizetype open = userID.indexOf('<'); open >= 0; open = userID.indexOf('<', open + 1)) {
        const qsizetype close = userID.indexOf('>', open + 1);
        if (close > open + 1) {
            texts << userID.mid(open + 1, close - open - 1);
        }
    }
    return texts;
}

struct Made
{
    QByteArray fingerprint;
    QByteArray userID; // the user ID the row is about
    QByteArray address; // what the rule must give it
    bool revoked = false;
};

} // namespace

class UserIDAddressTest : public QObject
{
    Q_OBJECT

    QMap<QString, Made> made;
    std::shared_ptr<KeyCache> cache;

    GpgME::Key cachedKey(const Made &m) const { return cache->findByFingerprint(m.fingerprint.constData()); }

    GpgME::UserID userIDOf(const Made &m) const
    {
        for (const GpgME::UserID &userID : cachedKey(m).userIDs()) {
            if (QByteArray(userID.id()) == m.userID) {
                return userID;
            }
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Name, user ID, the address the rule gives it, and a second user ID: added and revoked,
        // or (after "!") added before the row's own one is revoked.
        const struct
        {
            const char *name;
            const char *userID;
            const char *address;
            const char *other;
        } rows[] = {
            {"name and address", "Alice <alice@probe.test>", "alice@probe.test", nullptr},
            {"address only in a comment", "Trent (see <trent@probe.test>) <trent-real@probe.test>", "trent@probe.test",
                nullptr},
            {"two addresses", "Two <one@probe.test> <two@probe.test>", "one@probe.test", nullptr},
            {"comment after the address", "Cmt <cm@probe.test> (note)", "cm@probe.test", nullptr},
            {"text after the address", "<y@probe.test> tail", "y@probe.test", nullptr},
            {"letter case", "Up <MiXeD@Probe.Test>", "MiXeD@Probe.Test", nullptr},
            {"beyond ASCII", "J\xc3\xb6rg <j\xc3\xb6rg@probe.test>", "j\xc3\xb6rg@probe.test", nullptr},
            {"address alone", "<solo@probe.test>", "solo@probe.test", nullptr},
            {"bare address", "bare@probe.test", "bare@probe.test", nullptr},
            {"blanks inside the brackets", "Hal < hal@probe.test >", " hal@probe.test ", nullptr},
            {"bare address and comment", "bare2@probe.test (c)", "", nullptr},
            {"no at sign", "<a>", "a", nullptr},
            {"brackets in brackets", "<<b>>", "<b", nullptr},
            {"name only", "A Name", "", nullptr},
            {"unclosed bracket", "X <x@probe.test", "", nullptr},
            {"empty brackets", "E <>", "", nullptr},
            {"empty brackets before an address", "F <> <f@probe.test>", "", nullptr},
            {"bracket in the comment", "H (<) <h@probe.test>", ") <h@probe.test", nullptr},
            {"revoked only", "Rev <rev@probe.test>", "rev@probe.test", "!Keep <keep@probe.test>"},
            {"revoked beside a valid one", "Again <both@probe.test>", "both@probe.test", "Both <BOTH@probe.test>"},
        };
        for (const auto &row : rows) {
            Made m;
            m.userID = row.userID;
            m.address = row.address;
            const QString userID = QString::fromUtf8(row.userID);
            const bool revokeOwn = row.other && row.other[0] == '!';
            m.fingerprint = Test::makeKey(userID, QStringLiteral("future-default"), QStringLiteral("default"),
                QStringLiteral("never"), {QStringLiteral("--trust-model"), QStringLiteral("always")});
            QVERIFY2(!m.fingerprint.isEmpty(), row.name);
            if (row.other) {
                const QString other = QString::fromUtf8(revokeOwn ? row.other + 1 : row.other);
                const QString fpr = QString::fromLatin1(m.fingerprint);
                QVERIFY(!Test::runGpg({QStringLiteral("--quick-add-uid"), fpr, other}).isEmpty());
                QVERIFY(
                    !Test::runGpg({QStringLiteral("--quick-revoke-uid"), fpr, revokeOwn ? userID : other}).isEmpty());
                m.revoked = revokeOwn;
            }
            made.insert(QString::fromLatin1(row.name), m);
        }
        cache = KeyCache::mutableInstance();
        std::vector<GpgME::Key> keys
            = Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::WithKeygrip | GpgME::WithSecret | GpgME::Validate);
        const std::vector<GpgME::Key> certificates = Test::listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate);
        keys.insert(keys.end(), certificates.begin(), certificates.end());
        cache->setKeys(keys);
    }

    void cleanupTestCase()
    {
        if (cache) {
            cache->setKeys({});
        }
        cache.reset();
    }

    void openPgp_data()
    {
        QTest::addColumn<QString>("row");
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            QTest::newRow(qPrintable(it.key())) << it.key();
        }
    }

    // What the rule gives, what gpg finds the key under, and what is chosen for the address.
    void openPgp()
    {
        QFETCH(QString, row);
        const Made m = made.value(row);
        const GpgME::UserID userID = userIDOf(m);
        QVERIFY(!userID.isNull());
        const QByteArray address = QByteArray::fromStdString(userIDAddress(userID));
        QCOMPARE(address, m.address);
        QCOMPARE(userIDCountsForAddress(userID), !m.revoked);

        // gpg finds the key for the address and for no other text the user ID holds in brackets.
        const QString fpr = QString::fromLatin1(m.fingerprint);
        QList<QByteArray> candidates = bracketedTexts(m.userID) << m.userID << QByteArray(userID.email());
        for (const QByteArray &text : std::as_const(candidates)) {
            if (text.isEmpty()) {
                continue;
            }
            const bool ours = userIDAddress(userID) == text.toStdString();
            QVERIFY2(listedFor(QStringLiteral("gpg"), text).contains(fpr) == ours, text.constData());
        }
        if (address.isEmpty()) {
            return;
        }
        // The index lists every key with the address, revoked user IDs too.
        const std::vector<GpgME::Key> listed = cache->findByEMailAddress(address.constData());
        QVERIFY(std::any_of(listed.cbegin(), listed.cend(),
            [&m](const GpgME::Key &key) { return m.fingerprint == key.primaryFingerprint(); }));
        // Letter case of ASCII letters does not matter to gpg.
        QVERIFY(listedFor(QStringLiteral("gpg"), address.toUpper()).contains(fpr));

        // A key is chosen for the address where gpg takes one, by a user ID that still counts.
        const bool chosen
            = !cache->findBestByMailBox(address.constData(), GpgME::OpenPGP, KeyCache::EncryptUsage).isNull();
        QCOMPARE(chosen, gpgEncryptsTo(address));
        QCOMPARE(keyHoldsAddress(cachedKey(m), std::string_view(address.constData(), address.size())), chosen);
        QCOMPARE(userIDHoldsAddress(userID, QString::fromUtf8(address.toUpper())), !m.revoked);
    }

    // For every address of the home's OpenPGP keys that a mail can name, the resolver encrypts to
    // the key gpg itself takes for the recipient address (gpg -r addr: among the user IDs of
    // exactly that mailbox, under the home's own trust), or to none when gpg takes none.
    void resolverChoosesAsGpg()
    {
        QStringList addresses;
        for (const GpgME::Key &key : cache->keys()) {
            if (key.protocol() != GpgME::OpenPGP) {
                continue;
            }
            for (const GpgME::UserID &userID : key.userIDs()) {
                const std::string mailbox = GpgME::UserID::addrSpecFromString(userIDAddress(userID).c_str());
                if (!mailbox.empty() && !addresses.contains(QString::fromStdString(mailbox))) {
                    addresses << QString::fromStdString(mailbox);
                }
            }
        }
        QVERIFY(addresses.size() > 10);
        int same = 0;
        QStringList differing;
        for (const QString &address : std::as_const(addresses)) {
            KeyResolverCore core(true, false, GpgME::OpenPGP);
            core.setRecipients({address});
            const std::vector<GpgME::Key> ours = core.resolve().solution.encryptionKeys.value(address);
            QStringList oursIDs;
            for (const GpgME::Key &key : ours) {
                for (const GpgME::Subkey &subkey : key.subkeys()) {
                    oursIDs << QString::fromLatin1(subkey.keyID());
                }
            }
            const QStringList gpgIDs = recipientKeyIDs(gpgEncrypted(address));
            const bool equal = gpgIDs.isEmpty()
                ? ours.empty()
                : (ours.size() == 1 && std::all_of(gpgIDs.cbegin(), gpgIDs.cend(), [&oursIDs](const QString &id) {
                      return oursIDs.contains(id);
                  }));
            if (equal) {
                ++same;
            } else {
                differing << address + QStringLiteral(": gpg ") + gpgIDs.join(QLatin1Char(','))
                        + QStringLiteral(", resolver ") + oursIDs.join(QLatin1Char(','));
            }
        }
        qInfo() << "resolver equals gpg on" << same << "of" << addresses.size() << "addresses";
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1Char('\n'))));
    }

    void emptyAddressMatchesNothing()
    {
        for (const Made &m : std::as_const(made)) {
            QVERIFY(!keyHoldsAddress(cachedKey(m), QString()));
            QVERIFY(!keyHoldsAddress(cachedKey(m), std::string_view("")));
        }
        QVERIFY(cache->findBestByMailBox("", GpgME::UnknownProtocol, KeyCache::CertifyUsage).isNull());
        QVERIFY(cache->findBestByMailBox("<>", GpgME::UnknownProtocol, KeyCache::CertifyUsage).isNull());
    }

    // A key with a revoked and a valid user ID of one address: the valid one makes it the key for
    // the address. gpg's recipient look-up meets the user IDs in the order the key stores them and
    // takes no key when the revoked one comes first; the listing shows both keys alike (the valid
    // user ID first), so that order cannot be followed from it, and the key is taken in both.
    void revokedUserIDStoredFirst_data()
    {
        QTest::addColumn<bool>("revokedFirst");
        QTest::newRow("the revoked user ID stored first") << true;
        QTest::newRow("the revoked user ID stored second") << false;
    }

    void revokedUserIDStoredFirst()
    {
        QFETCH(bool, revokedFirst);
        const QString address
            = revokedFirst ? QStringLiteral("order1@probe.test") : QStringLiteral("order2@probe.test");
        const QString first = QStringLiteral("First <%1>").arg(address);
        const QString second = QStringLiteral("Second <%1>").arg(address);
        const QByteArray fingerprint = Test::makeKey(first, QStringLiteral("future-default"), QStringLiteral("default"),
            QStringLiteral("never"), {QStringLiteral("--trust-model"), QStringLiteral("always")});
        QVERIFY(!fingerprint.isEmpty());
        const QString fpr = QString::fromLatin1(fingerprint);
        QVERIFY(!Test::runGpg({QStringLiteral("--quick-add-uid"), fpr, second}).isEmpty());
        QVERIFY(!Test::runGpg({QStringLiteral("--quick-revoke-uid"), fpr, revokedFirst ? first : second}).isEmpty());
        std::vector<GpgME::Key> keys = cache->keys();
        const std::vector<GpgME::Key> fresh
            = Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::WithKeygrip | GpgME::WithSecret | GpgME::Validate);
        for (const GpgME::Key &key : fresh) {
            if (fingerprint == key.primaryFingerprint()) {
                keys.push_back(key);
            }
        }
        cache->setKeys(keys);

        const bool gpgTakes = !recipientKeyIDs(gpgEncrypted(address)).isEmpty();
        qInfo() << address << (revokedFirst ? "revoked stored first:" : "revoked stored second:") << "gpg -r takes"
                << (gpgTakes ? "the key" : "no key");
        const bool chosen
            = !cache->findBestByMailBox(address.toUtf8().constData(), GpgME::OpenPGP, KeyCache::EncryptUsage).isNull();
        KeyResolverCore core(true, false, GpgME::OpenPGP);
        core.setRecipients({address});
        const bool resolved = !core.resolve().solution.encryptionKeys.value(address).empty();
        qInfo() << "findBestByMailBox chooses" << (chosen ? "the key" : "no key") << "the resolver"
                << (resolved ? "the key" : "no key");
        const char *why = "gpg goes by the stored order of the user IDs, which the listing does not show";
        QEXPECT_FAIL("the revoked user ID stored first", why, Continue);
        QCOMPARE(chosen, gpgTakes);
        QEXPECT_FAIL("the revoked user ID stored first", why, Continue);
        QCOMPARE(resolved, gpgTakes);
        QVERIFY(chosen);
        QVERIFY(resolved);
    }

    // No user ID is shown as nothing, and none as less than it holds, whatever its shape.
    void noUserIDShownAsNothing()
    {
        const QStringList userIDs {QStringLiteral("(only comment)"), QStringLiteral("<>"), QStringLiteral("x<>y"),
            QStringLiteral("<<>"), QStringLiteral("a>b<c>"), QStringLiteral("G > <g@probe.test>"),
            QStringLiteral("E <> <e@probe.test>"), QStringLiteral("<a<b>"), QStringLiteral("q4@probe.test (c)")};
        const QByteArray fingerprint = Test::makeKey(
            userIDs.first(), QStringLiteral("future-default"), QStringLiteral("default"), QStringLiteral("never"));
        QVERIFY(!fingerprint.isEmpty());
        for (const QString &userID : userIDs.mid(1)) {
            QVERIFY(
                !Test::runGpg({QStringLiteral("--quick-add-uid"), QString::fromLatin1(fingerprint), userID}).isEmpty());
        }
        GpgME::Key key;
        for (const GpgME::Key &listed : Test::listKeys(GpgME::OpenPGP, GpgME::Local | GpgME::Validate)) {
            if (fingerprint == listed.primaryFingerprint()) {
                key = listed;
            }
        }
        QVERIFY(!key.isNull());
        QStringList empty;
        for (const GpgME::UserID &userID : key.userIDs()) {
            const QString id = QString::fromUtf8(userID.id());
            const struct
            {
                const char *what;
                QString text;
            } shown[] = {
                {"prettyUserID", Formatting::prettyUserID(userID)},
                {"nameAndEmailForSummaryLine", Formatting::nameAndEmailForSummaryLine(userID)},
                {"summaryLine", Formatting::summaryLine(userID)},
            };
            for (const auto &[what, text] : shown) {
                qInfo() << id << what << text;
                if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char(' '))) {
                    empty << QStringLiteral("%1 of \"%2\": \"%3\"").arg(QLatin1String(what), id, text);
                }
            }
        }
        QVERIFY2(empty.isEmpty(), qPrintable(empty.join(QLatin1Char('\n'))));
    }

    // Each address the rule gives a certificate's user ID finds the certificate in gpgsm.
    void certificates()
    {
        int compared = 0;
        for (const GpgME::Key &key : cache->keys()) {
            if (key.protocol() != GpgME::CMS) {
                continue;
            }
            const QString fpr = QString::fromLatin1(key.primaryFingerprint());
            for (const GpgME::UserID &userID : key.userIDs()) {
                const QByteArray address = QByteArray::fromStdString(userIDAddress(userID));
                if (address.isEmpty()) {
                    continue;
                }
                QVERIFY2(listedFor(QStringLiteral("gpgsm"), address).contains(fpr), address.constData());
                ++compared;
            }
        }
        QVERIFY(compared > 0);
    }
};

QTEST_GUILESS_MAIN(UserIDAddressTest)
#include "tst_useridaddress.moc"
