#pragma once

// Hand-made GpgME::Key values for tests that need keys the engine cannot (or should not) make:
// keys without fingerprint or subkeys, certificate loops, card keys, negative expiry times.
//
// The records are the public structs of gpgme.h, calloc'ed and filled here. A KeyArena owns
// every record and string it hands out and frees them when it is destroyed. Destroy it only
// after every GpgME::Key, Subkey, UserID and UserID::Signature made from it is gone: empty the
// key cache (KeyCache::setKeys({})), delete models and proxies, drain queued signals first. An
// arena destroyed while a record is still referenced prints a critical message and leaks its
// records on purpose (so the leak checker fails the test instead of a use-after-free).
//
//     Vemo::Test::KeyArena arena;
//     auto b = arena.key();
//     b.fingerprint("0123...").protocol(GpgME::OpenPGP);
//     b.subkey().capabilities("sc").expires(-1);
//     b.userID("Alice <alice@example.org>").validity(GpgME::UserID::Full);
//     GpgME::Key key = b.key();
//
// The builder handles (KeyBuilder, SubkeyBuilder, UserIDBuilder, SignatureBuilder) are small
// non-owning views into the arena's records; copy them freely while the arena lives.

#include <gpgme++/key.h>
#include <gpgme.h>

#include <memory>

namespace Vemo::Test {

class KeyArena;

class SignatureBuilder
{
public:
    SignatureBuilder &keyID(const char *keyID);
    SignatureBuilder &status(gpgme_error_t status);
    SignatureBuilder &sigClass(unsigned int sigClass);
    SignatureBuilder &pubkeyAlgorithm(gpgme_pubkey_algo_t algo);
    SignatureBuilder &timestamp(long timestamp);
    SignatureBuilder &expires(long expires);
    SignatureBuilder &expired(bool on = true);
    SignatureBuilder &revoked(bool on = true);
    SignatureBuilder &invalid(bool on = true);
    SignatureBuilder &exportable(bool on = true);
    // The signer's user ID as the engine reports it, plus its parts.
    SignatureBuilder &signerUserID(
        const char *uid, const char *name = nullptr, const char *email = nullptr, const char *comment = nullptr);
    // Appends a notation (human-readable); "rem@gnupg.org" makes a remark. The key needs the
    // list mode SignatureNotations (0x8) for it to be read.
    SignatureBuilder &notation(const char *name, const char *value);

    gpgme_key_sig_t record() const { return m_sig; }

private:
    friend class UserIDBuilder;
    SignatureBuilder(KeyArena *arena, gpgme_key_sig_t sig) : m_arena(arena), m_sig(sig) { }
    KeyArena *m_arena;
    gpgme_key_sig_t m_sig;
};

class UserIDBuilder
{
public:
    // Replaces the whole user ID string; name, email and comment are set separately.
    UserIDBuilder &id(const char *uid);
    UserIDBuilder &name(const char *name);
    UserIDBuilder &email(const char *email);
    UserIDBuilder &comment(const char *comment);
    UserIDBuilder &address(const char *address);
    UserIDBuilder &validity(GpgME::UserID::Validity validity);
    UserIDBuilder &revoked(bool on = true);
    UserIDBuilder &invalid(bool on = true);
    UserIDBuilder &origin(GpgME::Key::Origin origin);
    UserIDBuilder &lastUpdate(unsigned long time);
    // Appends a certification of this user ID by keyID.
    SignatureBuilder signature(const char *keyID);

    gpgme_user_id_t record() const { return m_uid; }

private:
    friend class KeyBuilder;
    UserIDBuilder(KeyArena *arena, gpgme_user_id_t uid) : m_arena(arena), m_uid(uid) { }
    KeyArena *m_arena;
    gpgme_user_id_t m_uid;
};

class SubkeyBuilder
{
public:
    // Also sets the key ID to the last 16 digits when the fingerprint is long enough.
    SubkeyBuilder &fingerprint(const char *fpr);
    SubkeyBuilder &keyID(const char *keyID);
    // Any of "c", "s", "e", "a" (case-insensitive); the other three flags are cleared.
    SubkeyBuilder &capabilities(const char *letters);
    SubkeyBuilder &canCertify(bool on = true);
    SubkeyBuilder &canSign(bool on = true);
    SubkeyBuilder &canEncrypt(bool on = true);
    SubkeyBuilder &canAuthenticate(bool on = true);
    // Seconds since 1970; 0 means "never", negative values are stored as they are.
    SubkeyBuilder &expires(long expires);
    SubkeyBuilder &timestamp(long timestamp);
    SubkeyBuilder &secret(bool on = true);
    // Marks the subkey as stored on a card with that serial number (null: no serial).
    SubkeyBuilder &cardKey(const char *serialNumber);
    SubkeyBuilder &keyGrip(const char *grip);
    SubkeyBuilder &algorithm(gpgme_pubkey_algo_t algo);
    SubkeyBuilder &length(unsigned int bits);
    SubkeyBuilder &curve(const char *curve);
    SubkeyBuilder &revoked(bool on = true);
    SubkeyBuilder &expired(bool on = true);
    SubkeyBuilder &disabled(bool on = true);
    SubkeyBuilder &invalid(bool on = true);
    SubkeyBuilder &qualified(bool on = true);
    SubkeyBuilder &deVs(bool on = true);

    gpgme_subkey_t record() const { return m_subkey; }

private:
    friend class KeyBuilder;
    SubkeyBuilder(KeyArena *arena, gpgme_subkey_t subkey) : m_arena(arena), m_subkey(subkey) { }
    KeyArena *m_arena;
    gpgme_subkey_t m_subkey;
};

class KeyBuilder
{
public:
    // The key's fingerprint; also the primary subkey's when that has none yet.
    KeyBuilder &fingerprint(const char *fpr);
    // The key ID as Key::keyID() reports it: the primary subkey's (added when there is none).
    KeyBuilder &keyID(const char *keyID);
    KeyBuilder &chainID(const char *chainID);
    KeyBuilder &issuerSerial(const char *serial);
    KeyBuilder &issuerName(const char *name);
    KeyBuilder &protocol(GpgME::Protocol protocol);
    // GpgME::KeyListMode bits (Local 0x1, Signatures 0x4, Validate 0x10, WithSecret 0x100, ...).
    KeyBuilder &keyListMode(unsigned int mode);
    KeyBuilder &revoked(bool on = true);
    KeyBuilder &expired(bool on = true);
    KeyBuilder &disabled(bool on = true);
    KeyBuilder &invalid(bool on = true);
    KeyBuilder &secret(bool on = true);
    KeyBuilder &qualified(bool on = true);
    KeyBuilder &canCertify(bool on = true);
    KeyBuilder &canSign(bool on = true);
    KeyBuilder &canEncrypt(bool on = true);
    KeyBuilder &canAuthenticate(bool on = true);
    KeyBuilder &ownerTrust(GpgME::Key::OwnerTrust trust);
    KeyBuilder &origin(GpgME::Key::Origin origin);
    KeyBuilder &lastUpdate(unsigned long time);

    // Appends a subkey; the first one is the primary key. It takes the key's fingerprint
    // when it is the first and the key has one.
    SubkeyBuilder subkey();
    // Appends a user ID; name, email and comment stay empty unless set.
    UserIDBuilder userID(const char *uid);

    // A new wrapper for the record; every wrapper of one builder refers to the same record.
    GpgME::Key key() const;
    gpgme_key_t record() const { return m_key; }

private:
    friend class KeyArena;
    KeyBuilder(KeyArena *arena, gpgme_key_t key) : m_arena(arena), m_key(key) { }
    KeyArena *m_arena;
    gpgme_key_t m_key;
};

class KeyArena
{
public:
    KeyArena();
    ~KeyArena();
    KeyArena(const KeyArena &) = delete;
    KeyArena &operator=(const KeyArena &) = delete;

    // A new, empty key record (protocol OpenPGP, no subkeys, no user IDs).
    KeyBuilder key();

    // A copy of s owned by the arena (null stays null).
    char *string(const char *s);
    // Zeroed memory owned by the arena.
    void *allocate(size_t size);

    // Records whose wrappers are still alive somewhere.
    int referencedKeys() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo::Test
