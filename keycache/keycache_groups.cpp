// The key groups of the cache: read from the engine's "group" option or the application's group
// configuration at the end of every listing, looked up by id and name, and edited through the
// group configuration.

#include <Vemo/keycache/enginelines_p.h>
#include <Vemo/keycache/keycache.h>
#include <Vemo/keycache/keycache_p.h>

#include <Vemo/keycache/keygroup.h>
#include <Vemo/keycache/keygroupconfig.h>
#include <Vemo/keycache/keyorder.h>

#include <Vemo/engine/cryptoconfigutils.h>
#include <Vemo/engine/gpgmecompat.h>
#include <Vemo/engine/vemo_debug_p.h>

#include <Vemo/qgpgme/cryptoconfig.h>
#include <Vemo/qgpgme/protocol.h>

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

using namespace Vemo;

namespace {

// Two groups are the same entry only when both source and id match, so an application group and an
// engine group may share an id and still stay apart.
bool sameGroup(const KeyGroup &lhs, const KeyGroup &rhs)
{
    return lhs.source() == rhs.source() && lhs.id() == rhs.id();
}

// Orders by id alone, for the sorted set operations of saveConfigurableGroups(); the source plays
// no part in that comparison.
bool lessById(const KeyGroup &lhs, const KeyGroup &rhs)
{
    return lhs.id() < rhs.id();
}

bool allKeysAllowUsage(const KeyGroup &group, KeyCache::KeyUsage usage)
{
    const KeyGroup::Keys &keys = group.keys();
    // Cast to unsigned so that a usage beyond the named values, a negative one included, reaches
    // no case and falls through to the debug line and false. For example, usage 7 refuses every
    // group. A group with no keys passes every named usage, because all_of is true on an empty
    // range.
    switch (static_cast<unsigned int>(usage)) {
    case KeyCache::AnyUsage:
        return true;
    case KeyCache::SignUsage:
        return std::all_of(keys.begin(), keys.end(), Compat::hasSign);
    case KeyCache::EncryptUsage:
        return std::all_of(keys.begin(), keys.end(), Compat::hasEncrypt);
    case KeyCache::CertifyUsage:
        return std::all_of(keys.begin(), keys.end(), Compat::hasCertify);
    case KeyCache::AuthenticationUsage:
        return std::all_of(keys.begin(), keys.end(), Compat::hasAuthenticate);
    }
    qCDebug(vemoLogCategory) << "allKeysAllowUsage"
                             << "called with invalid usage" << static_cast<int>(usage);
    return false;
}

bool allKeysHaveProtocol(const KeyGroup &group, GpgME::Protocol protocol)
{
    // UnknownProtocol accepts a group that mixes protocols. Any other protocol needs every key to
    // match it, and an empty group passes.
    if (protocol == GpgME::UnknownProtocol) {
        return true;
    }
    const KeyGroup::Keys &keys = group.keys();
    return std::all_of(
        keys.begin(), keys.end(), [protocol](const GpgME::Key &key) { return key.protocol() == protocol; });
}

// Where an insert, update or remove of group finds it among groups: nothing when the group is
// not one of the application's configuration (null or of another source), with the debug line of
// function; otherwise the entry of the same source and id, or end().
std::optional<std::vector<KeyGroup>::iterator> findConfigurable(
    std::vector<KeyGroup> &groups, const KeyGroup &group, const char *function)
{
    // Only groups of the application's configuration may be edited. The result tells three cases
    // apart: nullopt for a refused group, end() for a group not in the list, and otherwise its
    // position.
    if (group.isNull() || group.source() != KeyGroup::ApplicationConfig) {
        qCDebug(vemoLogCategory) << function << "- Invalid group:" << group;
        return std::nullopt;
    }
    return std::find_if(groups.begin(), groups.end(), [&group](const KeyGroup &g) { return sameGroup(g, group); });
}

} // namespace

// ---------------------------------------------------------------------------------------------

QMap<QString, std::vector<std::string>> Vemo::readGpgConfGroups(const QStringList &values)
{
    // The engine's own reading of a group line: the name before the "=" without the blanks
    // around it, then blank-separated members ("friends = FPR1 FPR2" is two keys of "friends").
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QMap<QString, std::vector<std::string>> fingerprints;
    for (const QString &value : values) {
        // Split at every "=": "a = b = c" gives three parts and is dropped with the debug line. So
        // is a line without "=" and one whose name is blank.
        const QStringList parts = value.split(QLatin1Char('='));
        const QString name = parts.size() == 2 ? parts.front().trimmed() : QString();
        if (name.isEmpty()) {
            qCDebug(vemoLogCategory) << "Ignoring invalid group config:" << value;
            continue;
        }
        // A name met on several lines collects the members of all of them under one entry. QMap
        // keeps the names sorted, and the groups are built in that order.
        std::vector<std::string> &members = fingerprints[name];
        const QStringList words = parts.back().split(blanks, Qt::SkipEmptyParts);
        for (const QString &word : words) {
            members.push_back(word.toStdString());
        }
    }
    return fingerprints;
}

void KeyCache::Private::updateGroupCache()
{
    // Cleared first, so a cache with groups turned off has no group after the next listing.
    keyGroups.clear();
    if (!groupsEnabled) {
        return;
    }
    readGroupsFromGpgConf();
    // Runs after the engine's groups and assigns keyGroups as a whole, so a set configuration
    // replaces those groups rather than adding to them.
    readGroupsFromGroupsConfig();
}

void KeyCache::Private::readGroupsFromGpgConf()
{
    const QGpgME::CryptoConfig *config = QGpgME::cryptoConfig();
    if (!config) {
        return;
    }
    const QGpgME::CryptoConfigEntry *entry = getCryptoConfigEntry(config, "gpg", "group");
    if (!entry) {
        return;
    }

    // Members are looked up in the exact fingerprint index. A member written as anything other
    // than a primary fingerprint, or a key the cache does not hold, is left out of the group with
    // a debug line.
    const QMap<QString, std::vector<std::string>> fingerprints = readGpgConfGroups(entry->stringValueList());
    for (auto it = fingerprints.cbegin(); it != fingerprints.cend(); ++it) {
        const std::vector<GpgME::Key> keys = owner->findByFingerprint(it.value());
        // A group from gpg.conf uses its name as its id too.
        keyGroups.push_back(KeyGroup(it.key(), it.key(), keys, KeyGroup::GnuPGConfig));
    }
}

void KeyCache::Private::readGroupsFromGroupsConfig()
{
    if (!groupConfig) {
        // An optional setting, met at every listing: once is enough.
        if (!missingGroupConfigReported) {
            // Once the flag is set, later listings stay quiet about the missing configuration.
            missingGroupConfigReported = true;
            qCWarning(vemoLogCategory) << "readGroupsFromGroupsConfig"
                                       << "group config not set";
        }
        return;
    }
    keyGroups = groupConfig->readGroups();
}

KeyGroup KeyCache::Private::writeGroupToGroupsConfig(const KeyGroup &group)
{
    // Every edit fails without a configuration; the null group tells the caller that nothing was
    // written.
    if (!groupConfig) {
        qCWarning(vemoLogCategory) << "writeGroupToGroupsConfig"
                                   << "group config not set";
        return KeyGroup();
    }
    return groupConfig->writeGroup(group);
}

bool KeyCache::Private::removeGroupFromGroupsConfig(const KeyGroup &group)
{
    if (!groupConfig) {
        qCWarning(vemoLogCategory) << "removeGroupFromGroupsConfig"
                                   << "group config not set";
        return false;
    }
    return groupConfig->removeGroup(group);
}

bool KeyCache::Private::insert(const KeyGroup &group)
{
    // nullopt means findConfigurable already logged the refusal; an iterator short of end() means
    // the id is taken.
    const auto it = findConfigurable(keyGroups, group, "KeyCache::Private::insert");
    if (!it) {
        return false;
    }
    if (*it != keyGroups.end()) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::insert - Group already present in list of groups:" << group;
        return false;
    }
    // The group is written before the list changes, so a failed write leaves the list and the
    // signals untouched.
    const KeyGroup written = writeGroupToGroupsConfig(group);
    if (written.isNull()) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::insert - Writing group" << group.id()
                                 << "to config file failed";
        return false;
    }
    // The copy returned by the configuration is stored and announced, not the argument.
    keyGroups.push_back(written);
    Q_EMIT owner->groupAdded(written);
    return true;
}

bool KeyCache::Private::update(const KeyGroup &group)
{
    const auto it = findConfigurable(keyGroups, group, "KeyCache::Private::update");
    if (!it) {
        return false;
    }
    // Only a group already listed can be updated; to add one, use insert().
    if (*it == keyGroups.end()) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::update - Group not found in list of groups:" << group;
        return false;
    }
    const KeyGroup written = writeGroupToGroupsConfig(group);
    if (written.isNull()) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::update - Writing group" << group.id()
                                 << "to config file failed";
        return false;
    }
    **it = written;
    Q_EMIT owner->groupUpdated(written);
    return true;
}

bool KeyCache::Private::remove(const KeyGroup &group)
{
    const auto it = findConfigurable(keyGroups, group, "KeyCache::Private::remove");
    if (!it) {
        return false;
    }
    if (*it == keyGroups.end()) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::remove - Group not found in list of groups:" << group;
        return false;
    }
    // The file is changed first; if that fails, the list keeps the group and nothing is emitted.
    if (!removeGroupFromGroupsConfig(group)) {
        qCDebug(vemoLogCategory) << "KeyCache::Private::remove - Removing group" << group.id()
                                 << "from config file failed";
        return false;
    }
    keyGroups.erase(*it);
    // The argument is announced, not the erased entry; the two agree in source and id.
    Q_EMIT owner->groupRemoved(group);
    return true;
}

// ---------------------------------------------------------------------------------------------

KeyGroup KeyCache::group(const QString &id) const
{
    // Answers at once without waiting for a listing, so before the first one it finds nothing. The
    // first group with that id wins, whatever its source.
    const auto it
        = std::find_if(d->keyGroups.cbegin(), d->keyGroups.cend(), [&id](const KeyGroup &g) { return g.id() == id; });
    return it != d->keyGroups.cend() ? *it : KeyGroup();
}

std::vector<KeyGroup> KeyCache::groups() const
{
    d->ensureCachePopulated();
    return d->keyGroups;
}

std::vector<KeyGroup> KeyCache::configurableGroups() const
{
    std::vector<KeyGroup> result;
    // Does not wait for a listing; before the first one the result is empty.
    std::copy_if(d->keyGroups.cbegin(), d->keyGroups.cend(), std::back_inserter(result),
        [](const KeyGroup &g) { return g.source() == KeyGroup::ApplicationConfig; });
    return result;
}

KeyGroup KeyCache::findGroup(const QString &name, GpgME::Protocol protocol, KeyUsage usage) const
{
    d->ensureCachePopulated();
    for (const KeyGroup &group : d->keyGroups) {
        // Name, usage and protocol must all fit. A group of that name with one unsuitable key is
        // skipped, and a later group of the same name may still match.
        if (group.name() == name && allKeysAllowUsage(group, usage) && allKeysHaveProtocol(group, protocol)) {
            return group;
        }
    }
    return KeyGroup();
}

std::vector<GpgME::Key> KeyCache::getGroupKeys(const QString &name) const
{
    KeyGroup::Keys keys;
    // Does not wait for a listing, and the name is compared exactly.
    for (const KeyGroup &group : d->keyGroups) {
        if (group.name() == name) {
            // Collected into a KeyGroup::Keys, so a key that sits in two groups of this name comes
            // out once.
            keys.insert(group.keys().begin(), group.keys().end());
        }
    }
    return std::vector<GpgME::Key>(keys.begin(), keys.end());
}

void KeyCache::setGroups(const std::vector<KeyGroup> &groups)
{
    // Nothing is written and no per-group signal is sent; the re-read at the end of the next
    // listing replaces this list.
    d->keyGroups = groups;
    Q_EMIT keysMayHaveChanged();
}

bool KeyCache::insert(const KeyGroup &group)
{
    // keysMayHaveChanged() follows groupAdded() only when the insert succeeded.
    if (!d->insert(group)) {
        return false;
    }
    Q_EMIT keysMayHaveChanged();
    return true;
}

bool KeyCache::update(const KeyGroup &group)
{
    if (!d->update(group)) {
        return false;
    }
    Q_EMIT keysMayHaveChanged();
    return true;
}

bool KeyCache::remove(const KeyGroup &group)
{
    if (!d->remove(group)) {
        return false;
    }
    Q_EMIT keysMayHaveChanged();
    return true;
}

void KeyCache::saveConfigurableGroups(const std::vector<KeyGroup> &groups)
{
    // Old and new are matched by id alone. For example, old {a, b} and new {b, c} remove a, update
    // b and add c.
    std::vector<KeyGroup> oldGroups = configurableGroups();
    std::sort(oldGroups.begin(), oldGroups.end(), lessById);
    std::vector<KeyGroup> newGroups = groups;
    std::sort(newGroups.begin(), newGroups.end(), lessById);

    std::vector<KeyGroup> removed;
    std::set_difference(oldGroups.cbegin(), oldGroups.cend(), newGroups.cbegin(), newGroups.cend(),
        std::back_inserter(removed), lessById);
    std::vector<KeyGroup> updated;
    // newGroups is the first range, so the intersection copies the new content of each kept id,
    // which is what update() writes.
    std::set_intersection(newGroups.cbegin(), newGroups.cend(), oldGroups.cbegin(), oldGroups.cend(),
        std::back_inserter(updated), lessById);
    std::vector<KeyGroup> added;
    std::set_difference(newGroups.cbegin(), newGroups.cend(), oldGroups.cbegin(), oldGroups.cend(),
        std::back_inserter(added), lessById);

    for (const KeyGroup &group : removed) {
        qCDebug(vemoLogCategory) << "Removing group" << group;
        // The results are ignored: a group that fails is left as it was, with only its debug line,
        // and the rest go on.
        d->remove(group);
    }
    for (const KeyGroup &group : updated) {
        qCDebug(vemoLogCategory) << "Updating group" << group;
        d->update(group);
    }
    for (const KeyGroup &group : added) {
        qCDebug(vemoLogCategory) << "Adding group" << group;
        d->insert(group);
    }
    // Sent once at the end, even when nothing changed or every edit failed; the per-group signals
    // came from Private as each edit succeeded.
    Q_EMIT keysMayHaveChanged();
}
