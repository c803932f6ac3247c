// The choice of signing and encryption keys against the fixture home, whose keys are named by
// role (tests/fixture/README.md), plus a few hand-made keys for cases the engine cannot make.
// gpg.conf gets the engine groups team@example.net {full, marginal} and badteam@example.net
// {full, other-1}; rows add application groups of their own.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyresolvercore_p.h>

#include "support/fixturekeys.h"
#include "support/keybuilder.h"
#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QTimer>

#include <gpgme++/key.h>

using namespace Vemo;

namespace {

// One resolution: what the caller sets, and what resolve() must answer.
struct Row
{
    // Handed with sign and format to the KeyResolverCore constructor in resolve(). Rows that leave
    // format at UnknownProtocol are the "either format" cases, where the core picks the protocol
    // itself.
    bool encrypt = true;
    bool sign = false;
    GpgME::Protocol format = GpgME::UnknownProtocol;
    // configure() passes the sender only when it is non-empty, so rows without one leave the
    // core's sender as constructed.
    QString sender;
    QStringList recipients;
    // Roles of explicit signing keys.
    QStringList signingKeys;
    // "any|pgp|cms:address=role,role"; a role "x#id" stands for the key ID of x.
    QStringList overrides;
    // Application groups "name=role,role", next to the engine groups.
    QStringList groups;
    // Mixing is allowed unless a row turns it off. Only then can a solution carry keys of both
    // protocols and be labelled "Unknown".
    bool allowMixed = true;
    // Left at UnknownProtocol, the rows show OpenPGP winning every tie. Setting cms turns those
    // ties to S/MIME.
    GpgME::Protocol preferred = GpgME::UnknownProtocol;
    // Marginal by default. Rows lower it to Unknown so that only a key's state, not its validity,
    // can refuse it, and raise it to Full to refuse marginal keys.
    int minimumValidity = GpgME::UserID::Marginal;

    // Compared exactly with Result::flags. The value 1, expected when nothing is signed or
    // encrypted, equals KeyResolverCore::AllResolved, as lookups() checks with the same sender and
    // recipient.
    int flags = 0;
    // As describe() writes a solution.
    QString solution;
    // Compared through describe() with result.alternative. Rows expect none whenever the core
    // offers no second solution.
    QString alternative;
    // A debug line must contain this.
    QString log;
};

// What describe() writes for an empty solution: protocolName() falls back to "Unknown", part()
// gives "sign:" for no signing keys, and there are no address parts.
const QString none = QStringLiteral("Unknown | sign:");
// Returned by idOf() for the spec "missing". The rows using it expect a "Failed to find" log line,
// so no key in the cache may carry this fingerprint.
const QString missingFingerprint = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
// The one category LogCapture records. Its messages are printed when a row's expected log line is
// absent.
const QString logCategory = QStringLiteral("org.travo.nimbe.libvemo");

// Gives the first field of describe(). Every protocol other than OpenPGP and CMS, UnknownProtocol
// included, prints "Unknown", which is how mixed solutions show up in the expected strings.
QString protocolName(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        return QStringLiteral("OpenPGP");
    case GpgME::CMS:
        return QStringLiteral("S/MIME");
    default:
        return QStringLiteral("Unknown");
    }
}

// Reads the word in front of an override spec. "any", and every word other than "pgp" and "cms",
// maps to UnknownProtocol, the map key under which setOverrideKeys() receives the common
// overrides.
GpgME::Protocol protocolOf(const QString &word)
{
    return word == QLatin1String("pgp") ? GpgME::OpenPGP
        : word == QLatin1String("cms")  ? GpgME::CMS
                                        : GpgME::UnknownProtocol;
}

QString part(const QString &label, const QStringList &items)
{
    return items.isEmpty() ? label + QLatin1Char(':') : label + QStringLiteral(": ") + items.join(QLatin1Char(','));
}

} // namespace

// Lets QTest::addColumn<Row> and QFETCH carry the struct as a data column.
Q_DECLARE_METATYPE(Row)

class KeyResolverCoreTest : public QObject
{
    Q_OBJECT

private:
    // Declared first, so that it outlives every key handle of the members below.
    Test::KeyArena arena;
    // The process-wide mutable KeyCache, held from initTestCase() to cleanupTestCase(). Hand-made
    // keys and each row's groups are written straight into it before the core resolves.
    std::shared_ptr<KeyCache> cache;
    // Snapshot of the groups the engine read from gpg.conf, taken after the first listing.
    // configure() starts each row from a copy, so application groups of one row never reach the
    // next.
    std::vector<KeyGroup> engineGroups;
    // Filled for fixture roles and hand-made keys alike. Keys found in neither map are written by
    // role() as "?" followed by their fingerprint, so an unexpected key fails the comparison
    // visibly.
    QHash<QByteArray, QString> roleOfFingerprint;
    // Reverse of roleOfFingerprint, used by idOf() to turn the roles in a row into fingerprints
    // and key IDs.
    QHash<QString, QByteArray> fingerprintOfRole;

    // Builds, for cases the engine cannot make, a key whose fingerprint is the upper-case hex
    // SHA-1 of the role name. That gives 40 characters, stable from run to run and different for
    // each role. The key gets one subkey with the given capability letters and secret flag, plus
    // one user ID per address with its validity. revokedUserID marks every one of those user IDs
    // as revoked.
    void addHandmadeKey(const QString &role, GpgME::Protocol protocol, const char *capabilities, bool secret,
        const QList<std::pair<QString, GpgME::UserID::Validity>> &userIDs, bool revokedUserID = false)
    {
        // 20 hash bytes become 40 hex digits, the same length as a real fingerprint, so idOf() can
        // cut a 16-digit key ID from the right.
        const QByteArray fpr = QCryptographicHash::hash(role.toUtf8(), QCryptographicHash::Sha1).toHex().toUpper();
        auto b = arena.key();
        b.protocol(protocol).fingerprint(fpr.constData()).secret(secret).keyListMode(GpgME::Local | GpgME::Validate);
        // Fixed timestamp and the key's own secret flag, so a secret key also has a secret subkey
        // for signing.
        b.subkey().capabilities(capabilities).timestamp(1600000000).secret(secret);
        // Each address becomes a user ID of its own with its own validity. The other-mailbox key
        // relies on this to give its two addresses different validities.
        for (const auto &[address, validity] : userIDs) {
            const QByteArray a = address.toUtf8();
            // A certificate names its addresses in user IDs of their own.
            b.userID(((protocol == GpgME::CMS ? "<" : "Hand Made <") + a + ">").constData())
                .email(("<" + a + ">").constData())
                .address(a.constData())
                .validity(validity)
                .revoked(revokedUserID);
        }
        // Inserted only after every user ID is added, so look-ups by address see the finished key.
        cache->insert(b.key());
        roleOfFingerprint.insert(fpr, role);
        fingerprintOfRole.insert(role, fpr);
    }

    // Maps a key back to its role through its primary fingerprint, so expected strings do not
    // depend on the home's fingerprints.
    QString role(const GpgME::Key &key) const
    {
        const QByteArray fpr(key.primaryFingerprint());
        return roleOfFingerprint.value(fpr, QStringLiteral("?") + QString::fromLatin1(fpr));
    }

    // "protocol | sign: roles | address: roles | ..."; the keys of one address in role order
    // (groups hand them out by fingerprint, which differs from home to home).
    QString describe(const KeyResolver::Solution &solution) const
    {
        // Signing keys keep the order the solution gives them. Only the roles of one address are
        // sorted below.
        QStringList signing;
        for (const GpgME::Key &key : solution.signingKeys) {
            signing << role(key);
        }
        // The protocol and the sign part come first and are always present, even when empty; the
        // address parts follow.
        QStringList parts {protocolName(solution.protocol), part(QStringLiteral("sign"), signing)};
        // One part per address, in the order the container iterates. The expected strings list
        // addresses in byte order, e.g. "\"quoted\"@example.org" before "@debian.org" before
        // "debian.org".
        for (auto it = solution.encryptionKeys.cbegin(); it != solution.encryptionKeys.cend(); ++it) {
            QStringList roles;
            for (const GpgME::Key &key : *it) {
                roles << role(key);
            }
            roles.sort();
            parts << part(it.key(), roles);
        }
        return parts.join(QStringLiteral(" | "));
    }

    // Turns one role spec into a key ID for the core. A spec "x#id" yields the last 16 hex digits
    // of x's fingerprint; a plain role yields the whole fingerprint. Example: "marginal#id" cuts
    // at index 8, looks up "marginal" and keeps its right 16 digits. Without '#', indexOf gives -1
    // and left(-1) keeps the whole spec. An unknown role finds no entry, so the result is an empty
    // string.
    QString idOf(const QString &spec) const
    {
        if (spec == QLatin1String("missing")) {
            return missingFingerprint;
        }
        const qsizetype hash = spec.indexOf(QLatin1Char('#'));
        const QString fpr = QString::fromLatin1(fingerprintOfRole.value(spec.left(hash)));
        return hash < 0 ? fpr : fpr.right(16);
    }

    // Empty pieces are dropped, so "a,,b" gives two IDs. A spec left empty after '=' gives an
    // empty list, which resolveAgain uses to set an override with no keys.
    QStringList idsOf(const QString &specs) const
    {
        QStringList ids;
        for (const QString &spec : specs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            ids << idOf(spec);
        }
        return ids;
    }

    // Puts one row's settings into the cache and the core. Groups go into the cache first, then
    // the sender, recipients, signing keys, overrides and options are set on the core. Sender,
    // signing keys and overrides are set only when the row has them.
    void configure(KeyResolverCore &core, const Row &row)
    {
        // setGroups() replaces the cache's whole group list. Rebuilding from engineGroups every
        // time drops the application groups of the previous row.
        std::vector<KeyGroup> groups = engineGroups;
        for (const QString &group : row.groups) {
            // The name is the text before the first '='; section(..., 1) takes everything after
            // it, commas included, as the member list.
            const QString name = group.section(QLatin1Char('='), 0, 0);
            std::vector<GpgME::Key> keys;
            for (const QString &id : idsOf(group.section(QLatin1Char('='), 1))) {
                // Each member is looked up by the full fingerprint of its role, so the group holds
                // the cache's own key objects.
                keys.push_back(cache->findByFingerprint(id.toStdString()));
            }
            // The name serves as both the group's ID and its display name. ApplicationConfig sets
            // these apart from the engine groups copied above.
            groups.emplace_back(name, name, keys, KeyGroup::ApplicationConfig);
        }
        cache->setGroups(groups);

        if (!row.sender.isEmpty()) {
            core.setSender(row.sender);
        }
        core.setRecipients(row.recipients);
        if (!row.signingKeys.isEmpty()) {
            // Joined and split again so that the IDs pass through idOf() one role at a time. A
            // "missing" entry gives missingFingerprint, which the core logs and skips.
            core.setSigningKeys(idsOf(row.signingKeys.join(QLatin1Char(','))));
        }
        setOverrides(core, row.overrides);
        core.setAllowMixedProtocols(row.allowMixed);
        core.setPreferredProtocol(row.preferred);
        core.setMinimumValidity(row.minimumValidity);
    }

    // Parses specs "word:address=roles" into a protocol → address → key IDs map. Only the first
    // ':' separates the protocol, so an address with a display name stays whole up to '='. A later
    // spec for the same protocol and address replaces an earlier one. With no specs,
    // setOverrideKeys() is not called at all, so a second resolve() keeps whatever overrides were
    // set before.
    void setOverrides(KeyResolverCore &core, const QStringList &overrides)
    {
        QMap<GpgME::Protocol, QMap<QString, QStringList>> map;
        for (const QString &o : overrides) {
            const QString protocol = o.section(QLatin1Char(':'), 0, 0);
            const QString rest = o.section(QLatin1Char(':'), 1);
            map[protocolOf(protocol)][rest.section(QLatin1Char('='), 0, 0)] = idsOf(rest.section(QLatin1Char('='), 1));
        }
        if (!map.isEmpty()) {
            core.setOverrideKeys(map);
        }
    }

private Q_SLOTS:
    // Appends the group lines to gpg.conf in GNUPGHOME before the library is initialised and the
    // cache makes its first listing, so the engine groups are there when the cache reads them.
    void initTestCase()
    {
        QFile conf(qEnvironmentVariable("GNUPGHOME") + QStringLiteral("/gpg.conf"));
        // Append mode keeps the fixture's own gpg.conf settings in front of the new lines.
        QVERIFY(conf.open(QIODevice::Append | QIODevice::Text));
        const QByteArray full = Test::fingerprint(QStringLiteral("full"));
        conf.write("group team@example.net=" + full + "\n");
        conf.write("group team@example.net=" + Test::fingerprint(QStringLiteral("marginal")) + "\n");
        // The second member is the key the validity rows show at unknown validity (bob's key
        // other-1). That is below the default Marginal, so this group is the unacceptable one.
        conf.write("group badteam@example.net=" + full + " " + Test::fingerprint(QStringLiteral("other-1")) + "\n");
        conf.close();

        GpgME::initializeLibrary();
        // The library is initialised first, since the mutable instance starts listing keys from
        // the engine.
        cache = KeyCache::mutableInstance();
        cache->setGroupsEnabled(true);
        // A watchdog on the first listing. If the cache is still not initialised after the scaled
        // 60 seconds, it is given an empty key list and the test case fails.
        QTimer::singleShot(Vemo::Test::scaledMs(60000), cache.get(), [this] {
            if (!cache->initialized()) {
                cache->setKeys({});
                QFAIL("the first listing did not end");
            }
        });
        QVERIFY(!cache->keys().empty());
        // Taken after the listing so that the gpg.conf groups are included. Every later
        // configure() and lookups() restores this set.
        engineGroups = cache->groups();
        // Checks that the engine group is found for OpenPGP encryption before any row depends on
        // it.
        QVERIFY(!cache->findGroup(QStringLiteral("team@example.net"), GpgME::OpenPGP, KeyCache::EncryptUsage).isNull());

        // Fixture roles are registered before the hand-made keys; QHash::insert replaces an entry
        // should two roles share a key.
        for (const Test::FixtureRole &r : Test::fixtureRoles()) {
            roleOfFingerprint.insert(r.fingerprint, r.role);
            fingerprintOfRole.insert(r.role, r.fingerprint);
        }
        using V = GpgME::UserID;
        // Undefined and Never validities, which no fixture key carries. Each has full "sce"
        // capabilities, so only validity can refuse it.
        addHandmadeKey(QStringLiteral("undefined"), GpgME::OpenPGP, "sce", false, {{"uma@example.net", V::Undefined}});
        addHandmadeKey(QStringLiteral("never"), GpgME::OpenPGP, "sce", false, {{"nina@example.net", V::Never}});
        // Secret, with sign and certify but no encryption capability: refused as a recipient key,
        // accepted as a signing key.
        addHandmadeKey(QStringLiteral("sign-only"), GpgME::OpenPGP, "sc", true, {{"sigrid@example.org", V::Ultimate}});
        // A secret S/MIME certificate as the sender's only key, for the row where signing falls to
        // S/MIME under either format.
        addHandmadeKey(QStringLiteral("smime-sender"), GpgME::CMS, "se", true, {{"sofia@example.org", V::Full}});
        addHandmadeKey(QStringLiteral("other-mailbox"), GpgME::OpenPGP, "sce", false,
            {{"vic@example.net", V::Unknown}, {"vic@work.example", V::Full}});
        // The user ID is Full but revoked, so its address must not be resolved through it.
        addHandmadeKey(
            QStringLiteral("revoked-uid"), GpgME::OpenPGP, "sce", false, {{"ruth@example.net", V::Full}}, true);
        // Together with tie-cms, the same address at the same Full validity in both protocols.
        // This is the case where the preferred protocol, or OpenPGP by default, decides.
        addHandmadeKey(QStringLiteral("tie-pgp"), GpgME::OpenPGP, "sce", false, {{"pat@example.org", V::Full}});
        addHandmadeKey(QStringLiteral("tie-cms"), GpgME::CMS, "se", false, {{"pat@example.org", V::Full}});
        // Marginal OpenPGP against Full S/MIME for one address, so the better validity wins over
        // the default OpenPGP.
        addHandmadeKey(
            QStringLiteral("weaker-pgp"), GpgME::OpenPGP, "sce", false, {{"quinn@example.org", V::Marginal}});
        addHandmadeKey(QStringLiteral("better-cms"), GpgME::CMS, "se", false, {{"quinn@example.org", V::Full}});
        // A non-ASCII address, written in other letter cases by the rows, to check
        // case-insensitive matching of recipients and overrides.
        addHandmadeKey(QStringLiteral("zoe"), GpgME::OpenPGP, "sce", false, {{"zoë@example.org", V::Full}});
    }

    // Empties the cache's groups and keys before dropping the reference, so no hand-made or
    // fixture key is still held when the fixture keys are released.
    void cleanupTestCase()
    {
        engineGroups.clear();
        cache->setGroups({});
        cache->setKeys({});
        cache.reset();
        Test::releaseFixtureKeys();
    }

    // One row per resolution. Each names the case, sets only what differs from Row's defaults, and
    // gives the describe() form of the expected solution and alternative.
    void resolve_data()
    {
        QTest::addColumn<Row>("row");
        const GpgME::Protocol pgp = GpgME::OpenPGP;
        const GpgME::Protocol cms = GpgME::CMS;
        const QString alice = QStringLiteral("alice@example.org");
        const QString olivia = QStringLiteral("Olivia Rsa <olivia@example.org>");
        const QString trent = QStringLiteral("trent@example.net");
        const QString leaf = QStringLiteral("Leaf.User@Example.ORG");
        const QString nobody = QStringLiteral("nobody@example.net");
        const QString zoe = QStringLiteral("zoË@example.org");

        // Even with a sender and a recipient that have keys, nothing to do yields an empty
        // solution and no alternative.
        QTest::newRow("neither signing nor encrypting resolves everything with nothing") << Row {.encrypt = false,
            .sender = alice,
            .recipients = {trent},
            .flags = 1,
            .solution = none,
            .alternative = none};

        // One protocol.
        QTest::newRow("OpenPGP only: sender and recipient fully valid") << Row {.sign = true,
            .format = pgp,
            .sender = alice,
            .recipients = {trent},
            .flags = 3,
            .solution = "OpenPGP | sign: own-ed25519 | alice@example.org: own-ed25519 | trent@example.net: full",
            .alternative = none};
        // The sender's display name is stripped and the recipient's capitals lowered in the
        // result. The sender's own address is also given its own certificate as an encryption key.
        QTest::newRow("S/MIME only: sender and recipient") << Row {.sign = true,
            .format = cms,
            .sender = olivia,
            .recipients = {leaf},
            .flags = 5,
            .solution = "S/MIME | sign: x509-own | leaf.user@example.org: x509-leaf | olivia@example.org: x509-own",
            .alternative = none};
        // trent has only an OpenPGP key, so under S/MIME his address stays with no keys.
        QTest::newRow("S/MIME only: a recipient without certificate stays unresolved") << Row {.format = cms,
            .recipients = {trent},
            .flags = 4,
            .solution = "S/MIME | sign: | trent@example.net:",
            .alternative = none};

        // Either protocol.
        QTest::newRow("either format: OpenPGP wins when both resolve everyone") << Row {.sign = true,
            .sender = olivia,
            .flags = 3,
            .solution = "OpenPGP | sign: own-rsa | olivia@example.org: own-rsa",
            .alternative = none};
        QTest::newRow("either format: the preferred S/MIME wins when both resolve everyone") << Row {.sign = true,
            .sender = olivia,
            .preferred = cms,
            .flags = 5,
            .solution = "S/MIME | sign: x509-own | olivia@example.org: x509-own",
            .alternative = none};
        // With mixing off, the solution of the other protocol is offered as the alternative
        // instead of being dropped.
        QTest::newRow("either format without mixing: the other protocol is the alternative") << Row {.sign = true,
            .sender = olivia,
            .allowMixed = false,
            .flags = 3,
            .solution = "OpenPGP | sign: own-rsa | olivia@example.org: own-rsa",
            .alternative = "S/MIME | sign: x509-own | olivia@example.org: x509-own"};
        // No format and only an S/MIME recipient, so S/MIME is chosen even though OpenPGP is the
        // default.
        QTest::newRow("either format: only S/MIME resolves everyone") << Row {.recipients = {leaf},
            .flags = 5,
            .solution = "S/MIME | sign: | leaf.user@example.org: x509-leaf",
            .alternative = none};
        // Each protocol resolves one recipient of two. OpenPGP becomes the solution and S/MIME the
        // alternative.
        QTest::newRow("without mixing and nobody fully resolved: OpenPGP first, S/MIME the alternative")
            << Row {.recipients = {trent, leaf},
                   .allowMixed = false,
                   .flags = 2,
                   .solution = "OpenPGP | sign: | leaf.user@example.org: | trent@example.net: full",
                   .alternative = "S/MIME | sign: | leaf.user@example.org: x509-leaf | trent@example.net:"};
        // Same recipients as above, with the two solutions swapped by the preferred protocol.
        QTest::newRow("without mixing and nobody fully resolved: the preferred S/MIME first")
            << Row {.recipients = {trent, leaf},
                   .allowMixed = false,
                   .preferred = cms,
                   .flags = 4,
                   .solution = "S/MIME | sign: | leaf.user@example.org: x509-leaf | trent@example.net:",
                   .alternative = "OpenPGP | sign: | leaf.user@example.org: | trent@example.net: full"};

        // Mixing.
        QTest::newRow("mixed protocols: each recipient with the key of its own protocol")
            << Row {.recipients = {trent, leaf},
                   .flags = 7,
                   .solution = "Unknown | sign: | leaf.user@example.org: x509-leaf | trent@example.net: full",
                   .alternative = none};
        // alice has no S/MIME signing key, so this row expects a different flags value from the
        // fully resolved mixed row above.
        QTest::newRow("mixed protocols: a sender without S/MIME signing key is not fully resolved")
            << Row {.sign = true,
                   .sender = alice,
                   .recipients = {leaf},
                   .flags = 6,
                   .solution
                   = "Unknown | sign: own-ed25519 | alice@example.org: own-ed25519 | leaf.user@example.org: x509-leaf",
                   .alternative = none};
        // All the keys found are OpenPGP, so the solution is labelled OpenPGP rather than Unknown,
        // even with mixing allowed.
        QTest::newRow("mixed protocols: OpenPGP keys only, an unknown recipient unresolved")
            << Row {.recipients = {trent, nobody},
                   .flags = 2,
                   .solution = "OpenPGP | sign: | nobody@example.net: | trent@example.net: full",
                   .alternative = none};
        // pat has tie-pgp and tie-cms at equal validity, and OpenPGP takes the tie.
        QTest::newRow("mixed protocols: keys of both protocols at equal validity give OpenPGP") << Row {
            .recipients = {trent, leaf, "pat@example.org"},
            .flags = 7,
            .solution
            = "Unknown | sign: | leaf.user@example.org: x509-leaf | pat@example.org: tie-pgp | trent@example.net: full",
            .alternative = none};
        // Same tie, turned to tie-cms by the preferred protocol.
        QTest::newRow("mixed protocols: equal validity gives the preferred S/MIME") << Row {
            .recipients = {trent, leaf, "pat@example.org"},
            .preferred = cms,
            .flags = 7,
            .solution
            = "Unknown | sign: | leaf.user@example.org: x509-leaf | pat@example.org: tie-cms | trent@example.net: full",
            .alternative = none};
        // quinn's S/MIME certificate is Full against a Marginal OpenPGP key, so better-cms is
        // chosen without any preference.
        QTest::newRow("mixed protocols: the better-validated protocol wins")
            << Row {.recipients = {trent, leaf, "quinn@example.org"},
                   .flags = 7,
                   .solution = "Unknown | sign: | leaf.user@example.org: x509-leaf | quinn@example.org: better-cms | "
                               "trent@example.net: full",
                   .alternative = none};

        // Validity and key state.
        QTest::newRow("validity: ultimate is enough") << Row {.format = pgp,
            .recipients = {alice},
            .flags = 3,
            .solution = "OpenPGP | sign: | alice@example.org: own-ed25519",
            .alternative = none};
        QTest::newRow("validity: full is enough") << Row {.format = pgp,
            .recipients = {trent},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: full",
            .alternative = none};
        // Row's default minimumValidity is Marginal, so mary's marginal key passes.
        QTest::newRow("validity: marginal is enough by default") << Row {.format = pgp,
            .recipients = {"mary@example.net"},
            .flags = 3,
            .solution = "OpenPGP | sign: | mary@example.net: marginal",
            .alternative = none};
        // Raising the minimum to Full refuses mary's key and logs why.
        QTest::newRow("validity: marginal is not enough when full is asked for") << Row {.format = pgp,
            .recipients = {"mary@example.net"},
            .minimumValidity = GpgME::UserID::Full,
            .flags = 2,
            .solution = "OpenPGP | sign: | mary@example.net:",
            .alternative = none,
            .log = "has not enough validity"};
        QTest::newRow("validity: unknown is not enough") << Row {.format = pgp,
            .recipients = {"bob@example.net"},
            .flags = 2,
            .solution = "OpenPGP | sign: | bob@example.net:",
            .alternative = none};
        // The same address as above passes once the minimum is Unknown, which shows that other-1
        // is at unknown validity.
        QTest::newRow("validity: unknown is enough when unknown is asked for") << Row {.format = pgp,
            .recipients = {"bob@example.net"},
            .minimumValidity = GpgME::UserID::Unknown,
            .flags = 3,
            .solution = "OpenPGP | sign: | bob@example.net: other-1",
            .alternative = none};
        QTest::newRow("validity: undefined is not enough") << Row {.format = pgp,
            .recipients = {"uma@example.net"},
            .flags = 2,
            .solution = "OpenPGP | sign: | uma@example.net:",
            .alternative = none};
        QTest::newRow("validity: never is not enough") << Row {.format = pgp,
            .recipients = {"nina@example.net"},
            .flags = 2,
            .solution = "OpenPGP | sign: | nina@example.net:",
            .alternative = none};
        QTest::newRow("validity: only the user ID of the recipient's own mailbox counts") << Row {.format = pgp,
            .recipients = {"vic@example.net", "vic@work.example"},
            .flags = 2,
            .solution = "OpenPGP | sign: | vic@example.net: | vic@work.example: other-mailbox",
            .alternative = none};
        QTest::newRow("validity: a revoked user ID does not vouch for its address") << Row {.format = pgp,
            .recipients = {"ruth@example.net"},
            .flags = 2,
            .solution = "OpenPGP | sign: | ruth@example.net:",
            .alternative = none};
        QTest::newRow("validity: a user ID in capitals vouches for the address") << Row {.format = pgp,
            .recipients = {"Alice Work <ALICE.WORK@EXAMPLE.COM>"},
            .flags = 3,
            .solution = "OpenPGP | sign: | alice.work@example.com: own-ed25519",
            .alternative = none};
        // The four names match, in order, the four states in the row title.
        for (const char *who : {"eve", "rita", "dave", "sam"}) {
            // Any validity passes, so that only the key's state can refuse it.
            const QString address = QLatin1String(who) + QStringLiteral("@example.net");
            QTest::addRow("key state: %s's key (expired, revoked, disabled, expired encryption subkey)", who)
                << Row {.format = pgp,
                       .recipients = {address},
                       .minimumValidity = GpgME::UserID::Unknown,
                       .flags = 2,
                       .solution = "OpenPGP | sign: | " + address + ":",
                       .alternative = none};
        }
        // sigrid's only key lacks the encryption capability.
        QTest::newRow("key state: a sign-only key is no encryption key") << Row {.format = pgp,
            .recipients = {"sigrid@example.org"},
            .flags = 2,
            .solution = "OpenPGP | sign: | sigrid@example.org:",
            .alternative = none};
        // The same sign-only key, used to sign with no encryption.
        QTest::newRow("key state: a sign-only key signs") << Row {.encrypt = false,
            .sign = true,
            .format = pgp,
            .sender = "sigrid@example.org",
            .flags = 3,
            .solution = "OpenPGP | sign: sign-only",
            .alternative = none};

        // Sender and recipients.
        QTest::newRow("unknown recipients stay unresolved") << Row {.format = pgp,
            .recipients = {nobody, trent},
            .flags = 2,
            .solution = "OpenPGP | sign: | nobody@example.net: | trent@example.net: full",
            .alternative = none};
        // The four entries that are not addresses each stay in the solution with no keys and are
        // logged. The blank one does not appear at all.
        QTest::newRow("recipients without an address stay, unresolved; blank ones name nobody") << Row {.format = pgp,
            .recipients = {"debian.org", "@debian.org", "\"quoted\"@example.org", " ", trent},
            .flags = 2,
            .solution = "OpenPGP | sign: | \"quoted\"@example.org: | @debian.org: | debian.org: | "
                        "trent@example.net: full",
            .alternative = none,
            .log = "is not an address"};
        // "friends" has no '@', so no group or key look-up is made for it.
        QTest::newRow("a recipient without an address is not looked up, not even as a group's name") << Row {
            .recipients = {"friends"}, .flags = 2, .solution = "OpenPGP | sign: | friends:", .alternative = none};
        QTest::newRow("a sender without a key is not resolved") << Row {.sign = true,
            .format = pgp,
            .sender = "nobody@example.org",
            .recipients = {trent},
            .flags = 2,
            .solution = "OpenPGP | sign: | nobody@example.org: | trent@example.net: full",
            .alternative = none,
            .log = "Failed to find \"OpenPGP\" signing key for"};
        QTest::newRow("a sender with only an S/MIME certificate signs with S/MIME") << Row {.encrypt = false,
            .sign = true,
            .sender = "sofia@example.org",
            .flags = 5,
            .solution = "S/MIME | sign: smime-sender",
            .alternative = none};
        // The three spellings of trent merge into one lower-case address. The capitalised sender
        // still finds alice's key.
        QTest::newRow("duplicate recipients in different letter case are one recipient") << Row {.format = pgp,
            .sender = "ALICE@example.org",
            .recipients = {"Trent@Example.NET", "Trent Full <trent@example.net>", alice},
            .flags = 3,
            .solution = "OpenPGP | sign: own-ed25519 | alice@example.org: own-ed25519 | trent@example.net: full",
            .alternative = none};
        QTest::newRow("non-ASCII letter case: one recipient, and its override applies") << Row {.format = pgp,
            .recipients = {zoe, "zoë@example.org"},
            .overrides = {"any:ZOë@example.org=zoe"},
            .flags = 3,
            .solution = "OpenPGP | sign: | zoË@example.org: zoe",
            .alternative = none};
        // own-rsa is used as given, although alice's look-up would give own-ed25519. The "missing"
        // fingerprint is only logged.
        QTest::newRow("explicit signing keys are used as given") << Row {.encrypt = false,
            .sign = true,
            .format = pgp,
            .sender = alice,
            .signingKeys = {"own-rsa", "missing"},
            .flags = 3,
            .solution = "OpenPGP | sign: own-rsa",
            .alternative = none,
            .log = "Failed to find signing key with fingerprint"};
        // sign is false, so signingKeys never reach the result. The sender's looked-up key is
        // still filled in as signing key and for her own address.
        QTest::newRow("without signing, explicit signing keys are ignored and the sender's best key is offered")
            << Row {.format = pgp,
                   .sender = alice,
                   .signingKeys = {"own-rsa"},
                   .flags = 3,
                   .solution = "OpenPGP | sign: own-ed25519 | alice@example.org: own-ed25519",
                   .alternative = none};

        // Overrides.
        QTest::newRow("override: a common override replaces the looked-up key") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"any:trent@example.net=marginal"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: marginal",
            .alternative = none,
            .log = "Using key"};
        // A protocol-specific override whose address carries a display name and whose key is given
        // by a 16-digit key ID.
        QTest::newRow("override: by key ID") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"pgp:Trent <trent@example.net>=marginal#id"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: marginal",
            .alternative = none};
        // Looked-up expired keys are refused in the key-state rows, while this override key is
        // taken without that check.
        QTest::newRow("override: an expired override key is used as given") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"any:trent@example.net=expired"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: expired",
            .alternative = none};
        // An S/MIME key in an OpenPGP override is dropped, and the normal look-up fills in trent's
        // key.
        QTest::newRow("override: an S/MIME key given as OpenPGP override is ignored") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"pgp:trent@example.net=x509-leaf"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: full",
            .alternative = none,
            .log = "Ignoring key"};
        // An override ID that finds no key leaves trent to the normal look-up.
        QTest::newRow("override: an unknown override key leaves the look-up") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"any:trent@example.net=missing"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: full",
            .alternative = none,
            .log = "Failed to find override key for:"};
        // Both a common and an OpenPGP override exist for trent. The common one is taken and the
        // OpenPGP one is logged as ignored.
        QTest::newRow("override: the common override beats the OpenPGP one") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"any:trent@example.net=marginal", "pgp:trent@example.net=own-rsa"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: marginal",
            .alternative = none,
            .log = "Ignoring OpenPGP-specific override for"};
        // An override for an address not in the message changes nothing but a log line.
        QTest::newRow("override: for an address that is neither sender nor recipient, ignored") << Row {.format = pgp,
            .recipients = {trent},
            .overrides = {"any:nobody@example.net=full"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: full",
            .alternative = none,
            .log = "Overrides provided for an address that is neither sender nor recipient"};
        // Common overrides of two protocols with mixing off give 0x1000, with every address left
        // with no keys and the protocol Unknown.
        QTest::newRow("override: common overrides of both protocols without mixing are an error")
            << Row {.recipients = {trent, leaf},
                   .overrides = {"any:trent@example.net=full", "any:leaf.user@example.org=x509-leaf"},
                   .allowMixed = false,
                   .flags = 0x1000,
                   .solution = "Unknown | sign: | leaf.user@example.org: | trent@example.net:",
                   .alternative = none};
        // The same two overrides with mixing allowed resolve both addresses.
        QTest::newRow("override: common overrides of both protocols with mixing") << Row {.recipients = {trent, leaf},
            .overrides = {"any:trent@example.net=full", "any:leaf.user@example.org=x509-leaf"},
            .flags = 7,
            .solution = "Unknown | sign: | leaf.user@example.org: x509-leaf | trent@example.net: full",
            .alternative = none};
        // A common override naming an S/MIME key while OpenPGP is fixed gives the same 0x1000
        // result.
        QTest::newRow("override: a common S/MIME override under OpenPGP is an error") << Row {.format = pgp,
            .recipients = {leaf},
            .overrides = {"any:leaf.user@example.org=x509-leaf"},
            .flags = 0x1000,
            .solution = "OpenPGP | sign: | leaf.user@example.org:",
            .alternative = none};
        // The reverse of the row above: an OpenPGP key as common override while S/MIME is fixed.
        QTest::newRow("override: a common OpenPGP override under S/MIME is an error") << Row {.format = cms,
            .recipients = {trent},
            .overrides = {"any:trent@example.net=full"},
            .flags = 0x1000,
            .solution = "S/MIME | sign: | trent@example.net:",
            .alternative = none};

        // Groups.
        QTest::newRow("group: an engine group stands for all its members") << Row {.format = pgp,
            .recipients = {"team@example.net"},
            .flags = 3,
            .solution = "OpenPGP | sign: | team@example.net: full,marginal",
            .alternative = none};
        // badteam contains other-1, whose unknown validity is below the default minimum, so the
        // whole group is refused.
        QTest::newRow("group: an engine group with an unacceptable member is not used") << Row {.format = pgp,
            .recipients = {"badteam@example.net"},
            .flags = 2,
            .solution = "OpenPGP | sign: | badteam@example.net:",
            .alternative = none,
            .log = "has at least one unacceptable key"};
        // With the minimum at Unknown, only the expired encryption subkey can refuse this member,
        // and that refuses the whole group.
        QTest::newRow("group: a member whose encryption subkey expired spoils the group") << Row {.format = pgp,
            .recipients = {"subteam@example.net"},
            .groups = {"subteam@example.net=full,expired-encryption-subkey"},
            .minimumValidity = GpgME::UserID::Unknown,
            .flags = 2,
            .solution = "OpenPGP | sign: | subteam@example.net:",
            .alternative = none,
            .log = "has at least one unacceptable key"};
        // A group defined by the row itself, not by gpg.conf.
        QTest::newRow("group: an application group stands for all its members") << Row {.format = pgp,
            .recipients = {"crew@example.net"},
            .groups = {"crew@example.net=marginal,own-rsa"},
            .flags = 3,
            .solution = "OpenPGP | sign: | crew@example.net: marginal,own-rsa",
            .alternative = none};
        // Defined in capitals, still found through the lower-case recipient.
        QTest::newRow("group: names compare without regard to letter case") << Row {.format = pgp,
            .recipients = {"crew@example.net"},
            .groups = {"Crew@Example.NET=full"},
            .flags = 3,
            .solution = "OpenPGP | sign: | crew@example.net: full",
            .alternative = none};
        // The OpenPGP-only engine group also settles the protocol when no format is fixed.
        QTest::newRow("group: of one protocol under either format") << Row {.recipients = {"team@example.net"},
            .flags = 3,
            .solution = "OpenPGP | sign: | team@example.net: full,marginal",
            .alternative = none};
        // With mixing allowed, a group with one key of each protocol is used whole under
        // "Unknown".
        QTest::newRow("group: of mixed protocols, with mixing") << Row {.recipients = {"mixed@example.org"},
            .groups = {"mixed@example.org=full,x509-leaf"},
            .flags = 7,
            .solution = "Unknown | sign: | mixed@example.org: full,x509-leaf",
            .alternative = none};
        // With mixing off, the same group is used in neither protocol, and both solutions leave
        // the address with no keys.
        QTest::newRow("group: of mixed protocols, without mixing not used") << Row {.recipients = {"mixed@example.org"},
            .groups = {"mixed@example.org=full,x509-leaf"},
            .allowMixed = false,
            .flags = 2,
            .solution = "OpenPGP | sign: | mixed@example.org:",
            .alternative = "S/MIME | sign: | mixed@example.org:"};
        // The row adds an S/MIME application group beside the OpenPGP engine group of the same
        // name. Under either format the engine group's members come out, not the OpenPGP override.
        QTest::newRow("group: groups of both protocols replace an OpenPGP override under either format")
            << Row {.recipients = {"team@example.net"},
                   .overrides = {"pgp:team@example.net=own-rsa"},
                   .groups = {"team@example.net=x509-leaf"},
                   .flags = 3,
                   .solution = "OpenPGP | sign: | team@example.net: full,marginal",
                   .alternative = none};
        // Only the engine group exists here, and with OpenPGP fixed the override's own-rsa is
        // taken instead.
        QTest::newRow("group: an OpenPGP override beats the group under OpenPGP") << Row {.format = pgp,
            .recipients = {"team@example.net"},
            .overrides = {"pgp:team@example.net=own-rsa"},
            .flags = 3,
            .solution = "OpenPGP | sign: | team@example.net: own-rsa",
            .alternative = none};
        // A sender group with a key of each protocol gives OpenPGP signing and an S/MIME signing
        // alternative.
        QTest::newRow("group: a signing group of mixed protocols gives a key of each protocol")
            << Row {.encrypt = false,
                   .sign = true,
                   .sender = "boss@example.org",
                   .groups = {"boss@example.org=own-rsa,x509-own"},
                   .allowMixed = false,
                   .flags = 3,
                   .solution = "OpenPGP | sign: own-rsa",
                   .alternative = "S/MIME | sign: x509-own"};
        // The only member of the sender's group is expired, so no signing key is taken and the
        // refusal is logged.
        QTest::newRow("group: a signing group with an unacceptable key is not used") << Row {.encrypt = false,
            .sign = true,
            .format = pgp,
            .sender = "gone@example.org",
            .groups = {"gone@example.org=expired"},
            .flags = 2,
            .solution = "OpenPGP | sign:",
            .alternative = none,
            .log = "has unacceptable signing key"};

        // The compliance mode is never in force here: keys without any compliance mark pass, and
        // resolve() below checks for every row that nothing was rejected for compliance.
        QTest::newRow("compliance: keys without compliance mark sign and encrypt") << Row {.sign = true,
            .format = pgp,
            .sender = alice,
            .recipients = {trent},
            .flags = 3,
            .solution = "OpenPGP | sign: own-ed25519 | alice@example.org: own-ed25519 | trent@example.net: full",
            .alternative = none};
    }

    // Builds a fresh core per row and resolves it once. The solution and alternative are compared
    // as describe() strings, and flags exactly.
    void resolve()
    {
        QFETCH(Row, row);
        // Created before the core, so every message of the resolution is captured, and scoped to
        // this row so one row's log cannot satisfy another's.
        Test::LogCapture capture({logCategory});
        KeyResolverCore core(row.encrypt, row.sign, row.format);
        configure(core, row);
        // configure() has already changed the shared cache's groups, so the resolution sees this
        // row's application groups.
        const KeyResolverCore::Result result = core.resolve();

        QCOMPARE(describe(result.solution), row.solution);
        QCOMPARE(describe(result.alternative), row.alternative);
        QCOMPARE(result.flags, row.flags);
        if (!row.log.isEmpty()) {
            // On failure, every captured message of the category is printed as the diagnostic.
            QVERIFY2(capture.contains(row.log), qPrintable(capture.messages(logCategory).join(QLatin1Char('\n'))));
        }
        // Holds for every row: no key may be refused for compliance, since the compliance mode is
        // never in force.
        QVERIFY(!capture.contains(QStringLiteral("de-vs compliant")));
    }

    // A second resolve() on the same object, with the overrides the caller sets in between.
    void resolveAgain_data()
    {
        // Beside the first row, the overrides set between the two resolutions and the flags and
        // solution expected from the second one.
        QTest::addColumn<Row>("row");
        QTest::addColumn<QStringList>("newOverrides");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("solution");
        // Common overrides of two protocols with mixing off, the error case of resolve_data.
        const Row failing {.recipients = {"trent@example.net", "leaf.user@example.org"},
            .overrides = {"any:trent@example.net=full", "any:leaf.user@example.org=x509-leaf"},
            .allowMixed = false,
            .flags = 0x1000,
            .solution = "Unknown | sign: | leaf.user@example.org: | trent@example.net:"};
        // A common S/MIME override while OpenPGP is fixed, the other error case.
        const Row wrongProtocol {.format = GpgME::OpenPGP,
            .recipients = {"trent@example.net"},
            .overrides = {"any:trent@example.net=x509-leaf"},
            .flags = 0x1000,
            .solution = "OpenPGP | sign: | trent@example.net:"};
        // A working override, for the case where the second resolution must repeat it.
        const Row overridden {.format = GpgME::OpenPGP,
            .recipients = {"trent@example.net"},
            .overrides = {"any:trent@example.net=marginal"},
            .flags = 3,
            .solution = "OpenPGP | sign: | trent@example.net: marginal"};

        // The overrides stay: a resolution without them would use keys the caller ruled out.
        QTest::newRow("after a resolution error, the error comes back")
            << failing << QStringList() << 0x1000 << failing.solution;
        QTest::newRow("after a resolution error under OpenPGP, the S/MIME override still fails")
            << wrongProtocol << QStringList() << 0x1000 << wrongProtocol.solution;
        // Only trent's override changes. Leaf's S/MIME override still mixes protocols, so the
        // error stays.
        QTest::newRow("after a resolution error, one changed override of two is not enough")
            << failing << QStringList {"any:trent@example.net=marginal"} << 0x1000 << failing.solution;
        // Leaf's override becomes an empty key list and is no longer a conflict. Without mixing,
        // leaf is then left with no keys under OpenPGP, just as in the row without any overrides.
        QTest::newRow("after a resolution error, the overrides the caller changed are used")
            << failing << QStringList {"any:trent@example.net=marginal", "any:leaf.user@example.org="} << 2
            << "OpenPGP | sign: | leaf.user@example.org: | trent@example.net: marginal";
        // Setting the failing overrides again is not treated as a change.
        QTest::newRow("after a resolution error, the same overrides set again fail again")
            << failing << failing.overrides << 0x1000 << failing.solution;
        // The override of the first resolution still applies to the second.
        QTest::newRow("an override that worked applies again")
            << overridden << QStringList() << 3 << overridden.solution;
    }

    // Checks the first resolution against the row, then sets the new overrides on the same object
    // and checks the second one.
    void resolveAgain()
    {
        QFETCH(Row, row);
        QFETCH(QStringList, newOverrides);
        QFETCH(int, flags);
        QFETCH(QString, solution);
        KeyResolverCore core(row.encrypt, row.sign, row.format);
        configure(core, row);
        const KeyResolverCore::Result first = core.resolve();
        QCOMPARE(describe(first.solution), row.solution);
        QCOMPARE(first.flags, row.flags);

        // An empty newOverrides leaves the core's overrides untouched, as setOverrides() notes.
        setOverrides(core, newOverrides);
        const KeyResolverCore::Result second = core.resolve();
        QCOMPARE(describe(second.solution), solution);
        QCOMPARE(second.flags, flags);
    }

    void lookups()
    {
        // The resolve rows leave their last application groups in the cache, so the engine groups
        // are restored first.
        cache->setGroups(engineGroups);
        // With neither signing nor encrypting, the resolution is complete without a single cache
        // look-up.
        KeyResolverCore idle(false, false, GpgME::UnknownProtocol);
        idle.setSender(QStringLiteral("alice@example.org"));
        idle.setRecipients({QStringLiteral("trent@example.net")});
        QCOMPARE(idle.resolve().flags, int(KeyResolverCore::AllResolved));
        // The look-up count is read through the test hook of the private header.
        QCOMPARE(Tests::KeyResolverCoreLookups::count(idle), 0);

        // Found keys are kept: a second resolution under a fixed format asks the cache nothing.
        KeyResolverCore core(true, true, GpgME::OpenPGP);
        core.setSender(QStringLiteral("alice@example.org"));
        core.setRecipients({QStringLiteral("trent@example.net"), QStringLiteral("team@example.net")});
        const KeyResolverCore::Result first = core.resolve();
        QCOMPARE(first.flags, 3);
        // The first resolution has to look up alice, trent and the team group, so the count is
        // above zero.
        const int count = Tests::KeyResolverCoreLookups::count(core);
        QVERIFY(count > 0);
        const KeyResolverCore::Result second = core.resolve();
        QCOMPARE(describe(second.solution), describe(first.solution));
        // The count is unchanged, so the second resolution reused the keys found by the first.
        QCOMPARE(Tests::KeyResolverCoreLookups::count(core), count);
    }
};

// Provides a QCoreApplication without GUI, whose event loop the watchdog timer in initTestCase()
// needs.
QTEST_GUILESS_MAIN(KeyResolverCoreTest)
#include "tst_keyresolvercore.moc"
