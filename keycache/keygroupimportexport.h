#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

#include <vector>

namespace Vemo {

class KeyGroup;

// The key group exchange file: an INI file with one section "KeyGroup-<id>" per group holding
// "Name" and "Keys" (the members' fingerprints), for passing groups to another user or machine.

enum WriteKeyGroups {
    KeyGroupsWritten = 0,
    KeyGroupsFileNameEmpty = 1,
    // The file could not be written, or a group has an id that the file format cannot hold.
    KeyGroupsWriteFailed = 2,
};

// The groups of the file, of source ApplicationConfig, with the keys that the key cache knows
// (waits for its first listing). Empty for an empty or missing file name.
VEMO_EXPORT std::vector<KeyGroup> readKeyGroups(const QString &filename);

// Writes the non-null groups into the file, replacing their "Name" and "Keys" values; other
// sections and entries of the file stay.
VEMO_EXPORT WriteKeyGroups writeKeyGroups(const QString &filename, const std::vector<KeyGroup> &groups);

} // namespace Vemo
