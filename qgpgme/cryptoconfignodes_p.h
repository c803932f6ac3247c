#pragma once

// The container side of a crypto configuration's groups and components, shared by every
// configuration type: the children by name, in the order they were added, owned by their parent.

#include <Vemo/qgpgme/cryptoconfig.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace QGpgME::_detail {

// The names of the items, in order.
template<typename Item>
QStringList namesOf(const std::vector<std::unique_ptr<Item>> &items)
{
    QStringList names;
    for (const auto &item : items) {
        names.append(item->name());
    }
    return names;
}

// The first item called name; null when there is none.
template<typename Item>
Item *findNamed(const std::vector<std::unique_ptr<Item>> &items, const QString &name)
{
    for (const auto &item : items) {
        if (item->name() == name) {
            return item.get();
        }
    }
    return nullptr;
}

// A group that owns its entries of type Entry.
template<typename Entry>
class CryptoConfigGroupOf : public CryptoConfigGroup
{
public:
    using EntryType = Entry;

    QStringList entryList() const override { return namesOf(entries); }
    CryptoConfigEntry *entry(const QString &name) const override { return findNamed(entries, name); }

    std::vector<std::unique_ptr<Entry>> entries;
};

// A component that owns its groups of type Group.
template<typename Group>
class CryptoConfigComponentOf : public CryptoConfigComponent
{
public:
    using EntryType = typename Group::EntryType;

    QStringList groupList() const override { return namesOf(groups); }
    CryptoConfigGroup *group(const QString &name) const override { return findNamed(groups, name); }
    Group *findGroup(const QString &name) const { return findNamed(groups, name); }

    // The first entry called name in any group, in group order; null when there is none.
    EntryType *findEntry(const QString &name) const
    {
        for (const auto &group : groups) {
            if (EntryType *entry = findNamed(group->entries, name)) {
                return entry;
            }
        }
        return nullptr;
    }

    template<typename F>
    void forEachEntry(F f) const
    {
        for (const auto &group : groups) {
            for (const auto &entry : group->entries) {
                f(entry.get());
            }
        }
    }

    std::vector<std::unique_ptr<Group>> groups;
};

} // namespace QGpgME::_detail
