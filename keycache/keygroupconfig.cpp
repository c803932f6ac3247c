/*
 * Reads and writes the application's key groups in a configuration file opened through the shared
 * configuration registry. Each public method first checks the file name, then opens the
 * configuration through Private::openConfig and addresses one configuration group per key group by
 * the prefix plus the group id. Private::readGroup turns such a configuration group into a
 * KeyGroup: it resolves the stored fingerprints with the key cache and derives the immutable flag
 * from the lock markers. writeGroup reads the group back after writing, so the caller gets what
 * the configuration actually holds.
 */
#include <Vemo/keycache/keygroupconfig.h>

#include <Vemo/engine/utils.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>
#include <Vemo/platform/tvconfiggroup.h>
#include <Vemo/platform/tvsharedconfig.h>

#include <QDebug>
#include <QStandardPaths>

#include <algorithm>

using namespace Vemo;

namespace {

// Shared by reading and writing: id "abc" is stored as "Group-abc", and readGroups strips the six
// prefix characters to get "abc" back.
const QString groupNamePrefix = QStringLiteral("Group-");

QString configGroupName(const QString &id)
{
    return groupNamePrefix + id;
}

} // namespace

class KeyGroupConfig::Private
{
public:
    explicit Private(const QString &filename) : filename(filename)
    {
        // Only a warning: the object is still built, and every public method returns early on the
        // empty name.
        if (filename.isEmpty()) {
            qCWarning(vemoLogCategory) << "Private"
                                       << "Warning: name of configuration file is empty";
        }
    }

    TvSharedConfigPtr openConfig() const
    {
        return TvSharedConfig::openConfig(filename, TvConfig::FullConfig, QStandardPaths::GenericConfigLocation);
    }

    static KeyGroup readGroup(const TvSharedConfigPtr &config, const QString &id);

    QString filename;
};

KeyGroup KeyGroupConfig::Private::readGroup(const TvSharedConfigPtr &config, const QString &id)
{
    const TvConfigGroup configGroup = config->group(configGroupName(id));
    const QString name = configGroup.readEntry("Name", QString());
    const QStringList fingerprints = configGroup.readEntry("Keys", QStringList());
    // The KeyGroup constructor drops repeated fingerprints, so a fingerprint listed twice in
    // "Keys" yields one member.
    const std::vector<GpgME::Key> keys = KeyCache::instance()->findByFingerprint(toStdStrings(fingerprints));

    // A group counts as immutable when the whole configuration group is locked or when any single
    // entry is, for example a locked "Keys" entry alone.
    bool isImmutable = configGroup.isImmutable();
    if (!isImmutable) {
        const QStringList entries = configGroup.keyList();
        isImmutable = std::any_of(entries.cbegin(), entries.cend(),
            [&configGroup](const QString &entry) { return configGroup.isEntryImmutable(entry); });
    }

    // Groups read from this file always get source ApplicationConfig, whatever wrote them.
    KeyGroup group(id, name, keys, KeyGroup::ApplicationConfig);
    group.setIsImmutable(isImmutable);
    return group;
}

KeyGroupConfig::KeyGroupConfig(const QString &filename) : d(std::make_unique<Private>(filename)) { }

KeyGroupConfig::~KeyGroupConfig() = default;

std::vector<KeyGroup> KeyGroupConfig::readGroups() const
{
    qCDebug(vemoLogCategory) << "readGroups"
                             << "Reading groups";
    std::vector<KeyGroup> groups;
    // Returns an empty list without opening anything.
    if (d->filename.isEmpty()) {
        return groups;
    }
    const TvSharedConfigPtr config = d->openConfig();
    const QStringList configGroupNames = config->groupList();
    for (const QString &configGroupName : configGroupNames) {
        if (!configGroupName.startsWith(groupNamePrefix)) {
            continue;
        }
        // A configuration group named just "Group-" gives an empty id and is skipped with a
        // warning instead of producing a group without id.
        const QString id = configGroupName.mid(groupNamePrefix.size());
        if (id.isEmpty()) {
            qCWarning(vemoLogCategory) << "Config group" << configGroupName << "has empty group id";
            continue;
        }
        groups.push_back(Private::readGroup(config, id));
    }
    return groups;
}

KeyGroup KeyGroupConfig::writeGroup(const KeyGroup &group)
{
    if (d->filename.isEmpty()) {
        // A default-constructed group, which is null because it has no id.
        return {};
    }
    if (group.isNull()) {
        qCDebug(vemoLogCategory) << "writeGroup"
                                 << "Error: group is null";
        // A null group is handed back unchanged, and nothing is written.
        return group;
    }

    const TvSharedConfigPtr config = d->openConfig();
    TvConfigGroup configGroup = config->group(configGroupName(group.id()));
    qCDebug(vemoLogCategory) << "writeGroup"
                             << "Writing config group" << configGroup.name();

    QStringList fingerprints;
    for (const GpgME::Key &key : group.keys()) {
        // Fingerprints go out in the key set's ascending fingerprint order.
        fingerprints.push_back(QString::fromLatin1(key.primaryFingerprint()));
    }
    configGroup.writeEntry("Name", group.name(), TvConfigBase::Persistent);
    configGroup.writeEntry("Keys", fingerprints, TvConfigBase::Persistent);

    // Reading back through the same configuration object shows the caller whether locked entries
    // kept their old values.
    return Private::readGroup(config, group.id());
}

void KeyGroupConfig::writeGroups(const std::vector<KeyGroup> &groups)
{
    // The groups read back are discarded, so a caller learns nothing about locked entries or
    // skipped groups.
    for (const KeyGroup &group : groups) {
        (void)writeGroup(group);
    }
}

bool KeyGroupConfig::removeGroup(const KeyGroup &group)
{
    if (d->filename.isEmpty()) {
        return false;
    }
    if (group.isNull()) {
        qCDebug(vemoLogCategory) << "removeGroup"
                                 << "Error: group is null";
        return false;
    }

    const TvSharedConfigPtr config = d->openConfig();
    TvConfigGroup configGroup = config->group(configGroupName(group.id()));
    qCDebug(vemoLogCategory) << "removeGroup"
                             << "Removing config group" << configGroup.name();
    // Also reports success when the file held no such group.
    configGroup.deleteGroup(TvConfigBase::Persistent);
    return true;
}
