// The read side of the key cache: every look-up answers from the sorted indexes
// by binary search and never asks the engine.

#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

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

using namespace Vemo;

namespace {

using _detail::compareNullFirst;

const char *fingerprintOf(const GpgME::Key &key)
{
    return key.primaryFingerprint();
}

const char *keyIdOf(const GpgME::Key &key)
{
    return key.keyID();
}

const char *chainIdOf(const GpgME::Key &key)
{
    return key.chainID();
}

const char *subkeyFingerprintOf(const GpgME::Subkey &subkey)
{
    return subkey.fingerprint();
}

const char *subkeyIdOf(const GpgME::Subkey &subkey)
{
    return subkey.keyID();
}

const char *keygripOf(const GpgME::Subkey &subkey)
{
    return subkey.keyGrip();
}

// The entries of a sorted index whose string equals s (null equals only null).
template<typename T, typename Get>
std::pair<typename std::vector<T>::const_iterator, typename std::vector<T>::const_iterator> equalRange(
    const std::vector<T> &index, const char *s, Get get)
{
    const auto begin = std::lower_bound(index.cbegin(), index.cend(), s,
        [get](const T &entry, const char *value) { return compareNullFirst(get(entry), value) < 0; });
    const auto end = std::upper_bound(begin, index.cend(), s,
        [get](const char *value, const T &entry) { return compareNullFirst(value, get(entry)) < 0; });
    return {begin, end};
}

// The first entry whose string equals s, or null.
template<typename T, typename Get>
const T *findExact(const std::vector<T> &index, const char *s, Get get)
{
    const auto it = std::lower_bound(index.cbegin(), index.cend(), s,
        [get](const T &entry, const char *value) { return compareNullFirst(get(entry), value) < 0; });
    if (it != index.cend() && compareNullFirst(get(*it), s) == 0) {
        return &*it;
    }
    return nullptr;
}

// The non-empty strings, sorted byte-wise (repeats kept).
std::vector<std::string> sortedNonEmpty(const std::vector<std::string> &strings)
{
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
    std::sort(keys.begin(), keys.end(), lessByFingerprint);
    keys.erase(std::unique(keys.begin(), keys.end(), equalByFingerprint), keys.end());
}

// Merges two fingerprint-sorted, duplicate-free vectors into one, without
// duplicates.
std::vector<GpgME::Key> mergeByFingerprint(const std::vector<GpgME::Key> &lhs, const std::vector<GpgME::Key> &rhs)
{
    std::vector<GpgME::Key> result;
    result.reserve(lhs.size() + rhs.size());
    std::set_union(lhs.cbegin(), lhs.cend(), rhs.cbegin(), rhs.cend(), std::back_inserter(result), lessByFingerprint);
    return result;
}

using EmailEntry = std::pair<std::string, GpgME::Key>;

// The entries of the e-mail index for an address, compared without regard to case. A null
// address is no address.
std::pair<std::vector<EmailEntry>::const_iterator, std::vector<EmailEntry>::const_iterator> emailRange(
    const std::vector<EmailEntry> &index, const char *email)
{
    const char *wanted = email ? email : "";
    const auto begin = std::lower_bound(index.cbegin(), index.cend(), wanted,
        [](const EmailEntry &entry, const char *value) { return qstricmp(entry.first.c_str(), value) < 0; });
    const auto end = std::upper_bound(begin, index.cend(), wanted,
        [](const char *value, const EmailEntry &entry) { return qstricmp(value, entry.first.c_str()) < 0; });
    return {begin, end};
}

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// lhs with its ASCII letters lower-cased equals the lower-case rhs byte for byte.
bool equalsLowered(const std::string &lhs, const std::string &lowerRhs)
{
    return lhs.size() == lowerRhs.size()
        && std::equal(lhs.cbegin(), lhs.cend(), lowerRhs.cbegin(), [](char l, char r) { return toLowerAscii(l) == r; });
}

bool isGoodUserID(const GpgME::UserID &userID)
{
    const GpgME::Key key = userID.parent();
    return !key.isExpired() && !key.isRevoked() && !key.isInvalid() && !key.isDisabled() && !userID.isRevoked()
        && !userID.isInvalid();
}

} // namespace

const GpgME::Key &KeyCache::findByFingerprint(const char *fpr) const
{
    static const GpgME::Key nullKey;
    d->ensureCachePopulated();
    const GpgME::Key *key = findExact(d->keysByFingerprint, fpr, fingerprintOf);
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
    static const GpgME::Key nullKey;
    d->ensureCachePopulated();
    if (const GpgME::Key *key = findExact(d->keysByFingerprint, id, fingerprintOf)) {
        return *key;
    }
    if (const GpgME::Key *key = findExact(d->keysByKeyID, id, keyIdOf)) {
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
    std::vector<GpgME::Key> result = sortedIntersection(d->keysByFingerprint, sorted, fingerprintOf);
    if (result.size() < sorted.size()) {
        const std::vector<GpgME::Key> byKeyID = sortedIntersection(d->keysByKeyID, sorted, keyIdOf);
        result.insert(result.end(), byKeyID.cbegin(), byKeyID.cend());
    }
    sortAndUniqueByFingerprint(result);
    return result;
}

std::vector<GpgME::Key> KeyCache::findByEMailAddress(const char *email) const
{
    d->ensureCachePopulated();
    const auto [begin, end] = emailRange(d->keysByEmail, email);
    std::vector<GpgME::Key> result;
    result.reserve(end - begin);
    std::transform(begin, end, std::back_inserter(result), [](const EmailEntry &entry) { return entry.second; });
    return result;
}

std::vector<GpgME::Key> KeyCache::findByEMailAddress(const std::string &email) const
{
    return findByEMailAddress(email.c_str());
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyGrip(const char *grip, GpgME::Protocol protocol) const
{
    static const GpgME::Subkey nullSubkey;
    d->ensureCachePopulated();
    const auto [begin, end] = equalRange(d->subkeysByKeygrip, grip, keygripOf);
    if (begin == end) {
        return nullSubkey;
    }
    if (protocol == GpgME::UnknownProtocol) {
        return *begin;
    }
    const auto it = std::find_if(
        begin, end, [protocol](const GpgME::Subkey &subkey) { return subkey.parent().protocol() == protocol; });
    return it != end ? *it : nullSubkey;
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyGrip(const std::string &grip, GpgME::Protocol protocol) const
{
    return findSubkeyByKeyGrip(grip.c_str(), protocol);
}

std::vector<GpgME::Subkey> KeyCache::findSubkeysByKeyGrip(const char *grip, GpgME::Protocol protocol) const
{
    d->ensureCachePopulated();
    const auto [begin, end] = equalRange(d->subkeysByKeygrip, grip, keygripOf);
    std::vector<GpgME::Subkey> result;
    std::copy_if(begin, end, std::back_inserter(result), [protocol](const GpgME::Subkey &subkey) {
        return protocol == GpgME::UnknownProtocol || subkey.parent().protocol() == protocol;
    });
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
    return sortedIntersection(d->subkeysByKeyID, sorted, subkeyIdOf);
}

const GpgME::Subkey &KeyCache::findSubkeyByFingerprint(const std::string &fpr) const
{
    static const GpgME::Subkey nullSubkey;
    d->ensureCachePopulated();
    const GpgME::Subkey *subkey = findExact(d->subkeysByFingerprint, fpr.c_str(), subkeyFingerprintOf);
    return subkey ? *subkey : nullSubkey;
}

const GpgME::Subkey &KeyCache::findSubkeyByKeyID(const std::string &id) const
{
    static const GpgME::Subkey nullSubkey;
    d->ensureCachePopulated();
    const GpgME::Subkey *subkey = findExact(d->subkeysByKeyID, id.c_str(), subkeyIdOf);
    return subkey ? *subkey : nullSubkey;
}

std::vector<GpgME::Key> KeyCache::findRecipients(const GpgME::DecryptionResult &result) const
{
    std::vector<std::string> keyIds;
    for (const GpgME::DecryptionResult::Recipient &recipient : result.recipients()) {
        if (const char *keyId = recipient.keyID()) {
            keyIds.emplace_back(keyId);
        }
    }
    std::vector<GpgME::Key> keys;
    for (const GpgME::Subkey &subkey : findSubkeysByKeyID(keyIds)) {
        keys.push_back(subkey.parent());
    }
    sortAndUniqueByFingerprint(keys);
    return keys;
}

GpgME::Key KeyCache::findSigner(const GpgME::Signature &signature) const
{
    if (signature.isNull()) {
        return {};
    }
    GpgME::Key key = signature.key();
    if (!key.isNull()) {
        return key;
    }
    const char *fpr = signature.fingerprint();
    if (!fpr) {
        return {};
    }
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
    if (mb.isEmpty()) {
        return {};
    }
    std::vector<GpgME::Key> keys = owner->findByEMailAddress(mb.toUtf8().toStdString());
    std::vector<GpgME::Key> result;
    for (const GpgME::Key &key : keys) {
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
    return findSubjects(std::vector<GpgME::Key> {key}, options);
}

std::vector<GpgME::Key> KeyCache::findSubjects(const std::vector<GpgME::Key> &keys, Options options) const
{
    std::vector<GpgME::Key> result;
    for (const GpgME::Key &key : keys) {
        if (key.isNull() || !key.primaryFingerprint()) {
            continue;
        }
        d->ensureCachePopulated();
        const auto [begin, end] = equalRange(d->keysByChainID, key.primaryFingerprint(), chainIdOf);
        result.insert(result.end(), begin, end);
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
    if (key.isRoot()) {
        return result;
    }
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
        const bool seen = std::any_of(
            result.cbegin(), result.cend(), [&issuer](const GpgME::Key &k) { return equalByFingerprint(k, issuer); });
        result.push_back(issuer);
        if (seen) {
            break;
        }
    }
    return result;
}

GpgME::Key KeyCache::findBestByMailBox(const char *addr, GpgME::Protocol protocol, KeyUsage usage) const
{
    d->ensureCachePopulated();
    if (!addr) {
        return {};
    }
    std::string address(addr);
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>') {
        address = address.substr(1, address.size() - 2);
    }
    std::transform(address.begin(), address.end(), address.begin(), [](char c) { return toLowerAscii(c); });

    GpgME::Key bestKey;
    GpgME::UserID bestUserID;
    qint64 bestTime = 0;
    const auto [begin, end] = emailRange(d->keysByEmail, address.c_str());
    for (auto entry = begin; entry != end; ++entry) {
        const GpgME::Key &key = entry->second;
        if (protocol != GpgME::UnknownProtocol && key.protocol() != protocol) {
            continue;
        }
        if ((usage == SignUsage && (!keyHasSign(key) || !key.hasSecret()))
            || (usage == EncryptUsage && !keyHasEncrypt(key))) {
            continue;
        }
        // The newest usable subkey for the usage.
        qint64 keyTime = 0;
        for (unsigned int i = 0, n = key.numSubkeys(); i < n; ++i) {
            const GpgME::Subkey subkey = key.subkey(i);
            if (subkey.isRevoked() || subkey.isInvalid() || subkey.isDisabled()) {
                continue;
            }
            if ((usage == EncryptUsage && !subkey.canEncrypt()) || (usage == SignUsage && !subkey.canSign())) {
                continue;
            }
            keyTime = std::max<qint64>(keyTime, subkey.creationTime());
        }
        if (keyTime <= 0) {
            continue;
        }
        for (unsigned int i = 0, n = key.numUserIDs(); i < n; ++i) {
            const GpgME::UserID userID = key.userID(i);
            if (!equalsLowered(userID.addrSpec(), address)) {
                continue;
            }
            bool replace = false;
            if (bestUserID.isNull()) {
                replace = true;
            } else if (!isGoodUserID(bestUserID) && isGoodUserID(userID)) {
                replace = true;
            } else if (!key.isExpired() && userID.validity() > bestUserID.validity()) {
                replace = true;
            } else if (bestKey.isExpired() && !key.isExpired()) {
                replace = true;
            } else if (userID.validity() != bestUserID.validity()) {
                replace = false;
            } else {
                replace = isGoodUserID(userID) && bestTime < keyTime;
            }
            if (replace) {
                bestKey = key;
                bestUserID = userID;
                bestTime = keyTime;
            }
        }
    }
    return bestKey;
}
