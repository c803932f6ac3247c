/*
 * Resolves signing keys for a sender and encryption keys for each recipient from the shared key
 * cache, for OpenPGP, CMS or a mix of both, without asking the user. Setters fill per-address
 * buckets keyed by protocol; the UnknownProtocol bucket holds common keys from overrides or groups
 * that apply whatever the protocol. resolve() fills the still-empty buckets in a fixed order:
 * explicit overrides, then key groups, then the best key for each mailbox. It then picks a
 * protocol by which buckets came out complete and returns flags, a preferred solution and, when
 * mixing is off, an alternative. Buckets persist between resolve() calls, and every cache query is
 * counted for tests.
 */
#include <Vemo/selection/keyresolvercore.h>
#include <Vemo/selection/keyresolvercore_p.h>
#include <Vemo/selection/keyusagemask_p.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/filters/formatting.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keydebug.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keyhelpers.h>
#include <Vemo/keycache/useridaddress_p.h>

#include <QDebug>
#include <QSet>

#include <gpgme++/key.h>

#include <algorithm>
#include <optional>

using namespace Vemo;

namespace {

using Buckets = QMap<GpgME::Protocol, std::vector<GpgME::Key>>;
using KeysByAddress = QMap<QString, std::vector<GpgME::Key>>;

// Reduces a mailbox string to its bare addr-spec through GpgME; an empty result marks text that
// holds no address, which setSender and addRecipients test for.
QString normalize(const QString &address)
{
    return QString::fromStdString(GpgME::UserID::addrSpecFromString(address.toUtf8().constData()));
}

// Addresses compare without regard to letter case throughout, so two spellings of one mailbox end
// up in one map entry.
bool sameAddress(const QString &lhs, const QString &rhs)
{
    return lhs.compare(rhs, Qt::CaseInsensitive) == 0;
}

// The spelling under which a map already knows an address, so that letter case never splits one
// address into two entries; the address itself when the map does not know it.
template<typename Map>
QString knownSpelling(const Map &map, const QString &address)
{
    // An exact hit returns at once. Otherwise the keys are scanned one by one, so a query
    // differing only in case gets back the spelling the map already stores.
    if (map.contains(address)) {
        return address;
    }
    for (auto it = map.keyBegin(); it != map.keyEnd(); ++it) {
        if (sameAddress(*it, address)) {
            return *it;
        }
    }
    return address;
}

Buckets freshBuckets()
{
    // Only the two protocol buckets are created; the UnknownProtocol bucket for common keys
    // appears only once an override or a group fills it.
    return {{GpgME::OpenPGP, {}}, {GpgME::CMS, {}}};
}

// Looks into a bucket without creating it.
bool isEmpty(const Buckets &buckets, GpgME::Protocol protocol)
{
    // A missing bucket and an empty vector both count as empty, so assigning an empty vector
    // leaves an address or the sender unresolved for that protocol.
    const auto it = buckets.constFind(protocol);
    return it == buckets.cend() || it->empty();
}

bool isBad(const GpgME::Key &key)
{
    // A null, revoked, expired or disabled key is refused for both signing and encryption before
    // any other check.
    return key.isNull() || key.isRevoked() || key.isExpired() || key.isDisabled();
}

bool allKeysHaveProtocol(const std::vector<GpgME::Key> &keys, GpgME::Protocol protocol)
{
    // Holds for an empty vector, so an address without keys never stops a protocol from passing
    // this test.
    return std::all_of(
        keys.cbegin(), keys.cend(), [protocol](const GpgME::Key &k) { return k.protocol() == protocol; });
}

bool allKeysHaveProtocol(const KeysByAddress &keys, GpgME::Protocol protocol)
{
    // Also true for a map of only empty vectors; resolve() relies on this when it offers OpenPGP
    // first for a partly unresolved mix.
    return std::all_of(keys.cbegin(), keys.cend(),
        [protocol](const std::vector<GpgME::Key> &v) { return allKeysHaveProtocol(v, protocol); });
}

bool allAddressesHaveKeys(const KeysByAddress &keys)
{
    // An empty map counts as all resolved.
    return std::none_of(keys.cbegin(), keys.cend(), [](const std::vector<GpgME::Key> &v) { return v.empty(); });
}

std::vector<GpgME::Key> concatenate(std::vector<GpgME::Key> a, const std::vector<GpgME::Key> &b)
{
    a.insert(a.end(), b.cbegin(), b.cend());
    return a;
}

// The validity a set of keys vouches for an address with: for each key that of its user ID for
// the address (or its best user ID when none matches), the lowest over the keys; 0 for no keys.
int minimumValidityForAddress(const std::vector<GpgME::Key> &keys, const QString &address)
{
    // Starts above Ultimate so the first key always lowers it; if no key lowered it, the result is
    // Unknown.
    int overall = GpgME::UserID::Ultimate + 1;
    for (const GpgME::Key &key : keys) {
        std::optional<int> validity;
        int best = GpgME::UserID::Unknown;
        // The first user ID holding the address decides; best only collects the highest validity
        // of the user IDs before it and counts when none matches. Example: a key with a matching
        // Full user ID and a key with no match but a Marginal one yield Marginal.
        for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
            const GpgME::UserID userID = key.userID(i);
            if (userIDHoldsAddress(userID, address)) {
                validity = userID.validity();
                break;
            }
            best = std::max<int>(best, userID.validity());
        }
        overall = std::min(overall, validity.value_or(best));
    }
    return overall > GpgME::UserID::Ultimate ? GpgME::UserID::Unknown : overall;
}

} // namespace

class KeyResolverCore::Private
{
public:
    Private(KeyResolverCore *qq, bool enc, bool sig, GpgME::Protocol fmt)
        : q(qq), format(fmt), encrypt(enc), sign(sig), cache(KeyCache::instance())
    { }

    void setSender(const QString &address);
    void addRecipients(const QStringList &addresses);
    void setSigningKeys(const QStringList &fingerprints);
    void setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &overrides);
    Result resolve();

    KeyResolverCore *const q;
    QString sender;
    QStringList recipients;
    // Signing keys keyed by their own protocol; setSigningKeys appends to them, and look-ups fill
    // only empty buckets.
    QMap<GpgME::Protocol, std::vector<GpgME::Key>> sigKeys;
    // Recipient spelling to its buckets: OpenPGP, CMS and, for common overrides or groups,
    // UnknownProtocol. The buckets keep their keys between resolve() calls.
    QMap<QString, Buckets> encKeys;
    // Address to protocol to key IDs; the UnknownProtocol list is the common override, which wins
    // over the protocol-specific ones.
    QMap<QString, QMap<GpgME::Protocol, QStringList>> overrides;
    GpgME::Protocol format;
    bool encrypt;
    bool sign;
    std::shared_ptr<const KeyCache> cache;
    // Defaults until the public setters change them: mixing allowed, and a user ID must be at
    // least Marginal.
    bool allowMixed = true;
    GpgME::Protocol preferredProtocol = GpgME::UnknownProtocol;
    int minimumValidity = GpgME::UserID::Marginal;

    // Recipients that hold no address: never looked up, always unresolved.
    QSet<QString> notAddresses;

    // Each cache call adds one; nothing here resets it, and the test hook at the end reads it.
    int lookups = 0;
    // The names of the cache's groups, read at most once per resolution.
    std::optional<QStringList> groupNames;

private:
    GpgME::Key findByKeyIDOrFingerprint(const QString &id);
    GpgME::Key findBestByMailBox(const QString &address, GpgME::Protocol protocol, KeyCache::KeyUsage usage);
    KeyGroup findGroup(const QString &name, GpgME::Protocol protocol, KeyCache::KeyUsage usage);

    bool isAcceptableSigningKey(const GpgME::Key &key) const;
    bool isAcceptableEncryptionKey(const GpgME::Key &key, const QString &address = {}) const;

    std::vector<GpgME::Key> resolveOverride(const QString &address, GpgME::Protocol protocol, const QStringList &ids);
    void resolveOverrides();
    std::vector<GpgME::Key> resolveSenderWithGroup(const QString &address, GpgME::Protocol protocol);
    std::vector<GpgME::Key> resolveRecipientWithGroup(const QString &address, GpgME::Protocol protocol);
    void resolveSigningGroups();
    void resolveEncryptionGroups();
    void resolveSign(GpgME::Protocol protocol);
    std::vector<GpgME::Key> resolveRecipient(const QString &address, GpgME::Protocol protocol);
    void resolveEnc(GpgME::Protocol protocol);

    bool anyCommonOverrideHasKeyOfType(GpgME::Protocol protocol) const;
    bool hasUnresolvedRecipients(GpgME::Protocol protocol) const;
    bool hasUnresolvedSender(GpgME::Protocol protocol) const;
    KeysByAddress encryptionKeysOfProtocol(GpgME::Protocol protocol) const;
    KeysByAddress mixedEncryptionKeys(GpgME::Protocol preferred) const;
    KeyResolver::Solution solutionOf(GpgME::Protocol protocol) const;
};

// --- Look-ups -------------------------------------------------------------------------------

GpgME::Key KeyResolverCore::Private::findByKeyIDOrFingerprint(const QString &id)
{
    // Every cache query goes through these wrappers so that lookups counts it.
    ++lookups;
    return cache->findByKeyIDOrFingerprint(id.toUtf8().constData());
}

GpgME::Key KeyResolverCore::Private::findBestByMailBox(
    const QString &address, GpgME::Protocol protocol, KeyCache::KeyUsage usage)
{
    ++lookups;
    return cache->findBestByMailBox(address.toUtf8().constData(), protocol, usage);
}

KeyGroup KeyResolverCore::Private::findGroup(const QString &name, GpgME::Protocol protocol, KeyCache::KeyUsage usage)
{
    // Hands on this resolution's cached group names and the counter, so the name list is read at
    // most once per resolve().
    return Selection::findGroupByAddress(*cache, name, protocol, usage, groupNames, lookups);
}

KeyGroup Selection::findGroupByAddress(const KeyCache &cache, const QString &address, GpgME::Protocol protocol,
    KeyCache::KeyUsage usage, std::optional<QStringList> &names, int &lookups)
{
    // The exact name is tried first, for one look-up.
    ++lookups;
    KeyGroup group = cache.findGroup(address, protocol, usage);
    if (!group.isNull()) {
        return group;
    }
    // The list of group names is built on the first miss, without duplicates, and reused on later
    // misses for as long as names holds it.
    if (!names) {
        ++lookups;
        names.emplace();
        for (const KeyGroup &g : cache.groups()) {
            if (!names->contains(g.name())) {
                names->append(g.name());
            }
        }
    }
    // Only names that differ in spelling yet match case-insensitively are retried, as the exact
    // one already failed; a null group comes back when none matches.
    for (const QString &other : std::as_const(*names)) {
        if (other != address && sameAddress(other, address)) {
            ++lookups;
            group = cache.findGroup(other, protocol, usage);
            if (!group.isNull()) {
                return group;
            }
        }
    }
    return group;
}

// --- Acceptability ----------------------------------------------------------------------------

// The cache lists with validation, so a subkey's invalid flag counts here as it stands.
bool KeyResolverCore::Private::isAcceptableSigningKey(const GpgME::Key &key) const
{
    // A signing key must be sound, have a subkey that Selection::hasUsableSubkey accepts for
    // signing, and have its secret part.
    if (isBad(key) || !Selection::hasUsableSubkey(key, &GpgME::Subkey::canSign, true) || !key.hasSecret()) {
        return false;
    }
    // While DeVSCompliance::isCompliant() holds, keys that keyIsCompliant refuses are rejected
    // too; encryption keys get the same test below.
    if (DeVSCompliance::isCompliant() && !DeVSCompliance::keyIsCompliant(key)) {
        qCDebug(vemoLogCategory) << "Rejected sig key" << key.primaryFingerprint()
                                 << "because it is not de-vs compliant.";
        return false;
    }
    return true;
}

bool KeyResolverCore::Private::isAcceptableEncryptionKey(const GpgME::Key &key, const QString &address) const
{
    if (isBad(key) || !Selection::hasUsableSubkey(key, &GpgME::Subkey::canEncrypt, true)) {
        return false;
    }
    if (DeVSCompliance::isCompliant() && !DeVSCompliance::keyIsCompliant(key)) {
        qCDebug(vemoLogCategory) << "Rejected enc key" << key.primaryFingerprint()
                                 << "because it is not de-vs compliant.";
        return false;
    }
    // Without an address, as for a group member, the key is judged by
    // minimalValidityOfNotRevokedUserIDs against minimumValidity.
    if (address.isEmpty()) {
        return minimalValidityOfNotRevokedUserIDs(key) >= minimumValidity;
    }
    // Only a user ID of this very mailbox vouches for it, and only one that still counts for it.
    for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
        const GpgME::UserID userID = key.userID(i);
        // One user ID that both holds the address and reaches minimumValidity is enough; user IDs
        // of other mailboxes never count.
        if (userID.validity() >= minimumValidity && userIDHoldsAddress(userID, address)) {
            return true;
        }
    }
    return false;
}

// --- Setters ----------------------------------------------------------------------------------

void KeyResolverCore::Private::setSender(const QString &address)
{
    const QString normalized = normalize(address);
    // Text without an address leaves any earlier sender in place.
    if (normalized.isEmpty()) {
        return;
    }
    sender = normalized;
    // The sender also becomes a recipient; addRecipients normalizes the raw text again and does
    // nothing when not encrypting.
    addRecipients({address});
}

void KeyResolverCore::Private::addRecipients(const QStringList &addresses)
{
    // Recipients only matter for encryption; without it encKeys stays empty, so resolveEnc and the
    // recipient checks have nothing to scan.
    if (!encrypt) {
        return;
    }
    for (const QString &address : addresses) {
        QString normalized = normalize(address);
        if (normalized.isEmpty()) {
            // Not an address, so nothing can be looked up for it; yet the message is meant for it,
            // so it stays a recipient, unresolved, under its own text.
            normalized = address.trimmed();
            if (normalized.isEmpty()) {
                continue;
            }
            qCDebug(vemoLogCategory) << "addRecipients:" << normalized << "is not an address";
            notAddresses.insert(normalized);
        }
        // A repeated address is appended to recipients again under the known spelling, and insert
        // gives it fresh buckets, dropping any keys found for it before.
        const QString spelling = knownSpelling(encKeys, normalized);
        recipients.append(spelling);
        encKeys.insert(spelling, freshBuckets());
    }
}

void KeyResolverCore::Private::setSigningKeys(const QStringList &fingerprints)
{
    // Ignored unless signing; fingerprints accumulate over calls, and ones the cache does not know
    // are dropped with a debug line.
    if (!sign) {
        return;
    }
    for (const QString &fpr : fingerprints) {
        const GpgME::Key key = findByKeyIDOrFingerprint(fpr);
        if (key.isNull()) {
            qCDebug(vemoLogCategory) << "Failed to find signing key with fingerprint" << fpr;
            continue;
        }
        // The key's own protocol picks the bucket, so one list may fill both OpenPGP and CMS.
        sigKeys[key.protocol()].push_back(key);
    }
}

void KeyResolverCore::Private::setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &newOverrides)
{
    for (auto protocolIt = newOverrides.cbegin(); protocolIt != newOverrides.cend(); ++protocolIt) {
        for (auto it = protocolIt->cbegin(); it != protocolIt->cend(); ++it) {
            // Addresses are normalized and folded onto a spelling overrides already uses; a later
            // call replaces the list for the same address and protocol and keeps the others.
            const QString address = knownSpelling(overrides, normalize(it.key()));
            overrides[address][protocolIt.key()] = it.value();
        }
    }
}

// --- Overrides and groups ---------------------------------------------------------------------

std::vector<GpgME::Key> KeyResolverCore::Private::resolveOverride(
    const QString &address, GpgME::Protocol protocol, const QStringList &ids)
{
    // IDs that are not found, and keys of another protocol when one is given, are skipped;
    // UnknownProtocol takes any protocol. No IDs or no hits give an empty vector, which counts as
    // no override.
    std::vector<GpgME::Key> keys;
    for (const QString &id : ids) {
        const GpgME::Key key = findByKeyIDOrFingerprint(id);
        if (key.isNull()) {
            qCDebug(vemoLogCategory) << "Failed to find override key for:" << address << "fpr:" << id;
            continue;
        }
        if (protocol != GpgME::UnknownProtocol && key.protocol() != protocol) {
            qCDebug(vemoLogCategory) << "Ignoring key" << Formatting::summaryLine(key) << "given as"
                                     << Formatting::displayName(protocol) << "override for" << address;
            continue;
        }
        qCDebug(vemoLogCategory) << "Using key" << Formatting::summaryLine(key) << "as"
                                 << Formatting::displayName(protocol) << "override for" << address;
        keys.push_back(key);
    }
    return keys;
}

void KeyResolverCore::Private::resolveOverrides()
{
    // Overrides only fill encryption buckets, so without encryption they are kept but unused.
    if (!encrypt) {
        return;
    }
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        const QString &address = it.key();
        // The case-insensitive test matches the spellings knownSpelling keeps in encKeys, so the
        // bucket looked up below already exists.
        if (!recipients.contains(address, Qt::CaseInsensitive)) {
            qCDebug(vemoLogCategory)
                << "Overrides provided for an address that is neither sender nor recipient. Address:" << address;
            continue;
        }
        Buckets &buckets = encKeys[knownSpelling(encKeys, address)];
        const QMap<GpgME::Protocol, QStringList> &lists = it.value();
        const QStringList common = lists.value(GpgME::UnknownProtocol);
        // A common list replaces the common bucket and skips the protocol-specific lists; if none
        // of its IDs is found the bucket stays empty and the address falls through to groups and
        // mailbox look-ups.
        if (!common.isEmpty()) {
            buckets[GpgME::UnknownProtocol] = resolveOverride(address, GpgME::UnknownProtocol, common);
            if (lists.contains(GpgME::OpenPGP)) {
                qCDebug(vemoLogCategory) << "Ignoring OpenPGP-specific override for" << address
                                         << "in favor of common override";
            }
            if (lists.contains(GpgME::CMS)) {
                qCDebug(vemoLogCategory) << "Ignoring S/MIME-specific override for" << address
                                         << "in favor of common override";
            }
            continue;
        }
        // Each protocol bucket the format allows is overwritten, with an empty vector when that
        // list is absent, so the later steps look it up afresh.
        if (format != GpgME::CMS) {
            buckets[GpgME::OpenPGP] = resolveOverride(address, GpgME::OpenPGP, lists.value(GpgME::OpenPGP));
        }
        if (format != GpgME::OpenPGP) {
            buckets[GpgME::CMS] = resolveOverride(address, GpgME::CMS, lists.value(GpgME::CMS));
        }
    }
}

std::vector<GpgME::Key> KeyResolverCore::Private::resolveSenderWithGroup(
    const QString &address, GpgME::Protocol protocol)
{
    // A group of this protocol for the sender is preferred, then a group of any protocol.
    KeyGroup group = findGroup(address, protocol, KeyCache::SignUsage);
    if (group.isNull()) {
        group = findGroup(address, GpgME::UnknownProtocol, KeyCache::SignUsage);
    }
    if (group.isNull()) {
        return {};
    }
    const KeyGroup::Keys &keys = group.keys();
    // Only the group's first key of the protocol is used, and only if acceptable; otherwise the
    // sender stays unresolved for it.
    const auto it = std::find_if(
        keys.cbegin(), keys.cend(), [protocol](const GpgME::Key &key) { return key.protocol() == protocol; });
    if (it == keys.cend()) {
        qCDebug(vemoLogCategory) << "group" << group.name() << "has no" << Formatting::displayName(protocol)
                                 << "signing key";
        return {};
    }
    if (!isAcceptableSigningKey(*it)) {
        qCDebug(vemoLogCategory) << "group" << group.name() << "has unacceptable signing key" << *it;
        return {};
    }
    return {*it};
}

std::vector<GpgME::Key> KeyResolverCore::Private::resolveRecipientWithGroup(
    const QString &address, GpgME::Protocol protocol)
{
    // Recipient text that held no address is never looked up.
    if (notAddresses.contains(address)) {
        return {};
    }
    const KeyGroup group = findGroup(address, protocol, KeyCache::EncryptUsage);
    if (group.isNull()) {
        return {};
    }
    const KeyGroup::Keys &keys = group.keys();
    // A group stands for all of its members: leaving one out would hide the message from them.
    for (const GpgME::Key &key : keys) {
        // Members are checked without an address, as their user IDs need not name the group; one
        // unacceptable member rejects the whole group.
        if (!isAcceptableEncryptionKey(key)) {
            qCDebug(vemoLogCategory) << "group" << group.name() << "has at least one unacceptable key";
            return {};
        }
    }
    for (const GpgME::Key &key : keys) {
        qCDebug(vemoLogCategory) << "Resolved encrypt to" << address << "with key" << key.primaryFingerprint();
    }
    // Every member key is returned, in group order.
    return std::vector<GpgME::Key>(keys.cbegin(), keys.cend());
}

void KeyResolverCore::Private::resolveSigningGroups()
{
    // A non-empty common signing bucket stops all group look-ups for the sender.
    if (!isEmpty(sigKeys, GpgME::UnknownProtocol)) {
        return;
    }
    for (const GpgME::Protocol protocol : {GpgME::OpenPGP, GpgME::CMS}) {
        // Only protocols the format allows and whose bucket is still empty are tried; a miss
        // stores an empty vector.
        if ((format == protocol || format == GpgME::UnknownProtocol) && isEmpty(sigKeys, protocol)) {
            sigKeys[protocol] = resolveSenderWithGroup(sender, protocol);
        }
    }
}

void KeyResolverCore::Private::resolveEncryptionGroups()
{
    for (auto it = encKeys.begin(); it != encKeys.end(); ++it) {
        const QString &address = it.key();
        Buckets &buckets = it.value();
        // Addresses that already hold common keys keep them.
        if (!isEmpty(buckets, GpgME::UnknownProtocol)) {
            continue;
        }
        // With a fixed format only that protocol's group is tried.
        if (format != GpgME::UnknownProtocol) {
            if (isEmpty(buckets, format)) {
                buckets[format] = resolveRecipientWithGroup(address, format);
            }
            continue;
        }
        std::vector<GpgME::Key> pgp = resolveRecipientWithGroup(address, GpgME::OpenPGP);
        std::vector<GpgME::Key> cms = resolveRecipientWithGroup(address, GpgME::CMS);
        // Groups of both protocols fill both buckets; a group of only one goes to the common
        // bucket and binds the address to it, so resolveEnc(CMS) leaves the CMS bucket empty after
        // an OpenPGP-only group. With mixing allowed a group of any protocol is tried last.
        if (!pgp.empty() && !cms.empty()) {
            buckets[GpgME::OpenPGP] = std::move(pgp);
            buckets[GpgME::CMS] = std::move(cms);
        } else if (!pgp.empty()) {
            buckets[GpgME::UnknownProtocol] = std::move(pgp);
        } else if (!cms.empty()) {
            buckets[GpgME::UnknownProtocol] = std::move(cms);
        } else if (allowMixed) {
            buckets[GpgME::UnknownProtocol] = resolveRecipientWithGroup(address, GpgME::UnknownProtocol);
        }
    }
}

// --- Key look-ups -----------------------------------------------------------------------------

void KeyResolverCore::Private::resolveSign(GpgME::Protocol protocol)
{
    // Keys from setSigningKeys or a group win; the mailbox look-up only fills an empty bucket.
    if (!isEmpty(sigKeys, protocol)) {
        return;
    }
    const GpgME::Key key = findBestByMailBox(sender, protocol, KeyCache::SignUsage);
    // A miss or an unacceptable key leaves the bucket empty, so the sender stays unresolved for
    // this protocol.
    if (key.isNull()) {
        qCDebug(vemoLogCategory) << "Failed to find" << Formatting::displayName(protocol) << "signing key for"
                                 << sender;
        return;
    }
    if (!isAcceptableSigningKey(key)) {
        qCDebug(vemoLogCategory) << "Unacceptable signing key" << key.primaryFingerprint() << "for" << sender;
        return;
    }
    sigKeys[protocol] = {key};
}

std::vector<GpgME::Key> KeyResolverCore::Private::resolveRecipient(const QString &address, GpgME::Protocol protocol)
{
    if (notAddresses.contains(address)) {
        return {};
    }
    // Only the best key the cache offers for the mailbox is tried; if it fails the validity test
    // for this address, no other key is considered.
    const GpgME::Key key = findBestByMailBox(address, protocol, KeyCache::EncryptUsage);
    if (key.isNull()) {
        qCDebug(vemoLogCategory) << "Failed to find any" << Formatting::displayName(protocol) << "key for:" << address;
        return {};
    }
    if (!isAcceptableEncryptionKey(key, address)) {
        qCDebug(vemoLogCategory) << "key for:" << address << key.primaryFingerprint() << "has not enough validity";
        return {};
    }
    qCDebug(vemoLogCategory) << "Resolved encrypt to" << address << "with key" << key.primaryFingerprint();
    return {key};
}

void KeyResolverCore::Private::resolveEnc(GpgME::Protocol protocol)
{
    for (auto it = encKeys.begin(); it != encKeys.end(); ++it) {
        const QString &address = it.key();
        Buckets &buckets = it.value();
        // Buckets already filled by an override or a group are kept.
        if (!isEmpty(buckets, protocol)) {
            continue;
        }
        // Common keys fill the protocol bucket only if all are of this protocol. Example: a common
        // list of one OpenPGP and one CMS key resolves neither bucket, though mixedEncryptionKeys
        // still hands both out.
        const std::vector<GpgME::Key> common = buckets.value(GpgME::UnknownProtocol);
        if (common.empty()) {
            buckets[protocol] = resolveRecipient(address, protocol);
        } else if (allKeysHaveProtocol(common, protocol)) {
            buckets[protocol] = common;
        } else {
            qCDebug(vemoLogCategory) << "Common override/group for" << address << "is unusable for"
                                     << Formatting::displayName(protocol);
        }
    }
}

// --- The protocol choice ----------------------------------------------------------------------

bool KeyResolverCore::Private::anyCommonOverrideHasKeyOfType(GpgME::Protocol protocol) const
{
    // Looks only at common buckets; resolve() calls it after resolveOverrides and before this
    // call's groups, but common buckets kept from an earlier call are seen too.
    return std::any_of(encKeys.cbegin(), encKeys.cend(), [protocol](const Buckets &buckets) {
        const auto common = buckets.constFind(GpgME::UnknownProtocol);
        return common != buckets.cend()
            && std::any_of(common->cbegin(), common->cend(),
                [protocol](const GpgME::Key &key) { return key.protocol() == protocol; });
    });
}

bool KeyResolverCore::Private::hasUnresolvedRecipients(GpgME::Protocol protocol) const
{
    // A missing bucket counts as unresolved, like an empty one.
    return std::any_of(
        encKeys.cbegin(), encKeys.cend(), [protocol](const Buckets &buckets) { return isEmpty(buckets, protocol); });
}

bool KeyResolverCore::Private::hasUnresolvedSender(GpgME::Protocol protocol) const
{
    return isEmpty(sigKeys, protocol);
}

KeysByAddress KeyResolverCore::Private::encryptionKeysOfProtocol(GpgME::Protocol protocol) const
{
    // Every address appears, an unresolved one with an empty vector, so none is lost on the way to
    // the user.
    KeysByAddress result;
    for (auto it = encKeys.cbegin(); it != encKeys.cend(); ++it) {
        result.insert(it.key(), it->value(protocol));
    }
    return result;
}

KeysByAddress KeyResolverCore::Private::mixedEncryptionKeys(GpgME::Protocol preferred) const
{
    KeysByAddress result;
    for (auto it = encKeys.cbegin(); it != encKeys.cend(); ++it) {
        const QString &address = it.key();
        const Buckets &buckets = it.value();
        const std::vector<GpgME::Key> common = buckets.value(GpgME::UnknownProtocol);
        // Common keys are taken as they stand, whatever their protocols.
        if (!common.empty()) {
            result.insert(address, common);
            continue;
        }
        const std::vector<GpgME::Key> pgp = buckets.value(GpgME::OpenPGP);
        const std::vector<GpgME::Key> cms = buckets.value(GpgME::CMS);
        // When only one protocol has keys, that one is used; with neither the address maps to an
        // empty vector.
        if (pgp.empty() || cms.empty()) {
            result.insert(address, pgp.empty() ? cms : pgp);
            continue;
        }
        // One address gets the keys of one protocol: the better-validated ones.
        const int pgpValidity = minimumValidityForAddress(pgp, address);
        const int cmsValidity = minimumValidityForAddress(cms, address);
        // Higher validity wins, and a tie goes to CMS only if CMS is preferred. Example: OpenPGP
        // Marginal against CMS Full picks CMS; both Full with no preference picks OpenPGP.
        const bool useCms = cmsValidity > pgpValidity || (cmsValidity == pgpValidity && preferred == GpgME::CMS);
        result.insert(address, useCms ? cms : pgp);
    }
    return result;
}

KeyResolver::Solution KeyResolverCore::Private::solutionOf(GpgME::Protocol protocol) const
{
    // Signing keys of the other protocol are left out.
    return {protocol, sigKeys.value(protocol), encryptionKeysOfProtocol(protocol)};
}

KeyResolverCore::Result KeyResolverCore::Private::resolve()
{
    qCDebug(vemoLogCategory) << "Starting ";
    // Nothing to sign or encrypt counts as fully resolved, with empty solutions.
    if (!sign && !encrypt) {
        return {AllResolved, {}, {}};
    }
    // Group names are read again for each resolution, so groups added to the cache meanwhile are
    // seen.
    groupNames.reset();

    // Overrides come first so the test below can check whether their common keys fit the format
    // and, without mixing, each other.
    resolveOverrides();
    const bool pgpOverride = anyCommonOverrideHasKeyOfType(GpgME::OpenPGP);
    const bool cmsOverride = anyCommonOverrideHasKeyOfType(GpgME::CMS);
    if ((format == GpgME::CMS && pgpOverride) || (format == GpgME::OpenPGP && cmsOverride)
        || (pgpOverride && cmsOverride && !allowMixed)) {
        // The overrides stay, so that every later resolution fails alike until the caller changes
        // them: resolving without them would use keys the caller ruled out. The recipients stay
        // as well and are handed out without keys, so that none of them is lost on the way to
        // the user.
        KeyResolver::Solution unresolved;
        unresolved.protocol = format;
        for (auto it = encKeys.begin(); it != encKeys.end(); ++it) {
            // The reset also drops the common buckets and any keys found by earlier resolutions.
            it.value() = freshBuckets();
            unresolved.encryptionKeys.insert(it.key(), {});
        }
        return {ResolutionError, unresolved, {}};
    }

    // Groups run before the mailbox look-ups, so overrides beat groups and groups beat the best
    // key per mailbox.
    if (sign) {
        resolveSigningGroups();
    }
    if (encrypt) {
        resolveEncryptionGroups();
    }

    bool pgpOnly = true;
    if (format == GpgME::OpenPGP || format == GpgME::UnknownProtocol) {
        resolveSign(GpgME::OpenPGP);
        resolveEnc(GpgME::OpenPGP);
        // Complete means every recipient has keys of the protocol when encrypting and the sender
        // has a signing key when signing.
        pgpOnly
            = !((encrypt && hasUnresolvedRecipients(GpgME::OpenPGP)) || (sign && hasUnresolvedSender(GpgME::OpenPGP)));
        if (format == GpgME::OpenPGP) {
            // A fixed format returns its only solution, with AllResolved only when complete.
            return {OpenPGPOnly | (pgpOnly ? AllResolved : 0), solutionOf(GpgME::OpenPGP), {}};
        }
    }

    resolveSign(GpgME::CMS);
    resolveEnc(GpgME::CMS);
    const bool cmsOnly
        = !((encrypt && hasUnresolvedRecipients(GpgME::CMS)) || (sign && hasUnresolvedSender(GpgME::CMS)));
    if (format == GpgME::CMS) {
        return {CMSOnly | (cmsOnly ? AllResolved : 0), solutionOf(GpgME::CMS), {}};
    }

    // CMS wins when it is complete and OpenPGP is not, or both are complete and CMS is preferred;
    // otherwise a complete OpenPGP wins. The losing protocol is offered as alternative only when
    // mixing is off.
    if (cmsOnly && (!pgpOnly || preferredProtocol == GpgME::CMS)) {
        return {AllResolved | CMSOnly, solutionOf(GpgME::CMS),
            allowMixed ? KeyResolver::Solution {} : solutionOf(GpgME::OpenPGP)};
    }
    if (pgpOnly) {
        return {AllResolved | OpenPGPOnly, solutionOf(GpgME::OpenPGP),
            allowMixed ? KeyResolver::Solution {} : solutionOf(GpgME::CMS)};
    }
    // Neither protocol is complete: without mixing, CMS is offered first only if preferred,
    // OpenPGP otherwise, with the other as alternative and AllResolved unset.
    if (!allowMixed) {
        if (preferredProtocol == GpgME::CMS) {
            return {CMSOnly, solutionOf(GpgME::CMS), solutionOf(GpgME::OpenPGP)};
        }
        return {OpenPGPOnly, solutionOf(GpgME::OpenPGP), solutionOf(GpgME::CMS)};
    }

    // Each address gets one protocol's keys; when signing, the sender needs keys of both protocols
    // and both are handed out. Example: one address with only an OpenPGP key, another with only a
    // CMS key, plus both signing keys, yields AllResolved with MixedProtocols.
    const KeysByAddress mixed = mixedEncryptionKeys(preferredProtocol);
    const bool senderBoth = !sign || (!hasUnresolvedSender(GpgME::OpenPGP) && !hasUnresolvedSender(GpgME::CMS));
    const std::vector<GpgME::Key> bothSigningKeys
        = concatenate(sigKeys.value(GpgME::OpenPGP), sigKeys.value(GpgME::CMS));
    if (senderBoth && allAddressesHaveKeys(mixed)) {
        return {AllResolved | MixedProtocols, {GpgME::UnknownProtocol, bothSigningKeys, mixed}, {}};
    }
    // Still incomplete: if the chosen keys are all OpenPGP, addresses without keys included, an
    // OpenPGP solution is offered, else a CMS one, else the mix.
    if (allKeysHaveProtocol(mixed, GpgME::OpenPGP)) {
        return {OpenPGPOnly, {GpgME::OpenPGP, sigKeys.value(GpgME::OpenPGP), mixed}, {}};
    }
    if (allKeysHaveProtocol(mixed, GpgME::CMS)) {
        return {CMSOnly, {GpgME::CMS, sigKeys.value(GpgME::CMS), mixed}, {}};
    }
    return {MixedProtocols, {GpgME::UnknownProtocol, bothSigningKeys, mixed}, {}};
}

// --- Public interface -------------------------------------------------------------------------

KeyResolverCore::KeyResolverCore(bool encrypt, bool sign, GpgME::Protocol format)
    : d(std::make_unique<Private>(this, encrypt, sign, format))
{ }

KeyResolverCore::~KeyResolverCore() = default;

void KeyResolverCore::setSender(const QString &sender)
{
    d->setSender(sender);
}

QString KeyResolverCore::normalizedSender() const
{
    return d->sender;
}

void KeyResolverCore::setRecipients(const QStringList &addresses)
{
    // Adds to the recipients of earlier calls rather than replacing them.
    d->addRecipients(addresses);
}

void KeyResolverCore::setSigningKeys(const QStringList &fingerprints)
{
    d->setSigningKeys(fingerprints);
}

void KeyResolverCore::setOverrideKeys(const QMap<GpgME::Protocol, QMap<QString, QStringList>> &overrides)
{
    d->setOverrideKeys(overrides);
}

void KeyResolverCore::setAllowMixedProtocols(bool allowMixed)
{
    // Mixing, preference and minimum validity take effect at the next resolve(); keys already in
    // buckets are not checked again under them.
    d->allowMixed = allowMixed;
}

void KeyResolverCore::setPreferredProtocol(GpgME::Protocol protocol)
{
    d->preferredProtocol = protocol;
}

void KeyResolverCore::setMinimumValidity(int validity)
{
    d->minimumValidity = validity;
}

KeyResolverCore::Result KeyResolverCore::resolve()
{
    return d->resolve();
}

int Tests::KeyResolverCoreLookups::count(const KeyResolverCore &core)
{
    // Test hook: the number of cache calls this core has made so far.
    return core.d->lookups;
}
