#pragma once

#include <vector>

class QTextStream;

namespace GpgME {
class Key;
}

namespace Gallery {

// One line per key (protocol, fingerprint, validity, first user ID), then the number of keys: what
// the demo prints when there is no display to show its window on.
void printKeyList(QTextStream &out, const std::vector<GpgME::Key> &keys);

} // namespace Gallery
