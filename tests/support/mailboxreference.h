#pragma once

// findBestByMailBox worked out the plain way, from the keys' own records, for comparing the key
// cache's answer with: the candidates are the keys the cache's e-mail index holds for the
// address, in index order (findByEMailAddress). And a corpus of hand-made keys that covers the
// ranking's cases (several keys and user IDs per address, letter case, addresses beyond ASCII,
// unusable keys, subkeys and user IDs of every kind).

#include <Vemo/keycache/keycache.h>

#include <gpgme++/key.h>

#include <string>
#include <vector>

namespace Vemo::Test {

class KeyArena;

GpgME::Key referenceBestByMailBox(
    const KeyCache &cache, const char *addr, GpgME::Protocol protocol, KeyCache::KeyUsage usage);

struct MailboxCorpus
{
    std::vector<GpgME::Key> keys;
    // Every address of the keys, in the letter case of some user ID, and variants of them
    // (other letter case, in angle brackets, unknown).
    std::vector<std::string> addresses;
};

// count keys over about count / 3 addresses, the same corpus for the same seed.
MailboxCorpus makeMailboxCorpus(KeyArena &arena, int count, unsigned int seed);

} // namespace Vemo::Test
