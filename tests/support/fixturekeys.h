#pragma once

// The keys of the test GnuPG home in $GNUPGHOME (a copy of the fixture, see
// tests/fixture/README.md), found by role ("own-rsa", "x509-leaf", ...) through the home's
// manifest fixture-keys.txt.
//
// fixtureKeys() lists the home once per process and option and keeps the keys in a
// process-wide cache, so that every call returns the same handles (two listings would give
// two distinct handles per key). OpenPGP keys are listed with Local|WithKeygrip|WithSecret|
// Validate (plus Signatures when asked), then the X.509 certificates with Local|Validate, each
// protocol in the engine's order. Set GNUPGHOME before the first call (gpgme caches the home).

#include <gpgme++/global.h>
#include <gpgme++/key.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Vemo::Test {

struct FixtureRole
{
    QString role;
    GpgME::Protocol protocol = GpgME::UnknownProtocol;
    QByteArray fingerprint;
};

enum class FixtureListing {
    Plain,
    WithSignatures,
};

// The manifest of $GNUPGHOME, in file order; empty (with a warning) when it is missing.
std::vector<FixtureRole> fixtureRoles();
// The fingerprint of a role; empty (with a warning) for an unknown role.
QByteArray fingerprint(const QString &role);
// The role of a key of the home; the key's fingerprint for a key the manifest does not name (one
// a test made itself).
QString role(const GpgME::Key &key);
// All keys of $GNUPGHOME, listed once per process and listing kind.
const std::vector<GpgME::Key> &fixtureKeys(FixtureListing listing = FixtureListing::Plain);
// The key of a role out of fixtureKeys(listing); a null key (with a warning) when missing.
GpgME::Key fixtureKey(const QString &role, FixtureListing listing = FixtureListing::Plain);
// Lists the keys of $GNUPGHOME now, bypassing the cache (new handles every call).
std::vector<GpgME::Key> listKeys(GpgME::Protocol protocol, unsigned int keyListMode, GpgME::Error *error = nullptr);
// Makes a new OpenPGP signing key (ed25519, no passphrase, no expiry) with the one user ID in
// $GNUPGHOME and returns its fingerprint; empty (with a warning) when gpg failed. The key is not in
// fixtureKeys() listed before.
QByteArray makeSigningKey(const QString &userId);
// Runs gpg on $GNUPGHOME in batch mode, without passphrase, with its status lines on standard
// output, which it returns (never empty on success); input goes to its standard input (the
// answers for "--command-fd 0"). Empty (with a warning) when gpg failed.
QByteArray runGpg(const QStringList &arguments, const QByteArray &input = {});
// gpg --quick-gen-key with the user ID, algorithm, usage and expiry (options first, e.g.
// "--faked-system-time", "20200101T000000"); the new key's fingerprint, empty (with a warning)
// when gpg failed.
QByteArray makeKey(const QString &userId, const QString &algorithm, const QString &usage, const QString &expiry,
    const QStringList &options = {});
// gpg --quick-add-key for the key; false when gpg failed.
bool addSubkey(const QByteArray &fingerprint, const QString &algorithm, const QString &usage, const QString &expiry,
    const QStringList &options = {});
// Revokes the key's subkey of that index (1 is the first after the primary key); false when gpg
// failed.
bool revokeSubkey(const QByteArray &fingerprint, int index);
// Drops the cached keys (e.g. before a KeyArena or leak-sensitive teardown); a later
// fixtureKeys() lists again and gives new handles.
void releaseFixtureKeys();

} // namespace Vemo::Test
