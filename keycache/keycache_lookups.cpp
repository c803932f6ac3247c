// The read side of the key cache: every look-up answers from the sorted indexes
// by binary search and never asks the engine.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>
#include <Vemo/keycache/useridaddress_p.h>

#include <Vemo/keycache/keyorder.h>

#include <Vemo/engine/compliance.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <QByteArray>
#include <QDebug>

#include <gpgme++/decryptionresult.h>
#include <gpgme++/verificationresult.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

using namespace Vemo;

namespace {

using _detail::compareNullFirst;
using _detail::EmailEntry;

// Projections that give sortedIntersection() the string an index is sorted by.
const char *fingerprintOf(const GpgME::Key &key)
{
    return key.primaryFingerprint();
}

const char *keyIdOf(const GpgME::Key &key)
{
    return key.keyID();
}

const char *subkeyIdOf(const GpgME::Subkey &subkey)
{
    return subkey.keyID();
}

// The non-empty strings, sorted byte-wise (repeats kept).
std::vector<std::string> sortedNonEmpty(const std::vector<std::string> &strings)
{
    // Empty strings are dropped before sorting, so they never take part in the walk.
    std::vector<std::string> result;
    std::copy_if(
        strings.cbegin(), strings.cend(), std::back_inserter(result), [](const std::string &s) { return !s.empty(); });
    std::sort(result.begin(), result.end());
    return result;
}

// Walks the index and the sorted strings together; an index entry is taken once
// per occurrence of its string among the strings. The result is in index order.
template<typename T, typename Get>
std::vector<T> sortedIntersection(const std::vector<T> &index, const std::vector<std::string> &sorted, Get get)
{
    std::vector<T> result;
    auto entry = index.cbegin();
    auto s = sorted.cbegin();
    // Both sequences must be ascending in the same byte order. Example: index [A, B, C] and
    // strings [B, B, D]. A < B moves the entry on; B = B takes B and moves both; C > B skips the
    // second B; C < D ends the index. The result is [B].
    while (entry != index.cend() && s != sorted.cend()) {
        const int c = compareNullFirst(get(*entry), s->c_str());
        if (c < 0) {
            ++entry;
        } else if (c > 0) {
            ++s;
        } else {
            result.push_back(*entry);
            ++entry;
            ++s;
        }
    }
    return result;
}

using _detail::equalByFingerprint;
using _detail::lessByFingerprint;

void sortAndUniqueByFingerprint(std::vector<GpgME::Key> &keys)
{
    // std::unique drops only adjacent equal keys, so the sort must come first.
    std::sort(keys.begin(), keys.end(), lessByFingerprint);
    keys.erase(std::unique(keys.begin(), keys.end(), equalByFingerprint), keys.end());
}

// Merges two fingerprint-sorted, duplicate-free vectors into one, without
// duplicates.
std::vector<GpgME::Key> mergeByFingerprint(const std::vector<GpgME::Key> &lhs, const std::vector<GpgME::Key> &rhs)
{
    std::vector<GpgME::Key> result;
    result.reserve(lhs.size() + rhs.size());
    // set_union takes an element present in both inputs once, which keeps the result free of
    // duplicates.
    std::set_union(lhs.cbegin(), lhs.cend(), rhs.cbegin(), rhs.cend(), std::back_inserter(result), lessByFingerprint);
    return result;
}

using _detail::toLowerAscii;

// A subkey of the key that can do the work right now.
bool hasUsableSubkey(const GpgME::Key &key, bool sign)
{
    // Checks the subkeys' own flags, since the key's overall state does not say whether this
    // capability still works.
    for (const GpgME::Subkey &subkey : key.subkeys()) {
        if ((sign ? subkey.canSign() : subkey.canEncrypt()) && !subkey.isExpired() && !subkey.isRevoked()
            && !subkey.isDisabled() && !subkey.isInvalid()) {
            return true;
        }
    }
    return false;
}

} // namespace

const GpgME::Key &KeyCache::findByFingerprint(const char *fpr) const
{
    // Never destroyed, as every static of this file: objects that go at exit may still need it.
    static const GpgME::Key &nullKey = *new GpgME::Key;
    // Waits for the first listing and may run a nested event loop, so any slot can run before the
    // look-up.
    d->ensureCachePopulated();
    const GpgME::Key *key = d->keysByFingerprint.find(fpr);
    return key ? *key : nullKey;
}

const GpgME::Key &KeyCache::findByFingerprint(const std::string &fpr) const
{
    return findByFingerprint(fpr.c_str());
}

std::vector<GpgME::Key> KeyCache::findByFingerprint(const std::vector<std::string> &fprs) const
{
    std::vector<GpgME::Key> result;
    result.reserve(fprs.size());
    for (const std::string &fpr : fprs) {
        const GpgME::Key &key = findByFingerprint(fpr.c_str());
        if (key.isNull()) {
            qCDebug(vemoLogCategory) << "findByFingerprint"
                                     << "Ignoring unknown key with fingerprint:" << QString::fromStdString(fpr);
        } else {
            result.push_back(key);
        }
    }
    return result;
}

const GpgME::Key &KeyCache::findByKeyIDOrFingerprint(const char *id) const
{
    static const GpgME::Key &nullKey = *new GpgME::Key;
    d->ensureCachePopulated();
    // A full fingerprint is tried before the key ID, so an id that fits both answers with the
    // fingerprint match.
    if (const GpgME::Key *key = d->keysByFingerprint.find(id)) {
        return *key;
    }
    if (const GpgME::Key *key = d->keysByKeyID.find(id)) {
        return *key;
    }
    return nullKey;
}

const GpgME::Key &KeyCache::findByKeyIDOrFingerprint(const std::string &id) const
{
    return findByKeyIDOrFingerprint(id.c_str());
}

std::vector<GpgME::Key> KeyCache::findByKeyIDOrFingerprint(const std::vector<std::string> &ids) const
{
    const std::vector<std::string> sorted = sortedNonEmpty(ids);
    d->ensureCachePopulated();
    // With both sides sorted, every id is checked in one merged walk instead of one search each.
    std::vector<GpgME::Key> result = sortedIntersection(d->keysByFingerprint.entries(), sorted, fingerprintOf);
    // The key-ID pass runs only when some id found no fingerprint. Example: ids ["", FPR1, KEYID2]
    // sort to two strings; the fingerprint pass finds one, so the key-ID pass runs and adds the
    // key of KEYID2.
    if (result.size() < sorted.size()) {
        const std::vector<GpgME::Key> byKeyID = sortedIntersection(d->keysByKeyID.entries(), sorted, keyIdOf);
        result.insert(result.end(), byKeyID.cbegin(), byKeyID.cend());
    }
    // A key named by both its fingerprint and its key ID would otherwise appear twice.
    sortAndUniqueByFingerprint(result);
    return result;
}

std::vector<GpgME::Key> KeyCache::findByEMailAddress(const char *email) const
{
    d->ensureCachePopulated();
    // A null address is no address.
    const auto [first, last] = d->keysByEmail.equalRange(email ? email : "");
    std::vector<GpgME::Key> result;
    result.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        result.push_back(d->keysByEmail[i].second);
    }
    return result;
}

std::vector<GpgME::Key> KeyCache::findByEMailAddress(const std::string &email) const
{
    return findByEMailAddress(email.c_str());
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyGrip(const char *grip, GpgME::Protocol protocol) const
{
    static const GpgME::Subkey &nullSubkey = *new GpgME::Subkey;
    d->ensureCachePopulated();
    const auto [first, last] = d->subkeysByKeygrip.equalRange(grip);
    for (std::size_t i = first; i < last; ++i) {
        const GpgME::Subkey &subkey = d->subkeysByKeygrip[i];
        // Index order decides which subkey is returned when several keys share the grip; only the
        // protocol filters.
        if (protocol == GpgME::UnknownProtocol || subkey.parent().protocol() == protocol) {
            return subkey;
        }
    }
    return nullSubkey;
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyGrip(const std::string &grip, GpgME::Protocol protocol) const
{
    return findSubkeyByKeyGrip(grip.c_str(), protocol);
}

std::vector<GpgME::Subkey> KeyCache::findSubkeysByKeyGrip(const char *grip, GpgME::Protocol protocol) const
{
    d->ensureCachePopulated();
    const auto [first, last] = d->subkeysByKeygrip.equalRange(grip);
    std::vector<GpgME::Subkey> result;
    for (std::size_t i = first; i < last; ++i) {
        const GpgME::Subkey &subkey = d->subkeysByKeygrip[i];
        if (protocol == GpgME::UnknownProtocol || subkey.parent().protocol() == protocol) {
            result.push_back(subkey);
        }
    }
    return result;
}

std::vector<GpgME::Subkey> KeyCache::findSubkeysByKeyGrip(const std::string &grip, GpgME::Protocol protocol) const
{
    return findSubkeysByKeyGrip(grip.c_str(), protocol);
}

std::vector<GpgME::Subkey> KeyCache::findSubkeysByKeyID(const std::vector<std::string> &ids) const
{
    const std::vector<std::string> sorted = sortedNonEmpty(ids);
    d->ensureCachePopulated();
    // One subkey per occurrence of an id in the input: a repeated id returns its subkey only as
    // often as the index holds it.
    return sortedIntersection(d->subkeysByKeyID.entries(), sorted, subkeyIdOf);
}

const GpgME::Subkey &KeyCache::findSubkeyByFingerprint(const std::string &fpr) const
{
    static const GpgME::Subkey &nullSubkey = *new GpgME::Subkey;
    d->ensureCachePopulated();
    const GpgME::Subkey *subkey = d->subkeysByFingerprint.find(fpr.c_str());
    return subkey ? *subkey : nullSubkey;
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyID(const std::string &id) const
{
    static const GpgME::Subkey &nullSubkey = *new GpgME::Subkey;
    d->ensureCachePopulated();
    const GpgME::Subkey *subkey = d->subkeysByKeyID.find(id.c_str());
    return subkey ? *subkey : nullSubkey;
}

std::vector<GpgME::Key> KeyCache::findRecipients(const GpgME::DecryptionResult &result) const
{
    std::vector<std::string> keyIds;
    for (const GpgME::DecryptionResult::Recipient &recipient : result.recipients()) {
        // A recipient without a key ID cannot be looked up and is skipped.
        if (const char *keyId = recipient.keyID()) {
            keyIds.emplace_back(keyId);
        }
    }
    std::vector<GpgME::Key> keys;
    for (const GpgME::Subkey &subkey : findSubkeysByKeyID(keyIds)) {
        keys.push_back(subkey.parent());
    }
    // Two recipient subkeys of one key give the same parent twice; this leaves one.
    sortAndUniqueByFingerprint(keys);
    return keys;
}

GpgME::Key KeyCache::findSigner(const GpgME::Signature &signature) const
{
    if (signature.isNull()) {
        return {};
    }
    // A key attached to the signature is returned without looking at the cache.
    GpgME::Key key = signature.key();
    if (!key.isNull()) {
        return key;
    }
    const char *fpr = signature.fingerprint();
    if (!fpr) {
        return {};
    }
    // The fingerprint field is tried in turn as a primary fingerprint or key ID, then as a subkey
    // fingerprint, then as a subkey key ID, so a signature made by a subkey still finds its
    // primary key.
    key = findByKeyIDOrFingerprint(fpr);
    if (!key.isNull()) {
        return key;
    }
    const GpgME::Subkey &bySubkeyFingerprint = findSubkeyByFingerprint(fpr);
    if (!bySubkeyFingerprint.isNull()) {
        return bySubkeyFingerprint.parent();
    }
    const GpgME::Subkey &bySubkeyID = findSubkeyByKeyID(fpr);
    if (!bySubkeyID.isNull()) {
        return bySubkeyID.parent();
    }
    return {};
}

std::vector<GpgME::Key> KeyCache::findSigners(const GpgME::VerificationResult &result) const
{
    std::vector<GpgME::Key> signers;
    for (const GpgME::Signature &signature : result.signatures()) {
        signers.push_back(findSigner(signature));
    }
    return signers;
}

std::vector<GpgME::Key> KeyCache::Private::find_mailbox(const QString &mb, bool sign) const
{
    // An empty mailbox returns at once, without waiting for a listing.
    if (mb.isEmpty()) {
        return {};
    }
    const std::string address = mb.toUtf8().toStdString();
    std::vector<GpgME::Key> keys = owner->findByEMailAddress(address);
    std::vector<GpgME::Key> result;
    for (const GpgME::Key &key : keys) {
        // The checks run in this order and only the first failing one is logged. A key that passes
        // them all is kept.
        const char *reason = nullptr;
        if (sign && !key.hasSecret()) {
            reason = "!hasSecret";
        } else if (sign && !keyHasSign(key)) {
            reason = "!hasSign";
        } else if (!sign && !keyHasEncrypt(key)) {
            reason = "!hasEncrypt";
        } else if (key.isRevoked()) {
            reason = "isRevoked";
        } else if (key.isExpired()) {
            reason = "isExpired";
        } else if (key.isDisabled()) {
            reason = "isDisabled";
        } else if (key.isInvalid()) {
            reason = "isInvalid";
        } else if (!keyHoldsAddress(key, std::string_view(address))) {
            // The address stays in the index for a revoked user ID, but the engine no longer
            // finds the key by it.
            reason = "!hasUsableUserID";
        } else if (!hasUsableSubkey(key, sign)) {
            reason = sign ? "!hasUsableSign" : "!hasUsableEncrypt";
        }
        if (reason) {
            if (sign) {
                qDebug("rejecting for signing: %s: %s", reason, key.primaryFingerprint());
            } else {
                qDebug("rejecting for encrypting: %s: %s", reason, key.primaryFingerprint());
            }
        } else {
            result.push_back(key);
        }
    }
    return result;
}

std::vector<GpgME::Key> KeyCache::findSigningKeysByMailbox(const QString &mb) const
{
    return d->find_mailbox(mb, true);
}

std::vector<GpgME::Key> KeyCache::findEncryptionKeysByMailbox(const QString &mb) const
{
    return d->find_mailbox(mb, false);
}

std::vector<GpgME::Key> KeyCache::findSubjects(const GpgME::Key &key, Options options) const
{
    if (key.isNull()) {
        return {};
    }
    // Wrapping the key in a vector lets one path serve both overloads, the recursion included.
    return findSubjects(std::vector<GpgME::Key> {key}, options);
}

std::vector<GpgME::Key> KeyCache::findSubjects(const std::vector<GpgME::Key> &keys, Options options) const
{
    std::vector<GpgME::Key> result;
    for (const GpgME::Key &key : keys) {
        // A key without a fingerprint has no certificates under it. Because the wait comes after
        // this check, a list of only such keys never waits.
        if (key.isNull() || !key.primaryFingerprint()) {
            continue;
        }
        d->ensureCachePopulated();
        // keysByChainID is searched with the issuer's own fingerprint, so its equal range holds
        // the certificates whose chain ID names that issuer.
        const auto [first, last] = d->keysByChainID.equalRange(key.primaryFingerprint());
        result.insert(
            result.end(), d->keysByChainID.entries().begin() + first, d->keysByChainID.entries().begin() + last);
    }
    sortAndUniqueByFingerprint(result);
    if (!(options & RecursiveSearch)) {
        return result;
    }
    // Level by level; a chain that loops ends as soon as a level adds nothing
    // new.
    std::vector<GpgME::Key> level = findSubjects(result, Options());
    while (!level.empty()) {
        std::vector<GpgME::Key> merged = mergeByFingerprint(result, level);
        // A level that brings no new fingerprint would repeat forever in a loop of issuers, so the
        // walk stops there.
        if (merged.size() <= result.size()) {
            break;
        }
        result = std::move(merged);
        level = findSubjects(level, Options());
    }
    return result;
}

std::vector<GpgME::Key> KeyCache::findIssuers(const GpgME::Key &key, Options options) const
{
    std::vector<GpgME::Key> result;
    if (key.isNull()) {
        return result;
    }
    if (options & IncludeSubject) {
        result.push_back(key);
    }
    // A root certificate has no issuer above it; with IncludeSubject the result is just the key
    // itself.
    if (key.isRoot()) {
        return result;
    }
    // chainID() holds the issuer's fingerprint. An issuer that is not cached ends the chain early.
    GpgME::Key issuer = findByFingerprint(key.chainID());
    if (issuer.isNull()) {
        return result;
    }
    result.push_back(issuer);
    if (!(options & RecursiveSearch)) {
        return result;
    }
    while (!issuer.isRoot()) {
        issuer = findByFingerprint(issuer.chainID());
        if (issuer.isNull()) {
            break;
        }
        // A chain that leads back to an earlier key adds that key once more at the end and then
        // stops.
        const bool seen = std::any_of(
            result.cbegin(), result.cend(), [&issuer](const GpgME::Key &k) { return equalByFingerprint(k, issuer); });
        result.push_back(issuer);
        if (seen) {
            break;
        }
    }
    return result;
}

namespace {

using _detail::MailboxRank;

// Bytes from 0x80 upwards belong to non-ASCII text, which toLowerAscii does not fold.
bool isAscii(const char *s)
{
    for (; *s; ++s) {
        if (static_cast<unsigned char>(*s) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The best candidate so far of findBestByMailBox and its rules for the next user ID.
struct BestForMailbox
{
    // Index position of the best entry in keysByEmail, valid only while found is true.
    std::size_t entry = 0;
    bool found = false;
    bool good = false;
    bool expired = false;
    int validity = 0;
    std::int64_t time = 0;

    void consider(std::size_t candidate, bool keyExpired, std::int64_t keyTime, int userIDValidity, bool userIDGood)
    {
        // Each user ID of each key is weighed in turn. The first candidate always wins. A good
        // user ID beats a bad one. A higher validity on an unexpired key wins. An unexpired key
        // beats an expired one. Otherwise, only at equal validity does a good user ID on a newer
        // key win: validity 3 with time 200 beats validity 3 with time 100.
        bool replace = false;
        if (!found) {
            replace = true;
        } else if (!good && userIDGood) {
            replace = true;
        } else if (!keyExpired && userIDValidity > validity) {
            replace = true;
        } else if (expired && !keyExpired) {
            replace = true;
        } else if (userIDValidity != validity) {
            replace = false;
        } else {
            replace = userIDGood && time < keyTime;
        }
        if (replace) {
            found = true;
            entry = candidate;
            good = userIDGood;
            expired = keyExpired;
            validity = userIDValidity;
            time = keyTime;
        }
    }
};

} // namespace

MailboxRank _detail::mailboxRank(const GpgME::Key &key, const char *lowerAddress, bool asciiAddress)
{
    MailboxRank rank;
    rank.protocol = static_cast<std::uint8_t>(key.protocol());
    const auto set = [&rank](MailboxRank::Flag flag, bool on) {
        if (on) {
            rank.flags |= flag;
        }
    };
    // By position: subkeys() and userIDs() would allocate a list for every key.
    for (unsigned int j = 0, n = key.numSubkeys(); j < n; ++j) {
        // Capability flags count every subkey, revoked or not. Creation times count only the
        // subkeys that pass the check below.
        const GpgME::Subkey subkey = key.subkey(j);
        const bool canSign = subkey.canSign();
        const bool canEncrypt = subkey.canEncrypt();
        set(MailboxRank::HasSign, canSign);
        set(MailboxRank::HasEncrypt, canEncrypt);
        if (subkey.isRevoked() || subkey.isInvalid() || subkey.isDisabled()) {
            continue;
        }
        const std::int64_t time = subkey.creationTime();
        rank.anyTime = std::max(rank.anyTime, time);
        if (canSign) {
            rank.signTime = std::max(rank.signTime, time);
        }
        if (canEncrypt) {
            rank.encryptTime = std::max(rank.encryptTime, time);
        }
    }
    const bool keyIsGood = !key.isExpired() && !key.isRevoked() && !key.isInvalid() && !key.isDisabled();
    set(MailboxRank::HasSecret, key.hasSecret());
    set(MailboxRank::Expired, key.isExpired());
    set(MailboxRank::Good, keyIsGood);
    // For a non-ASCII address no user IDs are packed; the flag tells findBestByMailBox to read
    // them at look-up time.
    if (!asciiAddress) {
        rank.flags |= MailboxRank::ReadUserIDs;
        return rank;
    }
    for (unsigned int j = 0, n = key.numUserIDs(); j < n; ++j) {
        const GpgME::UserID userID = key.userID(j);
        // Only a user ID that still speaks for the address makes the key one for it.
        if (!userIDHoldsAddress(userID, std::string_view(lowerAddress))) {
            continue;
        }
        // Only maxUserIDs user IDs fit the packed field. One more switches to reading the user IDs
        // at look-up time instead.
        if (rank.userIDCount == MailboxRank::maxUserIDs) {
            rank.flags |= MailboxRank::ReadUserIDs;
            break;
        }
        // Every user ID takes the key's state as its own good bit.
        const bool good = keyIsGood;
        // Four bits per user ID: the validity in the low three, the good bit as 0x8. A second user
        // ID with validity 4 on a good key adds 0xC shifted by 4, which is 0xC0.
        const auto bits = std::uint64_t((int(userID.validity()) & 0x7) | (good ? 0x8 : 0));
        rank.userIDs |= bits << (4 * rank.userIDCount);
        ++rank.userIDCount;
    }
    return rank;
}

MailboxRank _detail::ByEmail::summarize(const EmailEntry &entry)
{
    // The entry's address is lower-cased here so that the user IDs are checked against the same
    // form findBestByMailBox builds.
    std::string lower = entry.first;
    std::transform(lower.begin(), lower.end(), lower.begin(), toLowerAscii);
    return mailboxRank(entry.second, lower.c_str(), isAscii(lower.c_str()));
}

GpgME::Key KeyCache::findBestByMailBox(const char *addr, GpgME::Protocol protocol, KeyUsage usage) const
{
    // Waits before the null check, so even a null address waits for the first listing.
    d->ensureCachePopulated();
    if (!addr) {
        return {};
    }
    std::string_view given(addr);
    // Strips one pair of angle brackets: "<a@b>" becomes "a@b", and "<>" becomes empty.
    if (given.size() >= 2 && given.front() == '<' && given.back() == '>') {
        given = given.substr(1, given.size() - 2);
    }
    // Lower-cased on the stack where it fits: this runs for every recipient typed or resolved.
    char small[128];
    std::string large;
    char *address = small;
    // The terminator needs one more byte, so 127 characters still fit the 128-byte buffer and 128
    // go to the string.
    if (given.size() >= sizeof(small)) {
        large.resize(given.size());
        address = large.data();
    }
    std::transform(given.begin(), given.end(), address, toLowerAscii);
    address[given.size()] = '\0';

    // An index entry whose address is ASCII matched the given one case-insensitively, so its
    // address lower-cased is this one, the address its rank was worked out for.
    BestForMailbox best;
    const auto [first, last] = d->keysByEmail.equalRange(address);
    for (std::size_t i = first; i < last; ++i) {
        const MailboxRank &rank = d->keysByEmail.summary(i);
        if (protocol != GpgME::UnknownProtocol && rank.protocol != protocol) {
            continue;
        }
        std::int64_t keyTime = rank.anyTime;
        // Signing needs a signing subkey and a secret key, and counts the newest signing subkey.
        // Encryption counts the newest encryption subkey. Any other usage counts the newest subkey
        // of any kind.
        if (usage == SignUsage) {
            if (!(rank.flags & MailboxRank::HasSign) || !(rank.flags & MailboxRank::HasSecret)) {
                continue;
            }
            keyTime = rank.signTime;
        } else if (usage == EncryptUsage) {
            if (!(rank.flags & MailboxRank::HasEncrypt)) {
                continue;
            }
            keyTime = rank.encryptTime;
        }
        // A key whose chosen creation time is not positive has no usable subkey for this purpose
        // and is skipped.
        if (keyTime <= 0) {
            continue;
        }
        const bool keyExpired = rank.flags & MailboxRank::Expired;
        // The packed user IDs cover every case except non-ASCII addresses and keys with too many
        // matching user IDs.
        if (!(rank.flags & MailboxRank::ReadUserIDs)) {
            for (int j = 0; j < rank.userIDCount; ++j) {
                const std::uint8_t bits = rank.userID(j);
                best.consider(i, keyExpired, keyTime, MailboxRank::validityOf(bits), MailboxRank::isGood(bits));
            }
            continue;
        }
        // The slow path reads the key's user IDs against the lower-cased address and counts each
        // holding one with the key's state.
        const GpgME::Key &key = d->keysByEmail[i].second;
        const bool keyIsGood = rank.flags & MailboxRank::Good;
        for (unsigned int j = 0, n = key.numUserIDs(); j < n; ++j) {
            const GpgME::UserID userID = key.userID(j);
            if (userIDHoldsAddress(userID, std::string_view(address))) {
                best.consider(i, keyExpired, keyTime, userID.validity(), keyIsGood);
            }
        }
    }
    // A copy of the cached key is returned, so it stays valid after the cache changes.
    return best.found ? d->keysByEmail[best.entry].second : GpgME::Key();
}
