/*
 * Builds fake gpgme key records in memory, so tests can wrap them in GpgME::Key without running an
 * engine. KeyArena hands out every record and string as a zeroed block it owns, and key() starts
 * each key record with one reference held by the arena. KeyBuilder, SubkeyBuilder, UserIDBuilder
 * and SignatureBuilder each hold the arena and one record and fill in its fields. Calls that
 * create child records append them to the parent's linked list through its _last pointer, so they
 * stay in call order. The arena frees all blocks at destruction, but only when no wrapper still
 * references any key.
 */
#include "support/keybuilder.h"

#include <QtGlobal>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Vemo::Test;

// blocks lists every allocation, records and strings alike, so they can be freed together; keys
// lists the key records, so their reference counts can be checked.
class KeyArena::Private
{
public:
    std::vector<void *> blocks;
    std::vector<gpgme_key_t> keys;
};

KeyArena::KeyArena() : d(std::make_unique<Private>()) { }

KeyArena::~KeyArena()
{
    const int referenced = referencedKeys();
    if (referenced > 0) {
        // Freeing now would turn the remaining wrappers into use-after-free; leaking makes the
        // leak checker name the test instead.
        qCritical("KeyArena: %d key record(s) still referenced at destruction; leaking them. "
                  "Drop every GpgME::Key copy (caches, models) before the arena.",
            referenced);
        return;
    }
    // Strings and child records are separate blocks, so each one is freed on its own, without any
    // gpgme release function.
    for (void *block : d->blocks) {
        std::free(block);
    }
}

void *KeyArena::allocate(size_t size)
{
    // calloc zeroes the block, so every field a builder leaves unset reads as 0 or null.
    void *block = std::calloc(1, size);
    // Q_CHECK_PTR reports a failed allocation instead of handing out a null pointer.
    Q_CHECK_PTR(block);
    d->blocks.push_back(block);
    return block;
}

char *KeyArena::string(const char *s)
{
    // A null input gives a null result, so optional fields can be passed straight through.
    if (!s) {
        return nullptr;
    }
    // Example: "AB" takes 3 bytes, the terminator included.
    const size_t n = std::strlen(s) + 1;
    auto copy = static_cast<char *>(allocate(n));
    std::memcpy(copy, s, n);
    return copy;
}

int KeyArena::referencedKeys() const
{
    int n = 0;
    for (gpgme_key_t key : d->keys) {
        // A count of 1 is the arena's own reference; anything else means a GpgME::Key wrapper
        // still holds the record.
        if (key->_refs != 1) {
            ++n;
        }
    }
    return n;
}

KeyBuilder KeyArena::key()
{
    auto k = static_cast<gpgme_key_t>(allocate(sizeof(_gpgme_key)));
    // The arena's own reference: gpgme never sees the count drop to zero, so it never frees.
    k->_refs = 1;
    // New keys default to OpenPGP; protocol() changes this.
    k->protocol = GPGME_PROTOCOL_OpenPGP;
    d->keys.push_back(k);
    return KeyBuilder(this, k);
}

// Key IDs of up to 16 characters live in the record's inline buffer, as gpgme keeps them.
template<typename Record>
static void setKeyID(KeyArena *arena, Record *record, const char *keyID)
{
    // A null key ID clears the field.
    if (!keyID) {
        record->keyid = nullptr;
        return;
    }
    // The strlen check leaves room for the terminator in _keyid; a longer ID goes into an arena
    // string instead.
    if (std::strlen(keyID) < sizeof(record->_keyid)) {
        std::strcpy(record->_keyid, keyID);
        record->keyid = record->_keyid;
    } else {
        record->keyid = arena->string(keyID);
    }
}

// --- KeyBuilder -----------------------------------------------------------------------------

KeyBuilder &KeyBuilder::fingerprint(const char *fpr)
{
    m_key->fpr = m_arena->string(fpr);
    // The first subkey takes the key's fingerprint when it has none yet; subkey() does the same
    // from its side, so fingerprint() and subkey() may be called in either order.
    if (m_key->subkeys && !m_key->subkeys->fpr) {
        SubkeyBuilder(m_arena, m_key->subkeys).fingerprint(fpr);
    }
    return *this;
}

KeyBuilder &KeyBuilder::keyID(const char *keyID)
{
    // The key ID is set on the first subkey, so one is created when the key has none.
    if (!m_key->subkeys) {
        subkey();
    }
    setKeyID(m_arena, m_key->subkeys, keyID);
    return *this;
}

KeyBuilder &KeyBuilder::chainID(const char *chainID)
{
    m_key->chain_id = m_arena->string(chainID);
    return *this;
}

KeyBuilder &KeyBuilder::issuerSerial(const char *serial)
{
    m_key->issuer_serial = m_arena->string(serial);
    return *this;
}

KeyBuilder &KeyBuilder::issuerName(const char *name)
{
    m_key->issuer_name = m_arena->string(name);
    return *this;
}

KeyBuilder &KeyBuilder::protocol(GpgME::Protocol protocol)
{
    switch (protocol) {
    case GpgME::OpenPGP:
        m_key->protocol = GPGME_PROTOCOL_OpenPGP;
        break;
    case GpgME::CMS:
        m_key->protocol = GPGME_PROTOCOL_CMS;
        break;
    // Any other protocol value becomes GPGME_PROTOCOL_UNKNOWN.
    default:
        m_key->protocol = GPGME_PROTOCOL_UNKNOWN;
        break;
    }
    return *this;
}

KeyBuilder &KeyBuilder::keyListMode(unsigned int mode)
{
    // Each GpgME mode flag is mapped to its gpgme counterpart one by one; bits not listed here are
    // dropped, and the result replaces any earlier mode.
    unsigned int m = 0;
    if (mode & GpgME::Local) {
        m |= GPGME_KEYLIST_MODE_LOCAL;
    }
    if (mode & GpgME::Extern) {
        m |= GPGME_KEYLIST_MODE_EXTERN;
    }
    if (mode & GpgME::Signatures) {
        m |= GPGME_KEYLIST_MODE_SIGS;
    }
    if (mode & GpgME::SignatureNotations) {
        m |= GPGME_KEYLIST_MODE_SIG_NOTATIONS;
    }
    if (mode & GpgME::Validate) {
        m |= GPGME_KEYLIST_MODE_VALIDATE;
    }
    if (mode & GpgME::Ephemeral) {
        m |= GPGME_KEYLIST_MODE_EPHEMERAL;
    }
    if (mode & GpgME::WithTofu) {
        m |= GPGME_KEYLIST_MODE_WITH_TOFU;
    }
    if (mode & GpgME::WithKeygrip) {
        m |= GPGME_KEYLIST_MODE_WITH_KEYGRIP;
    }
    if (mode & GpgME::WithSecret) {
        m |= GPGME_KEYLIST_MODE_WITH_SECRET;
    }
    m_key->keylist_mode = m;
    return *this;
}

KeyBuilder &KeyBuilder::revoked(bool on)
{
    m_key->revoked = on;
    return *this;
}

KeyBuilder &KeyBuilder::expired(bool on)
{
    m_key->expired = on;
    return *this;
}

KeyBuilder &KeyBuilder::disabled(bool on)
{
    m_key->disabled = on;
    return *this;
}

KeyBuilder &KeyBuilder::invalid(bool on)
{
    m_key->invalid = on;
    return *this;
}

KeyBuilder &KeyBuilder::secret(bool on)
{
    m_key->secret = on;
    return *this;
}

KeyBuilder &KeyBuilder::qualified(bool on)
{
    m_key->is_qualified = on;
    return *this;
}

KeyBuilder &KeyBuilder::canCertify(bool on)
{
    m_key->can_certify = on;
    return *this;
}

KeyBuilder &KeyBuilder::canSign(bool on)
{
    m_key->can_sign = on;
    return *this;
}

KeyBuilder &KeyBuilder::canEncrypt(bool on)
{
    m_key->can_encrypt = on;
    return *this;
}

KeyBuilder &KeyBuilder::canAuthenticate(bool on)
{
    m_key->can_authenticate = on;
    return *this;
}

KeyBuilder &KeyBuilder::ownerTrust(GpgME::Key::OwnerTrust trust)
{
    m_key->owner_trust = static_cast<gpgme_validity_t>(trust);
    return *this;
}

KeyBuilder &KeyBuilder::origin(GpgME::Key::Origin origin)
{
    m_key->origin = origin;
    return *this;
}

KeyBuilder &KeyBuilder::lastUpdate(unsigned long time)
{
    m_key->last_update = time;
    return *this;
}

SubkeyBuilder KeyBuilder::subkey()
{
    // The record comes zeroed from the arena, so its next pointer is null and it ends the list.
    auto s = static_cast<gpgme_subkey_t>(m_arena->allocate(sizeof(_gpgme_subkey)));
    // Appending through _last_subkey keeps subkeys in call order, so the first subkey() call makes
    // the one at the head of the list.
    if (m_key->_last_subkey) {
        m_key->_last_subkey->next = s;
    } else {
        m_key->subkeys = s;
    }
    m_key->_last_subkey = s;
    SubkeyBuilder builder(m_arena, s);
    // Only the first subkey takes the key's fingerprint; later subkeys need their own.
    if (s == m_key->subkeys && m_key->fpr) {
        builder.fingerprint(m_key->fpr);
    }
    return builder;
}

UserIDBuilder KeyBuilder::userID(const char *uid)
{
    auto u = static_cast<gpgme_user_id_t>(m_arena->allocate(sizeof(_gpgme_user_id)));
    if (m_key->_last_uid) {
        m_key->_last_uid->next = u;
    } else {
        m_key->uids = u;
    }
    m_key->_last_uid = u;
    // Only the uid string is set here; name, email and comment stay null until the UserIDBuilder
    // sets them.
    u->uid = m_arena->string(uid);
    return UserIDBuilder(m_arena, u);
}

GpgME::Key KeyBuilder::key() const
{
    // The true argument makes the wrapper take its own reference, raising the count above the
    // arena's 1 while the wrapper lives. Each call gives a new wrapper over the same record, so
    // later builder calls show through wrappers that already exist.
    return GpgME::Key(m_key, true);
}

// --- SubkeyBuilder --------------------------------------------------------------------------

SubkeyBuilder &SubkeyBuilder::fingerprint(const char *fpr)
{
    m_subkey->fpr = m_arena->string(fpr);
    // The key ID becomes the last 16 characters of the fingerprint; for a 40-character
    // fingerprint, that is characters 24 to 39. A null fingerprint or one shorter than 16 leaves
    // the key ID as it was.
    if (fpr && std::strlen(fpr) >= 16) {
        setKeyID(m_arena, m_subkey, fpr + std::strlen(fpr) - 16);
    }
    return *this;
}

SubkeyBuilder &SubkeyBuilder::keyID(const char *keyID)
{
    setKeyID(m_arena, m_subkey, keyID);
    return *this;
}

SubkeyBuilder &SubkeyBuilder::capabilities(const char *letters)
{
    // All four flags are cleared first, so the letters fully replace the capabilities; null or ""
    // leaves none set.
    m_subkey->can_certify = m_subkey->can_sign = m_subkey->can_encrypt = m_subkey->can_authenticate = 0;
    for (const char *p = letters; p && *p; ++p) {
        // Letters match in either case, and unknown ones are ignored: "sEx" sets sign and encrypt
        // only.
        switch (std::tolower(static_cast<unsigned char>(*p))) {
        case 'c':
            m_subkey->can_certify = 1;
            break;
        case 's':
            m_subkey->can_sign = 1;
            break;
        case 'e':
            m_subkey->can_encrypt = 1;
            break;
        case 'a':
            m_subkey->can_authenticate = 1;
            break;
        default:
            break;
        }
    }
    return *this;
}

SubkeyBuilder &SubkeyBuilder::canCertify(bool on)
{
    m_subkey->can_certify = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::canSign(bool on)
{
    m_subkey->can_sign = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::canEncrypt(bool on)
{
    m_subkey->can_encrypt = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::canAuthenticate(bool on)
{
    m_subkey->can_authenticate = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::expires(long expires)
{
    m_subkey->expires = expires;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::timestamp(long timestamp)
{
    m_subkey->timestamp = timestamp;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::secret(bool on)
{
    m_subkey->secret = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::cardKey(const char *serialNumber)
{
    // serialNumber may be null; the subkey is still marked as a card key.
    m_subkey->is_cardkey = 1;
    m_subkey->card_number = m_arena->string(serialNumber);
    return *this;
}

SubkeyBuilder &SubkeyBuilder::keyGrip(const char *grip)
{
    m_subkey->keygrip = m_arena->string(grip);
    return *this;
}

SubkeyBuilder &SubkeyBuilder::algorithm(gpgme_pubkey_algo_t algo)
{
    m_subkey->pubkey_algo = algo;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::length(unsigned int bits)
{
    m_subkey->length = bits;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::curve(const char *curve)
{
    m_subkey->curve = m_arena->string(curve);
    return *this;
}

SubkeyBuilder &SubkeyBuilder::revoked(bool on)
{
    m_subkey->revoked = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::expired(bool on)
{
    m_subkey->expired = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::disabled(bool on)
{
    m_subkey->disabled = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::invalid(bool on)
{
    m_subkey->invalid = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::qualified(bool on)
{
    m_subkey->is_qualified = on;
    return *this;
}

SubkeyBuilder &SubkeyBuilder::deVs(bool on)
{
    m_subkey->is_de_vs = on;
    return *this;
}

// --- UserIDBuilder --------------------------------------------------------------------------

UserIDBuilder &UserIDBuilder::id(const char *uid)
{
    // The previous copy stays allocated in the arena until the arena is destroyed.
    m_uid->uid = m_arena->string(uid);
    return *this;
}

UserIDBuilder &UserIDBuilder::name(const char *name)
{
    m_uid->name = m_arena->string(name);
    return *this;
}

UserIDBuilder &UserIDBuilder::email(const char *email)
{
    m_uid->email = m_arena->string(email);
    return *this;
}

UserIDBuilder &UserIDBuilder::comment(const char *comment)
{
    m_uid->comment = m_arena->string(comment);
    return *this;
}

UserIDBuilder &UserIDBuilder::address(const char *address)
{
    m_uid->address = m_arena->string(address);
    return *this;
}

UserIDBuilder &UserIDBuilder::validity(GpgME::UserID::Validity validity)
{
    m_uid->validity = static_cast<gpgme_validity_t>(validity);
    return *this;
}

UserIDBuilder &UserIDBuilder::revoked(bool on)
{
    m_uid->revoked = on;
    return *this;
}

UserIDBuilder &UserIDBuilder::invalid(bool on)
{
    m_uid->invalid = on;
    return *this;
}

UserIDBuilder &UserIDBuilder::origin(GpgME::Key::Origin origin)
{
    m_uid->origin = origin;
    return *this;
}

UserIDBuilder &UserIDBuilder::lastUpdate(unsigned long time)
{
    m_uid->last_update = time;
    return *this;
}

SignatureBuilder UserIDBuilder::signature(const char *keyID)
{
    auto s = static_cast<gpgme_key_sig_t>(m_arena->allocate(sizeof(_gpgme_key_sig)));
    // Signatures are appended to this user ID's list in call order.
    if (m_uid->_last_keysig) {
        m_uid->_last_keysig->next = s;
    } else {
        m_uid->signatures = s;
    }
    m_uid->_last_keysig = s;
    // A null keyID leaves the signature without one; keyID() can set it later.
    setKeyID(m_arena, s, keyID);
    return SignatureBuilder(m_arena, s);
}

// --- SignatureBuilder -----------------------------------------------------------------------

SignatureBuilder &SignatureBuilder::keyID(const char *keyID)
{
    setKeyID(m_arena, m_sig, keyID);
    return *this;
}

SignatureBuilder &SignatureBuilder::status(gpgme_error_t status)
{
    m_sig->status = status;
    return *this;
}

SignatureBuilder &SignatureBuilder::sigClass(unsigned int sigClass)
{
    m_sig->sig_class = sigClass;
    return *this;
}

SignatureBuilder &SignatureBuilder::pubkeyAlgorithm(gpgme_pubkey_algo_t algo)
{
    m_sig->pubkey_algo = algo;
    return *this;
}

SignatureBuilder &SignatureBuilder::timestamp(long timestamp)
{
    m_sig->timestamp = timestamp;
    return *this;
}

SignatureBuilder &SignatureBuilder::expires(long expires)
{
    m_sig->expires = expires;
    return *this;
}

SignatureBuilder &SignatureBuilder::expired(bool on)
{
    m_sig->expired = on;
    return *this;
}

SignatureBuilder &SignatureBuilder::revoked(bool on)
{
    m_sig->revoked = on;
    return *this;
}

SignatureBuilder &SignatureBuilder::invalid(bool on)
{
    m_sig->invalid = on;
    return *this;
}

SignatureBuilder &SignatureBuilder::exportable(bool on)
{
    m_sig->exportable = on;
    return *this;
}

SignatureBuilder &SignatureBuilder::signerUserID(
    const char *uid, const char *name, const char *email, const char *comment)
{
    // Each part is copied separately and may be null.
    m_sig->uid = m_arena->string(uid);
    m_sig->name = m_arena->string(name);
    m_sig->email = m_arena->string(email);
    m_sig->comment = m_arena->string(comment);
    return *this;
}

SignatureBuilder &SignatureBuilder::notation(const char *name, const char *value)
{
    // Each notation is its own zeroed arena block, so any field not set below stays 0.
    auto n = static_cast<gpgme_sig_notation_t>(m_arena->allocate(sizeof(_gpgme_sig_notation)));
    n->name = m_arena->string(name);
    n->value = m_arena->string(value);
    // The lengths come from strlen without the terminator, or 0 for null; human_readable is always
    // set, so every notation built here counts as human-readable.
    n->name_len = name ? int(std::strlen(name)) : 0;
    n->value_len = value ? int(std::strlen(value)) : 0;
    n->human_readable = 1;
    // Notations are appended to the signature's list in call order, through _last_notation.
    if (m_sig->_last_notation) {
        m_sig->_last_notation->next = n;
    } else {
        m_sig->notations = n;
    }
    m_sig->_last_notation = n;
    return *this;
}
