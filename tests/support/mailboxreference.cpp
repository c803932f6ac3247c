/*
 * Provides a brute-force choice of the best key for a mail address over a KeyCache, together with
 * a seeded random corpus of keys and address spellings to run it on. referenceBestByMailBox strips
 * angle brackets and lowercases ASCII. It narrows the cache's candidates by protocol and usage and
 * scores each key by the newest creation time of its usable subkeys. Every user ID with a matching
 * address then goes through a fixed order of tie-breaks. makeMailboxCorpus fills a KeyArena with
 * keys that have random flags, subkeys, times and user IDs drawn from a small pool of addresses,
 * so several keys compete for one address.
 */
#include "support/mailboxreference.h"

#include "support/keybuilder.h"

#include <Vemo/keycache/useridaddress_p.h>

#include <algorithm>
#include <random>

using namespace Vemo;

namespace {

// Only ASCII A–Z are folded. The UTF-8 bytes of "ö" and "Ö" pass unchanged, so those two spellings
// stay different addresses.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), lowerAscii);
    return s;
}

} // namespace

GpgME::Key Test::referenceBestByMailBox(
    const KeyCache &cache, const char *addr, GpgME::Protocol protocol, KeyCache::KeyUsage usage)
{
    if (!addr) {
        return {};
    }
    std::string address(addr);
    // For example, "<a@b>" becomes "a@b", while a lone "<" or ">" is kept.
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>') {
        address = address.substr(1, address.size() - 2);
    }
    address = lowered(address);

    GpgME::Key bestKey;
    GpgME::UserID bestUserID;
    bool bestIsGood = false;
    long long bestTime = 0;
    // Candidates come from the cache's e-mail index, and each one is re-checked below against its
    // own user IDs.
    for (const GpgME::Key &key : cache.findByEMailAddress(address)) {
        if (protocol != GpgME::UnknownProtocol && key.protocol() != protocol) {
            continue;
        }
        const std::vector<GpgME::Subkey> subkeys = key.subkeys();
        const bool hasSign
            = std::any_of(subkeys.begin(), subkeys.end(), [](const GpgME::Subkey &s) { return s.canSign(); });
        const bool hasEncrypt
            = std::any_of(subkeys.begin(), subkeys.end(), [](const GpgME::Subkey &s) { return s.canEncrypt(); });
        // Sign usage needs a signing subkey and a secret key, and encrypt usage needs an
        // encrypting subkey. Any other usage filters nothing here.
        if ((usage == KeyCache::SignUsage && !(hasSign && key.hasSecret()))
            || (usage == KeyCache::EncryptUsage && !hasEncrypt)) {
            continue;
        }
        // keyTime is the newest creation time among subkeys that are not revoked, invalid or
        // disabled and that fit the usage. For example, usable subkeys created at 1000 and 2000
        // give 2000. A key whose usable times are all 0 or negative stays at 0 and is dropped.
        long long keyTime = 0;
        for (const GpgME::Subkey &subkey : subkeys) {
            if (subkey.isRevoked() || subkey.isInvalid() || subkey.isDisabled()) {
                continue;
            }
            if ((usage == KeyCache::EncryptUsage && !subkey.canEncrypt())
                || (usage == KeyCache::SignUsage && !subkey.canSign())) {
                continue;
            }
            keyTime = std::max<long long>(keyTime, subkey.creationTime());
        }
        if (keyTime <= 0) {
            continue;
        }
        for (const GpgME::UserID &userID : key.userIDs()) {
            // A revoked or invalid user ID no longer gives the key its address.
            if (userID.isRevoked() || userID.isInvalid() || lowered(userIDAddress(userID)) != address) {
                continue;
            }
            const bool good = !key.isExpired() && !key.isRevoked() && !key.isInvalid() && !key.isDisabled();
            const bool bestGood = !bestUserID.isNull() && bestIsGood;
            bool replace;
            // Tie-breaks in this order: the first match wins; then a good key beats a best that is
            // not good; then a non-expired key with higher user ID validity wins; then a
            // non-expired key beats an expired best. Otherwise different validity keeps the best,
            // and at equal validity a good key with a strictly newer keyTime wins, so equal times
            // keep the key seen first.
            if (bestUserID.isNull()) {
                replace = true;
            } else if (!bestGood && good) {
                replace = true;
            } else if (!key.isExpired() && userID.validity() > bestUserID.validity()) {
                replace = true;
            } else if (bestKey.isExpired() && !key.isExpired()) {
                replace = true;
            } else if (userID.validity() != bestUserID.validity()) {
                replace = false;
            } else {
                replace = good && bestTime < keyTime;
            }
            if (replace) {
                bestKey = key;
                bestUserID = userID;
                bestIsGood = good;
                bestTime = keyTime;
            }
        }
    }
    return bestKey;
}

Test::MailboxCorpus Test::makeMailboxCorpus(KeyArena &arena, int count, unsigned int seed)
{
    // Every random choice comes from this one generator in a fixed order, so the same count and
    // seed give the same corpus.
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    const char digits[] = "0123456789ABCDEF";
    const auto hex = [&] {
        std::string s(40, '0');
        for (char &c : s) {
            c = digits[random() % 16];
        }
        return s;
    };
    // Letter case as a user might type it, and an "ö" in UTF-8 and in both letter cases.
    const auto spelled = [&random](const std::string &address) {
        std::string s = address;
        for (char &c : s) {
            if (c >= 'a' && c <= 'z' && random() % 4 == 0) {
                c = char(c - 'a' + 'A');
            }
        }
        return s;
    };

    MailboxCorpus corpus;
    std::vector<std::string> bases;
    // There are count / 3 base addresses, at least one, so several keys share each address; count
    // 10 gives three bases.
    for (int i = 0; i < std::max(1, count / 3); ++i) {
        std::string base = "user" + std::to_string(i);
        if (i % 7 == 3) {
            base += "\xc3\xb6"; // ö
        } else if (i % 7 == 4) {
            base += "\xc3\x96"; // Ö
        }
        bases.push_back(base + "@example.org");
    }
    for (int i = 0; i < count; ++i) {
        auto b = arena.key();
        const std::string fpr = hex();
        const GpgME::Protocol protocol = chance(20) ? GpgME::CMS : GpgME::OpenPGP;
        const bool secret = chance(30);
        b.protocol(protocol).fingerprint(fpr.c_str()).secret(secret);
        b.expired(chance(10)).revoked(chance(5)).disabled(chance(5)).invalid(chance(5));
        // Each key gets 1 to 3 subkeys. Only the later ones get a fingerprint of their own, and
        // the first takes the key's.
        const int subkeys = 1 + int(random() % 3);
        for (int s = 0; s < subkeys; ++s) {
            static const char *const capabilities[] = {"sc", "e", "s", "c", "sce", "a"};
            auto sub = b.subkey();
            if (s > 0) {
                sub.fingerprint(hex().c_str());
            }
            sub.capabilities(capabilities[random() % 6]).secret(secret && chance(80));
            // Creation times of 0 and below do not count; ties happen.
            const long times[] = {0, -5, 1000, 2000, 2000, 1600000000, 1700000000};
            sub.timestamp(times[random() % 7]);
            sub.revoked(chance(10)).invalid(chance(5)).disabled(chance(5));
        }
        // Keys 0, 97, 194 and so on carry 18 to 20 user IDs instead of 1 to 3.
        const int userIDs = 1 + int(random() % 3) + (i % 97 == 0 ? 17 : 0);
        for (int u = 0; u < userIDs; ++u) {
            // The spelling is random per user ID, so one key can hold the same address in several
            // letter cases.
            const std::string address = spelled(bases[random() % bases.size()]);
            const std::string uid = "User " + std::to_string(i) + " <" + address + ">";
            auto builder = b.userID(uid.c_str());
            builder.validity(GpgME::UserID::Validity(random() % 6)).revoked(chance(10)).invalid(chance(5));
            if (chance(10)) {
                // Indexed by the e-mail field only: no address of its own.
                builder.email(("<" + address + ">").c_str());
            } else {
                builder.email(address.c_str()).address(address.c_str());
            }
            // Every user ID's spelling also becomes a query address.
            corpus.addresses.push_back(address);
        }
        corpus.keys.push_back(b.key());
    }
    const std::size_t spelledAddresses = corpus.addresses.size();
    // Every fifth query is respelled and wrapped in angle brackets to exercise the bracket
    // stripping. An address that no key holds and an empty string follow it.
    for (std::size_t i = 0; i < spelledAddresses; i += 5) {
        corpus.addresses.push_back("<" + spelled(corpus.addresses[i]) + ">");
    }
    corpus.addresses.push_back("nobody@example.org");
    corpus.addresses.push_back(std::string());
    return corpus;
}
