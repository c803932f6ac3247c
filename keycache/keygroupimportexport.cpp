/*
 * Reads and writes the key group exchange file, an INI file, through QSettings. readKeyGroups
 * walks the sections with the "KeyGroup-" prefix, normalises each "Keys" value with
 * fingerprintsFromValue and lets readGroup resolve the fingerprints with the key cache.
 * writeKeyGroups writes "Name" and "Keys" per group, skipping null groups and refusing ids that
 * contain a slash; it then syncs and folds the settings status and the id check into one result.
 */
#include <Vemo/keycache/keygroupimportexport.h>

#include <Vemo/engine/utils.h>
#include <Vemo/engine/vemo_debug_p.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keygroup.h>

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

using namespace Vemo;

namespace {

// Section "KeyGroup-work" holds the group with id "work"; the nine prefix characters are stripped
// on reading.
const QString groupNamePrefix = QStringLiteral("KeyGroup-");

// QSettings writes a one-element list as a plain string and cannot write an empty list in a form
// other programs understand, so every form is accepted on reading.
QStringList fingerprintsFromValue(const QVariant &value)
{
    // A section without a "Keys" entry gives an invalid variant and thus a group without keys.
    if (!value.isValid()) {
        return {};
    }
    if (value.metaType().id() == QMetaType::QString) {
        const QString s = value.toString();
        // An empty string means no fingerprints rather than one empty fingerprint; "ABC" becomes
        // the one-element list {"ABC"}.
        return s.isEmpty() ? QStringList() : QStringList {s};
    }
    if (value.metaType().id() == QMetaType::QStringList) {
        return value.toStringList();
    }
    // Any other variant type goes through QVariant's own conversion to a string list.
    return value.toStringList();
}

KeyGroup readGroup(const QSettings &settings, const QString &sectionName, const QString &id)
{
    const QString name = settings.value(sectionName + QLatin1String("/Name"), QString()).toString();
    const QStringList fingerprints = fingerprintsFromValue(settings.value(sectionName + QLatin1String("/Keys")));
    // Resolving through the key cache waits for its first listing.
    const std::vector<GpgME::Key> keys = KeyCache::instance()->findByFingerprint(toStdStrings(fingerprints));
    KeyGroup group(id, name, keys, KeyGroup::ApplicationConfig);
    qCDebug(vemoLogCategory) << "readGroup"
                             << "Read group" << group;
    return group;
}

// QSettings takes "/" as the separator of nested keys: such an id would be written into another
// section and come back as a different group. A backslash is kept (written as %5C).
bool isStorableId(const QString &id)
{
    return !id.contains(QLatin1Char('/'));
}

} // namespace

std::vector<KeyGroup> Vemo::readKeyGroups(const QString &filename)
{
    std::vector<KeyGroup> groups;
    if (filename.isEmpty()) {
        return groups;
    }
    // A missing file is reported with a warning and yields no groups.
    if (!QFile::exists(filename)) {
        qCWarning(vemoLogCategory) << "readKeyGroups"
                                   << "File" << filename << "does not exist";
        return groups;
    }

    const QSettings settings(filename, QSettings::IniFormat);
    const QStringList sectionNames = settings.childGroups();
    for (const QString &sectionName : sectionNames) {
        if (!sectionName.startsWith(groupNamePrefix)) {
            continue;
        }
        qCDebug(vemoLogCategory) << "readKeyGroups"
                                 << "Reading config group" << sectionName;
        const QString id = sectionName.mid(groupNamePrefix.size());
        if (id.isEmpty()) {
            qCWarning(vemoLogCategory) << "readKeyGroups"
                                       << "Config group" << sectionName << "has empty group id";
            continue;
        }
        groups.push_back(readGroup(settings, sectionName, id));
    }
    return groups;
}

WriteKeyGroups Vemo::writeKeyGroups(const QString &filename, const std::vector<KeyGroup> &groups)
{
    if (filename.isEmpty()) {
        return KeyGroupsFileNameEmpty;
    }

    QSettings settings(filename, QSettings::IniFormat);
    // Cleared when a group is refused for its id; the remaining groups are still written.
    bool allStorable = true;
    for (const KeyGroup &group : groups) {
        if (group.isNull()) {
            qCDebug(vemoLogCategory) << "writeGroup"
                                     << "Error: group is null";
            // Null groups are skipped without affecting the result.
            continue;
        }
        const QString sectionName = groupNamePrefix + group.id();
        if (!isStorableId(group.id())) {
            qCWarning(vemoLogCategory) << "writeGroup"
                                       << "Error: group id contains \"/\", which would nest the section, not writing"
                                       << sectionName;
            allStorable = false;
            continue;
        }
        qCDebug(vemoLogCategory) << "writeGroup"
                                 << "Writing config group" << sectionName;
        settings.setValue(sectionName + QLatin1String("/Name"), group.name());
        QStringList fingerprints;
        for (const GpgME::Key &key : group.keys()) {
            fingerprints.push_back(QString::fromLatin1(key.primaryFingerprint()));
        }
        // An empty list would be written as "@Invalid()".
        if (fingerprints.isEmpty()) {
            // An empty string comes back as an empty list through fingerprintsFromValue.
            settings.setValue(sectionName + QLatin1String("/Keys"), QString());
        } else {
            settings.setValue(sectionName + QLatin1String("/Keys"), fingerprints);
        }
    }
    // Flushing first makes write errors show up in status() below.
    settings.sync();
    qCDebug(vemoLogCategory) << "writeKeyGroups"
                             << "groupsConfig.status():" << settings.status();
    // One group with id "a/b" makes the whole call report KeyGroupsWriteFailed, even though every
    // other group is in the file.
    if (settings.status() != QSettings::NoError || !allStorable) {
        return KeyGroupsWriteFailed;
    }
    return KeyGroupsWritten;
}
