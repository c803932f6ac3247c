#pragma once

#include <Vemo/vemo_export.h>

#include <QString>

#include <memory>
#include <vector>

namespace Vemo {

class KeyGroup;

// The application's own key groups in one of its configuration files: one configuration group
// "Group-<id>" per key group with the entries "Name" and "Keys" (the members' fingerprints).
// Lock markers of the file make a group immutable. Every call opens the file anew through the
// shared configuration registry, so all users of one file name see the same content. GUI thread
// only: reading waits for the key cache's first listing.
class VEMO_EXPORT KeyGroupConfig
{
public:
    // A relative name is looked up in the generic configuration location. With an empty name
    // every operation does nothing.
    explicit KeyGroupConfig(const QString &filename);
    ~KeyGroupConfig();

    KeyGroupConfig(const KeyGroupConfig &) = delete;
    KeyGroupConfig &operator=(const KeyGroupConfig &) = delete;

    // The groups of the file, of source ApplicationConfig, with the keys the key cache knows.
    std::vector<KeyGroup> readGroups() const;

    // Writes the group's name and keys and returns the group as the file now holds it (the
    // configuration decides whether locked entries change); a null group for an empty file name.
    KeyGroup writeGroup(const KeyGroup &group);
    void writeGroups(const std::vector<KeyGroup> &groups);

    // True unless the group is null or the file name empty, also when the file had no such group.
    bool removeGroup(const KeyGroup &group);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
