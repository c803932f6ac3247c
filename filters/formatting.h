#pragma once

#include <Vemo/vemo_export.h>

#include <QDate>
#include <QString>

#include <gpgme++/global.h>
#include <gpgme++/key.h>

// For the signature, import and icon functions.
#include <Vemo/engine/keyusage.h>

#include <QIcon>
#include <QStringList>

#include <gpgme++/importresult.h>
#include <gpgme++/verificationresult.h>

#include <string>

#include <ctime>

namespace Vemo {

class KeyGroup;
enum class KeyCacheWait; // keycache/keyhelpers.h

// The display texts of keys, certificates, user IDs, certifications and key groups that key
// lists, selection widgets and tool tips show. Every function is stateless and returns a new
// string; missing data gives an empty (null) string.
//
// Plain-text results can contain whatever the key material holds ("<", "&", "%1"): show them as
// plain text, or escape them before they go into rich text. The functions documented as rich
// text escape key material themselves.
namespace Formatting {

// --- Names, e-mail addresses and IDs ---------------------------------------------------------
//
// protocol: a GpgME::Protocol value; OpenPGP (0) and CMS (1) are named, every other value gives
// an empty name. S/MIME names come from the distinguished name, in DNAttributes::order().
//
// A user ID's address is the one the engine's look-up by address finds it under, and the key cache,
// the resolver and the selection widgets use the same: in an OpenPGP user ID the text between its
// first "<" and the first ">" after it (or the whole user ID when it is a plain address), in an
// S/MIME one the "<…>" address or the subject's EMAIL attribute. The e-mail functions show that
// address as the user ID writes it. OpenPGP names come from the engine's split of the user ID into
// name and comment; the engine keeps the first of each and drops the rest of the string, and the
// address may be one the split did not take: "Alice <b></b> <alice@example.org>" holds the address
// "b", "Trent (see <t@x.org>) <real@x.org>" the address "t@x.org". Where name, comment and address
// leave part of the user ID out like that, the functions that show a user ID's or a signer's name
// (prettyName, prettyNameAndEMail, prettyUserID, the summary, combo-box and link texts, the tool
// tips) show the whole user ID instead, without its address once more beside it. The overloads of
// raw fields judge by the id text; without one they keep to the split.

VEMO_EXPORT QString prettyName(int protocol, const char *id, const char *name, const char *comment);
VEMO_EXPORT QString prettyName(const GpgME::UserID &userID);
VEMO_EXPORT QString prettyName(const GpgME::Key &key);
// A certification's signer is named by the OpenPGP rule, whatever the protocol.
VEMO_EXPORT QString prettyName(const GpgME::UserID::Signature &signature);

VEMO_EXPORT QString prettyEMail(const char *email, const char *id);
VEMO_EXPORT QString prettyEMail(const GpgME::UserID &userID);
// The first address of the key's user IDs.
VEMO_EXPORT QString prettyEMail(const GpgME::Key &key);
VEMO_EXPORT QString prettyEMail(const GpgME::UserID::Signature &signature);

// "Name (comment) <address>", leaving out what is missing.
VEMO_EXPORT QString prettyNameAndEMail(
    int protocol, const QString &id, const QString &name, const QString &email, const QString &comment);
VEMO_EXPORT QString prettyNameAndEMail(
    int protocol, const char *id, const char *name, const char *email, const char *comment);
VEMO_EXPORT QString prettyNameAndEMail(const GpgME::UserID &userID);
VEMO_EXPORT QString prettyNameAndEMail(const GpgME::Key &key);
VEMO_EXPORT QString prettyNameOrEMail(const GpgME::Key &key);

// The user ID on one line.
VEMO_EXPORT QString prettyUserID(const GpgME::UserID &userID);
// The DN in the configured attribute order.
VEMO_EXPORT QString prettyDN(const char *utf8DN);
// The bare address, for comparing a user ID with a mail sender: prettyEMail() of the user ID.
VEMO_EXPORT QString email(const GpgME::UserID &userID);

// "0x" and the upper-cased ID.
VEMO_EXPORT QString prettyKeyID(const char *id);
// Upper-cased hexadecimal in blank-separated groups of four (fingerprints: a double blank in the
// middle); a 64-digit fingerprint shows its first 50 digits in groups of five.
VEMO_EXPORT QString prettyID(const char *id);
// The ID spelled digit by digit, for screen readers.
VEMO_EXPORT QString accessibleHexID(const char *id);

// "OpenPGP", "S/MIME" or "Unknown".
VEMO_EXPORT QString displayName(GpgME::Protocol protocol);

// "Name <address>", the name or the address alone.
VEMO_EXPORT QString nameAndEmailForSummaryLine(const GpgME::Key &key);
VEMO_EXPORT QString nameAndEmailForSummaryLine(const GpgME::UserID &userID);

// Name, address and key ID on one line.
VEMO_EXPORT QString formatForComboBox(const GpgME::Key &key);
// Rich text: a "key:" link to the key's fingerprint, showing its escaped name.
VEMO_EXPORT QString formatKeyLink(const GpgME::Key &key);

// --- Tool tips and summary lines -------------------------------------------------------------

// The parts of a key or user-ID tool tip. Exactly Validity gives the validity sentence alone;
// 0 gives no tool tip.
enum ToolTipOption {
    KeyID = 0x001,
    Validity = 0x002,
    StorageLocation = 0x004,
    SerialNumber = 0x008,
    Issuer = 0x010,
    ValidityDates = 0x040,
    KeyType = 0x080,
    Usage = 0x100,
    Fingerprint = 0x200,
    UserIDs = 0x400,
    CertificationTrust = 0x800,
};

// Rich text (HTML); key material is escaped. flags: ToolTipOption bits.
VEMO_EXPORT QString toolTip(const GpgME::Key &key, int flags);
VEMO_EXPORT QString toolTip(const GpgME::UserID &userID, int flags);
VEMO_EXPORT QString toolTip(const Vemo::KeyGroup &group, int flags);

// Plain text: name, validity, protocol and creation date on one line.
VEMO_EXPORT QString summaryLine(const GpgME::Key &key);
VEMO_EXPORT QString summaryLine(const GpgME::UserID &userID);
VEMO_EXPORT QString summaryLine(const Vemo::KeyGroup &group);

// --- Dates -----------------------------------------------------------------------------------
//
// Engine times are seconds since the epoch in local time; 0 means no such time (a null date and
// an empty text). Other values count as unsigned 32-bit numbers. Texts use the default QLocale;
// the accessible forms spell the date out for screen readers. A key's dates are those of its
// primary subkey.

VEMO_EXPORT QString dateString(time_t time);
VEMO_EXPORT QString dateString(const QDate &date);
VEMO_EXPORT QString accessibleDate(time_t time);
VEMO_EXPORT QString accessibleDate(const QDate &date);

VEMO_EXPORT QDate creationDate(const GpgME::Key &key);
VEMO_EXPORT QDate creationDate(const GpgME::Subkey &subkey);
VEMO_EXPORT QDate creationDate(const GpgME::UserID::Signature &signature);
VEMO_EXPORT QString creationDateString(const GpgME::Key &key);
VEMO_EXPORT QString creationDateString(const GpgME::Subkey &subkey);
VEMO_EXPORT QString creationDateString(const GpgME::UserID::Signature &signature);
VEMO_EXPORT QString accessibleCreationDate(const GpgME::Key &key);
VEMO_EXPORT QString accessibleCreationDate(const GpgME::Subkey &subkey);

// Null when there is no expiration time.
VEMO_EXPORT QDate expirationDate(const GpgME::Key &key);
VEMO_EXPORT QDate expirationDate(const GpgME::Subkey &subkey);
VEMO_EXPORT QDate expirationDate(const GpgME::UserID::Signature &signature);
// noExpiration is shown for what never expires. For a key the key cache does not hold (which
// waits for its first listing) and that has no expiration time, "unknown".
VEMO_EXPORT QString expirationDateString(const GpgME::Key &key, const QString &noExpiration);
// The same; DoNotWait decides the "unknown" case without waiting for the key cache.
VEMO_EXPORT QString expirationDateString(const GpgME::Key &key, const QString &noExpiration, KeyCacheWait wait);
VEMO_EXPORT QString expirationDateString(const GpgME::Subkey &subkey, const QString &noExpiration);
VEMO_EXPORT QString expirationDateString(const GpgME::UserID::Signature &signature, const QString &noExpiration);
// As above; "unlimited" when noExpiration is empty.
VEMO_EXPORT QString accessibleExpirationDate(const GpgME::Key &key, const QString &noExpiration);
VEMO_EXPORT QString accessibleExpirationDate(const GpgME::Key &key, const QString &noExpiration, KeyCacheWait wait);
VEMO_EXPORT QString accessibleExpirationDate(const GpgME::Subkey &subkey, const QString &noExpiration);
VEMO_EXPORT QString accessibleExpirationDate(const GpgME::UserID::Signature &signature, const QString &noExpiration);

// --- Validity, trust, origin, type and usage ---------------------------------------------------

VEMO_EXPORT QString ownerTrustShort(GpgME::Key::OwnerTrust trust);
VEMO_EXPORT QString ownerTrustShort(const GpgME::Key &key);
VEMO_EXPORT QString validityShort(const GpgME::Subkey &subkey);
VEMO_EXPORT QString validityShort(const GpgME::UserID &userID);
// Looks up the signer in the key cache when its key is missing from the listing (which waits for
// the cache's first listing).
VEMO_EXPORT QString validityShort(const GpgME::UserID::Signature &signature);
// The same; DoNotWait answers at once: while the cache has not listed, the signer counts as not
// found ("no public key", as the engine reported).
VEMO_EXPORT QString validityShort(const GpgME::UserID::Signature &signature, KeyCacheWait wait);
VEMO_EXPORT QString validity(const GpgME::UserID &userID);
VEMO_EXPORT QString validity(const Vemo::KeyGroup &group);

VEMO_EXPORT QString type(const GpgME::Key &key);
VEMO_EXPORT QString type(const GpgME::Subkey &subkey);
VEMO_EXPORT QString type(const Vemo::KeyGroup &group);
VEMO_EXPORT QString usageString(const GpgME::Subkey &subkey);
// origin: a GpgME::Key::Origin value.
VEMO_EXPORT QString origin(int origin);
VEMO_EXPORT QString trustSignatureDomain(const GpgME::UserID::Signature &signature);
VEMO_EXPORT QString trustSignature(const GpgME::UserID::Signature &signature);

// --- Compliance ------------------------------------------------------------------------------

// The engine's compliance mode; empty for the default mode.
VEMO_EXPORT QString complianceMode();
VEMO_EXPORT QString complianceStringForKey(const GpgME::Key &key);
VEMO_EXPORT QString complianceStringForUserID(const GpgME::UserID &userID);
// The short validity-or-compliance word of the validity columns and summary lines.
VEMO_EXPORT QString complianceStringShort(const GpgME::Key &key);
VEMO_EXPORT QString complianceStringShort(const GpgME::UserID &userID);
VEMO_EXPORT QString complianceStringShort(const Vemo::KeyGroup &group);

// --- Signatures, import results, errors and algorithm names ----------------------------------

// The engine's message for the error.
VEMO_EXPORT QString errorAsString(const GpgME::Error &error);
// "RED", "GREEN" or "YELLOW"; not translated.
VEMO_EXPORT const char *summaryToString(GpgME::Signature::Summary summary);
// Plain text: one sentence on a signature by signer (null: a key the caller does not know).
VEMO_EXPORT QString signatureToString(const GpgME::Signature &signature, const GpgME::Key &signer);
// Rich text for message viewers; looks up the signer in the key cache (which waits for its first
// listing). sender: the message's sender address; when the signing key carries no user ID with
// that address, the text says so.
VEMO_EXPORT QString prettySignature(const GpgME::Signature &signature, const QString &sender);
// Plain text: what the import did with one key, optionally followed by the sources.
VEMO_EXPORT QString importMetaData(const GpgME::Import &import);
VEMO_EXPORT QString importMetaData(const GpgME::Import &import, const QStringList &sources);
// "ed25519" gives "ECC (Ed25519)"; an unknown name is returned as it is.
VEMO_EXPORT QString prettyAlgorithmName(const std::string &algorithm);

// --- Icons -----------------------------------------------------------------------------------
//
// Theme icons, looked up at each call.

VEMO_EXPORT QIcon errorIcon();
VEMO_EXPORT QIcon successIcon();
VEMO_EXPORT QIcon infoIcon();
// "data-question", else "dialog-question".
VEMO_EXPORT QIcon questionIcon();
VEMO_EXPORT QIcon unavailableIcon();
VEMO_EXPORT QIcon warningIcon();

// Picks the icon of keys, user IDs and groups listed for the wanted usage: a key that cannot be
// used for it shows the error icon. Only the Encrypt and Sign bits of usage count.
struct VEMO_EXPORT IconProvider
{
    Vemo::KeyUsage usage;

    QIcon icon(const GpgME::Key &key) const;
    QIcon icon(const GpgME::UserID &userID) const;
    QIcon icon(const Vemo::KeyGroup &group) const;
};

VEMO_EXPORT QIcon iconForUid(const GpgME::UserID &userID);
VEMO_EXPORT QIcon validityIcon(const Vemo::KeyGroup &group);
// The icon of a certification's state; null for classes that are neither certifications nor
// revocations.
VEMO_EXPORT QIcon validityIcon(const GpgME::UserID::Signature &certification);

} // namespace Formatting
} // namespace Vemo
