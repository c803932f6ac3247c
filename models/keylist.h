#pragma once

namespace Vemo::KeyList {

// What a key list model takes from the key cache when it follows it.
enum Options {
    // Every key of the cache, no groups.
    AllCachedKeys = 0,
    // Only the keys with a secret key.
    SecretKeysOnly = 1,
    // Every key, followed by the cache's key groups.
    IncludeGroups = 2,
};

} // namespace Vemo::KeyList
