#pragma once

#include <memory>
#include <vector>

class QTextStream;

namespace GpgME {
class Key;
}

namespace Vemo {
class KeyCache;
}

namespace Gallery {

// One line per key (protocol, fingerprint, validity, first user ID), then the number of keys: what
// the demo prints when there is no display to show its window on.
void printKeyList(QTextStream &out, const std::vector<GpgME::Key> &keys);

// What an application does so that the key cache follows the engine's files: a key imported or
// deleted from a terminal shows up without waiting for the hourly refresh. Call it once
// GNUPGHOME is set, as the engine's folders are looked up now.
void followEngineFiles(const std::shared_ptr<Vemo::KeyCache> &cache);

} // namespace Gallery
