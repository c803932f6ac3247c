/*
 * Gives tests the fixture keys by role name and makes new keys with the gpg command line. Roles
 * come from fixture-keys.txt in the engine home, read again on each call, while keyring listings
 * are made through GpgME and cached per listing kind until releaseFixtureKeys(). fixtureKey()
 * joins the two: it takes the role's protocol and fingerprint, then looks for the matching key in
 * the cached listing. Key creation runs gpg in batch mode and takes the new fingerprint from its
 * status output.
 */
#include "support/fixturekeys.h"
#include "support/timefactor.h"

#include <gpgme++/context.h>
#include <gpgme++/error.h>
#include <gpgme++/keylistresult.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstring>
#include <map>
#include <memory>

using namespace Vemo::Test;

// GNUPGHOME when it is set and not empty, else ~/.gnupg.
static QString homeDirectory()
{
    const QString home = qEnvironmentVariable("GNUPGHOME");
    return home.isEmpty() ? QDir::homePath() + QStringLiteral("/.gnupg") : home;
}

// Each line is "role protocol fingerprint" separated by single spaces; lines with any other number
// of fields are skipped, so a doubled space, which adds an empty field, drops the line. A protocol
// word other than cms or openpgp gives UnknownProtocol, and an unreadable file gives an empty
// list.
std::vector<FixtureRole> Vemo::Test::fixtureRoles()
{
    std::vector<FixtureRole> roles;
    QFile file(homeDirectory() + QStringLiteral("/fixture-keys.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "fixtureRoles: cannot read" << file.fileName() << file.errorString();
        return roles;
    }
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        if (fields.size() != 3) {
            continue;
        }
        FixtureRole entry;
        entry.role = QString::fromUtf8(fields[0]);
        entry.protocol = fields[1] == "cms" ? GpgME::CMS
            : fields[1] == "openpgp"        ? GpgME::OpenPGP
                                            : GpgME::UnknownProtocol;
        entry.fingerprint = fields[2];
        roles.push_back(entry);
    }
    return roles;
}

// The first line with this role wins; an unknown role gives an empty fingerprint.
QByteArray Vemo::Test::fingerprint(const QString &role)
{
    for (const FixtureRole &entry : fixtureRoles()) {
        if (entry.role == role) {
            return entry.fingerprint;
        }
    }
    qWarning() << "fingerprint: no fixture key with the role" << role;
    return {};
}

// Falls back to the fingerprint itself, so messages still name a key that has no role.
QString Vemo::Test::role(const GpgME::Key &key)
{
    const QByteArray fingerprint = key.primaryFingerprint();
    for (const FixtureRole &entry : fixtureRoles()) {
        if (entry.fingerprint == fingerprint) {
            return entry.role;
        }
    }
    return QString::fromLatin1(fingerprint);
}

// Reads keys until nextKey() reports an error; the EOF that ends a normal listing is cleared. On a
// real error the keys read so far are still returned, and error may be null.
std::vector<GpgME::Key> Vemo::Test::listKeys(GpgME::Protocol protocol, unsigned int keyListMode, GpgME::Error *error)
{
    GpgME::initializeLibrary();
    std::vector<GpgME::Key> keys;
    std::unique_ptr<GpgME::Context> ctx(GpgME::Context::createForProtocol(protocol));
    if (!ctx) {
        if (error) {
            *error = GpgME::Error::fromCode(GPG_ERR_INV_ENGINE);
        }
        qWarning() << "listKeys: no engine for protocol" << protocol;
        return keys;
    }
    ctx->setKeyListMode(keyListMode);
    GpgME::Error err = ctx->startKeyListing();
    while (!err) {
        GpgME::Key key = ctx->nextKey(err);
        if (err) {
            break;
        }
        keys.push_back(key);
    }
    ctx->endKeyListing();
    if (err.code() == GPG_ERR_EOF) {
        err = GpgME::Error();
    }
    if (err) {
        qWarning() << "listKeys: listing failed:" << err.asString();
    }
    if (error) {
        *error = err;
    }
    return keys;
}

// One listing per FixtureListing value, kept for the life of the program or until
// releaseFixtureKeys().
static std::map<FixtureListing, std::vector<GpgME::Key>> &cache()
{
    static std::map<FixtureListing, std::vector<GpgME::Key>> keys;
    return keys;
}

// The OpenPGP listing, with secret keys, keygrips, validity and, for WithSignatures, signatures,
// is followed by the CMS certificates. A listing that failed is cached as it came out, and the
// returned reference stays valid until releaseFixtureKeys().
const std::vector<GpgME::Key> &Vemo::Test::fixtureKeys(FixtureListing listing)
{
    auto &c = cache();
    auto it = c.find(listing);
    if (it != c.end()) {
        return it->second;
    }
    unsigned int mode = GpgME::Local | GpgME::WithKeygrip | GpgME::WithSecret | GpgME::Validate;
    if (listing == FixtureListing::WithSignatures) {
        mode |= GpgME::Signatures;
    }
    std::vector<GpgME::Key> keys = listKeys(GpgME::OpenPGP, mode);
    const std::vector<GpgME::Key> certificates = listKeys(GpgME::CMS, GpgME::Local | GpgME::Validate);
    keys.insert(keys.end(), certificates.begin(), certificates.end());
    return c.emplace(listing, std::move(keys)).first->second;
}

// A key must match both the role's protocol and its fingerprint, and keys without a primary
// fingerprint are passed over; an unknown role and a role whose key is not listed give different
// warnings.
GpgME::Key Vemo::Test::fixtureKey(const QString &role, FixtureListing listing)
{
    for (const FixtureRole &entry : fixtureRoles()) {
        if (entry.role != role) {
            continue;
        }
        for (const GpgME::Key &key : fixtureKeys(listing)) {
            if (key.protocol() == entry.protocol && key.primaryFingerprint()
                && entry.fingerprint == key.primaryFingerprint()) {
                return key;
            }
        }
        qWarning() << "fixtureKey: the key of" << role << "is not in the listing:" << entry.fingerprint;
        return {};
    }
    qWarning() << "fixtureKey: no fixture key with the role" << role;
    return {};
}

// Invalidates every reference fixtureKeys() has returned; the next call lists the keyring again,
// which is how keys made later become visible.
void Vemo::Test::releaseFixtureKeys()
{
    cache().clear();
}

// Runs gpg in batch mode with an empty passphrase given through loopback pinentry and status lines
// on standard output, waiting up to a scaled 60 seconds. Failure gives an empty result, while
// success without status output gives "\n", so a non-empty result always means success.
QByteArray Vemo::Test::runGpg(const QStringList &arguments, const QByteArray &input)
{
    QProcess gpg;
    gpg.start(QStringLiteral("gpg"),
        QStringList {QStringLiteral("--batch"), QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
            QStringLiteral("--passphrase"), QString(), QStringLiteral("--status-fd"), QStringLiteral("1")}
            + arguments);
    if (!input.isEmpty()) {
        gpg.write(input);
    }
    gpg.closeWriteChannel();
    if (!gpg.waitForFinished(Vemo::Test::scaledMs(60000)) || gpg.exitStatus() != QProcess::NormalExit
        || gpg.exitCode() != 0) {
        qWarning() << "runGpg: gpg failed:" << arguments << gpg.readAllStandardError();
        return {};
    }
    const QByteArray status = gpg.readAllStandardOutput();
    return status.isEmpty() ? QByteArray("\n") : status;
}

// A status line reads "[GNUPG:] KEY_CREATED type fingerprint", so the fingerprint is the fourth
// field.
static QByteArray createdFingerprint(const QByteArray &status)
{
    for (const QByteArray &line : status.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 4 && fields[1] == "KEY_CREATED") {
            return fields[3];
        }
    }
    return {};
}

QByteArray Vemo::Test::makeKey(const QString &userId, const QString &algorithm, const QString &usage,
    const QString &expiry, const QStringList &options)
{
    const QByteArray fingerprint = createdFingerprint(
        runGpg(options + QStringList {QStringLiteral("--quick-gen-key"), userId, algorithm, usage, expiry}));
    // 40 hex digits is the length of a version 4 OpenPGP fingerprint; anything else means no key
    // was reported.
    if (fingerprint.size() != 40) {
        qWarning() << "makeKey: no key made for" << userId;
        return {};
    }
    return fingerprint;
}

// Succeeds when gpg exits normally and reports KEY_CREATED for the new subkey.
bool Vemo::Test::addSubkey(const QByteArray &fingerprint, const QString &algorithm, const QString &usage,
    const QString &expiry, const QStringList &options)
{
    return !createdFingerprint(runGpg(options
                                   + QStringList {QStringLiteral("--quick-add-key"), QString::fromLatin1(fingerprint),
                                       algorithm, usage, expiry}))
                .isEmpty();
}

// index is the number gpg's key command takes; success only means gpg exited with status 0.
bool Vemo::Test::revokeSubkey(const QByteArray &fingerprint, int index)
{
    // Selects the subkey, revokes it (no reason, no description) and saves.
    const QByteArray answers = "key " + QByteArray::number(index) + "\nrevkey\ny\n0\n\ny\nsave\n";
    return !runGpg({QStringLiteral("--command-fd"), QStringLiteral("0"), QStringLiteral("--edit-key"),
                       QString::fromLatin1(fingerprint)},
        answers)
                .isEmpty();
}

// An ed25519 key that can only sign and never expires.
QByteArray Vemo::Test::makeSigningKey(const QString &userId)
{
    return makeKey(userId, QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never"));
}
