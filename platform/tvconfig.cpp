/*
 * Implements TvConfig as a stack of layers: the system-wide files from least to most important,
 * then the user's file last. Lookups walk the layers in that order, so a later layer overrides an
 * earlier one until a locked entry or group ends the walk. Changes touch only the user layer in
 * memory and, when persistent, also queue an operation; sync() replays that queue onto the file as
 * it is on disk at that moment and commits the result through QSaveFile. The destructor syncs
 * queued changes, and a user file that could not be read is never written.
 */
#include <Vemo/platform/tvconfig.h>

#include <Vemo/platform/tvconfig_p.h>
#include <Vemo/platform/tvconfiggroup.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

// Reads one file into a layer. A missing file is an empty layer; one that exists but cannot be read
// is an empty layer marked unreadable, so that it is never overwritten.
TvConfigLayer readLayer(const QString &path)
{
    TvConfigLayer layer;
    layer.path = path;
    // An empty path, as when no user folder exists, gives an empty readable layer without a path,
    // which sync() refuses to write.
    if (path.isEmpty())
        return layer;
    QFile file(path);
    if (!file.exists())
        return layer;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(tvConfigLog) << "TvConfig: cannot read" << path << ":" << file.errorString()
                               << "- using the defaults";
        layer.readable = false;
        return layer;
    }
    layer.doc = TvConfigFormat::parse(file.readAll(), path);
    // A read error after parsing throws away what was parsed, so a partly read file never stands
    // in for the whole.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(tvConfigLog) << "TvConfig: cannot read" << path << ":" << file.errorString()
                               << "- using the defaults";
        layer.doc = {};
        layer.readable = false;
    }
    layer.rebuildIndex();
    return layer;
}

QStringList localeCandidates()
{
    const QString name = QLocale().name(); // "de_DE"; "C" for the untranslated locale
    if (name.isEmpty() || name == QLatin1String("C"))
        return {};
    // Candidates go from specific to general: "de_DE" gives ["de_DE", "de"], and a name without an
    // underscore gives only itself.
    QStringList result {name};
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        result.append(name.left(underscore));
    return result;
}

bool isConfigLocation(QStandardPaths::StandardLocation location)
{
    // Only these locations fall under the test-mode rule in systemFilePaths().
    return location == QStandardPaths::GenericConfigLocation || location == QStandardPaths::ConfigLocation
        || location == QStandardPaths::AppConfigLocation;
}

} // namespace

TvConfig::Private::Private(
    const QString &name, const QString &userPath, const QStringList &systemPaths, TvConfig::OpenFlags flags)
    : name(name), flags(flags)
{
    // The most important system-wide file comes first in the list and last in the layers.
    for (auto it = systemPaths.crbegin(); it != systemPaths.crend(); ++it)
        layers.push_back(readLayer(*it));
    // The user layer is pushed last, so every lookup reaches it after all system files.
    layers.push_back(readLayer(userPath));
}

QString TvConfig::Private::applicationFileName(const QString &suffix)
{
    QString app = QCoreApplication::applicationName();
    // A fixed name keeps the file name non-empty; suffix "rc" then gives "tvf6applicationrc".
    if (app.isEmpty())
        app = QStringLiteral("tvf6application");
    return app + suffix;
}

QString TvConfig::Private::userFilePath(const QString &fileName, QStandardPaths::StandardLocation location)
{
    if (QDir::isAbsolutePath(fileName))
        return QDir::cleanPath(fileName);
    const QString dir = QStandardPaths::writableLocation(location);
    if (dir.isEmpty()) {
        qCWarning(tvConfigLog) << "TvConfig: no folder for" << fileName << "- using the defaults";
        // An empty path makes the user layer pathless, so it is read as empty and never written.
        return QString();
    }
    return QDir::cleanPath(dir + QLatin1Char('/') + fileName);
}

QStringList TvConfig::Private::systemFilePaths(const QString &fileName, QStandardPaths::StandardLocation location)
{
    // An absolute file name has no system-wide copies.
    if (QDir::isAbsolutePath(fileName))
        return {};
    // Tests must never read the machine's files: in test mode only explicit XDG_CONFIG_DIRS count.
    if (QStandardPaths::isTestModeEnabled() && isConfigLocation(location)
        && qEnvironmentVariableIsEmpty("XDG_CONFIG_DIRS"))
        return {};
    QStringList dirs = QStandardPaths::standardLocations(location);
    const QString writable = QStandardPaths::writableLocation(location);
    // The writable folder holds the user's own file; removing it keeps that file from also being
    // read as a system layer.
    dirs.removeAll(writable);
    QStringList result;
    for (const QString &dir : std::as_const(dirs)) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + fileName);
        // Folders that clean to the same path are read only once.
        if (!result.contains(path))
            result.append(path);
    }
    return result;
}

TvConfig::Private::Found TvConfig::Private::lookup(const QString &group, const QString &key, bool localized) const
{
    Found found;
    // Locales are worked out only for localized lookups; an empty list skips translations
    // entirely.
    const QStringList locales = localized ? localeCandidates() : QStringList();
    for (const TvConfigLayer &layer : layers) {
        const auto git = layer.groups.constFind(group);
        if (git == layer.groups.cend())
            continue;
        const TvConfigLayer::Entry *candidate = nullptr;
        // Within a layer, a translation for the first matching locale wins over the plain value;
        // with ["de_DE", "de"] a "de_DE" entry beats "de", and "de" beats the plain key.
        if (!locales.isEmpty()) {
            const auto lit = git->localized.constFind(key);
            if (lit != git->localized.cend()) {
                for (const QString &locale : locales) {
                    const auto eit = lit->constFind(locale);
                    if (eit != lit->cend()) {
                        candidate = &*eit;
                        break;
                    }
                }
            }
        }
        const auto pit = git->plain.constFind(key);
        if (!candidate && pit != git->plain.cend())
            candidate = &*pit;
        // A later layer's candidate replaces an earlier one, so the last layer holding the key
        // wins unless a lock ended the walk first.
        if (candidate)
            found.entry = candidate;
        // A lock on the plain key or on any translation locks the entry in every language, and a
        // lock in a file stops every more important file from overriding it.
        bool entryLocked = pit != git->plain.cend() && pit->locked;
        const auto translations = git->localized.constFind(key);
        if (translations != git->localized.cend()) {
            for (const TvConfigLayer::Entry &e : *translations)
                entryLocked = entryLocked || e.locked;
        }
        // Returning here keeps the locked layer's value, or an earlier layer's when it has none,
        // and ignores every later layer.
        if (entryLocked || git->locked) {
            found.immutable = true;
            return found;
        }
    }
    return found;
}

bool TvConfig::Private::isGroupImmutable(const QString &group) const
{
    for (const TvConfigLayer &layer : layers) {
        const auto git = layer.groups.constFind(group);
        // A lock on the group in any layer, the user's included, makes the whole group immutable.
        if (git != layer.groups.cend() && git->locked)
            return true;
    }
    return false;
}

bool TvConfig::Private::groupExists(const QString &group) const
{
    // A group exists only if some layer gives it at least one key; a group header with no entries
    // does not count.
    return !keyList(group).isEmpty();
}

QStringList TvConfig::Private::keyList(const QString &group) const
{
    QStringList keys;
    for (const TvConfigLayer &layer : layers) {
        const auto git = layer.groups.constFind(group);
        if (git == layer.groups.cend())
            continue;
        // Keys keep first-seen order, least important layer first, without duplicates.
        for (const QString &key : git->keyOrder) {
            if (!keys.contains(key))
                keys.append(key);
        }
        if (git->locked)
            break; // more important files cannot add to a locked group
    }
    return keys;
}

void TvConfig::Private::writeRaw(
    const QString &group, const QString &key, const QByteArray &raw, TvConfigBase::WriteConfigFlags writeFlags)
{
    if (key.isEmpty()) {
        qCWarning(tvConfigLog) << "TvConfig: an entry without a key is not written, in" << name << "group" << group;
        return;
    }
    // A lock on the entry or on its group in any layer blocks the write.
    if (lookup(group, key, false).immutable || isGroupImmutable(group)) {
        qCWarning(tvConfigLog) << "TvConfig: entry" << key << "of group" << group << "in" << name
                               << "is locked and stays as it is";
        return;
    }
    const auto git = user().groups.constFind(group);
    if (git != user().groups.cend()) {
        const auto pit = git->plain.constFind(key);
        // The write is skipped only when the user layer already holds the same raw bytes and no
        // translation of the key, so a value equal to a system file's is still written to the user
        // layer.
        if (pit != git->plain.cend() && pit->raw == raw && !git->localized.contains(key))
            return; // unchanged: nothing to write
    }
    TvConfigFormat::setEntry(user().doc, group, key, raw);
    user().rebuildIndex();
    // Without Persistent the change lives only in memory: sync() never writes it, and the next
    // successful sync, which replaces the user layer with the merged file, drops it.
    if (writeFlags & TvConfigBase::Persistent) {
        pending.push_back(Op {Op::Set, group, key, raw});
        dirty = true;
    }
}

void TvConfig::Private::deleteEntry(const QString &group, const QString &key, TvConfigBase::WriteConfigFlags writeFlags)
{
    if (lookup(group, key, false).immutable || isGroupImmutable(group)) {
        qCWarning(tvConfigLog) << "TvConfig: entry" << key << "of group" << group << "in" << name
                               << "is locked and is not deleted";
        return;
    }
    const auto git = user().groups.constFind(group);
    // A key the user layer lacks is left alone, so values from system files stay visible.
    if (git == user().groups.cend() || !git->keyOrder.contains(key))
        return;
    TvConfigFormat::deleteEntry(user().doc, group, key);
    user().rebuildIndex();
    if (writeFlags & TvConfigBase::Persistent) {
        pending.push_back(Op {Op::Delete, group, key, {}});
        dirty = true;
    }
}

void TvConfig::Private::deleteGroup(const QString &group, TvConfigBase::WriteConfigFlags writeFlags)
{
    if (isGroupImmutable(group)) {
        qCWarning(tvConfigLog) << "TvConfig: group" << group << "in" << name << "is locked and is not deleted";
        return;
    }
    // Likewise only a group in the user layer is deleted; system files keep theirs.
    if (!user().groups.contains(group))
        return;
    TvConfigFormat::deleteGroup(user().doc, group);
    user().rebuildIndex();
    if (writeFlags & TvConfigBase::Persistent) {
        pending.push_back(Op {Op::DeleteGroup, group, {}, {}});
        dirty = true;
    }
}

bool TvConfig::Private::sync()
{
    // Nothing queued counts as success.
    if (!dirty)
        return true;
    TvConfigLayer &layer = user();
    // A pathless user layer cannot be written; the queue and the dirty flag stay.
    if (layer.path.isEmpty())
        return false;
    if (!layer.readable) {
        qCWarning(tvConfigLog) << "TvConfig: not writing" << layer.path
                               << "because it could not be read; the changes are lost";
        // The queue is dropped so the destructor does not try again.
        pending.clear();
        dirty = false;
        return false;
    }
    // Start from what is on disk now, so that changes made meanwhile by others survive ours.
    TvConfigFormat::Document doc;
    QFile current(layer.path);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly)) {
            qCWarning(tvConfigLog) << "TvConfig: cannot read" << layer.path << ":" << current.errorString()
                                   << "- not writing it";
            // Unlike the unreadable-layer case the queue stays, so a later sync() can retry.
            return false;
        }
        doc = TvConfigFormat::parse(current.readAll(), layer.path);
        current.close();
    }
    // Replaying in the order of the calls makes the last operation on each key decide its outcome.
    for (const Op &op : pending) {
        switch (op.kind) {
        case Op::Set:
            TvConfigFormat::setEntry(doc, op.group, op.key, op.raw);
            break;
        case Op::Delete:
            TvConfigFormat::deleteEntry(doc, op.group, op.key);
            break;
        case Op::DeleteGroup:
            TvConfigFormat::deleteGroup(doc, op.group);
            break;
        }
    }

    const QFileInfo info(layer.path);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(tvConfigLog) << "TvConfig: cannot create the folder" << info.absolutePath();
        return false;
    }
    // Whether the file is new is read before QSaveFile creates anything.
    const bool isNew = !info.exists();
    QSaveFile file(layer.path);
    // Unbuffered: a short write must show here. Buffered, QSaveFile commits a truncated file when
    // the disk fills up or a size limit is reached.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(tvConfigLog) << "TvConfig: cannot write" << layer.path << ":" << file.errorString();
        return false;
    }
    if (isNew) // settings can be personal; a new file is for its owner only
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = TvConfigFormat::serialize(doc);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(tvConfigLog) << "TvConfig: cannot write" << layer.path << ":" << file.errorString()
                               << "- the file stays as it was";
        file.cancelWriting();
        return false;
    }
    // The user layer becomes exactly what was written, changes made by others included.
    layer.doc = std::move(doc);
    layer.rebuildIndex();
    pending.clear();
    dirty = false;
    return true;
}

TvConfig::TvConfig(const QString &fileName, OpenFlags flags, QStandardPaths::StandardLocation location)
{
    const QString name = fileName.isEmpty() ? Private::applicationFileName(QStringLiteral("rc")) : fileName;
    const QStringList system = (flags & CascadeConfig) ? Private::systemFilePaths(name, location) : QStringList();
    d.reset(new Private(name, Private::userFilePath(name, location), system, flags));
}

TvConfig::TvConfig(Private *dd) : d(dd) { }

TvConfig::~TvConfig()
{
    // Queued changes are written on destruction; a failure there is only logged by sync().
    if (d && d->dirty)
        d->sync();
}

std::shared_ptr<TvConfig> TvConfig::sharedSelf() const
{
    // Returning no owner makes group() fall back to a group holding this raw pointer.
    return {};
}

QString TvConfig::name() const
{
    return d->name;
}

QString TvConfig::filePath() const
{
    return d->user().path;
}

QStringList TvConfig::groupList() const
{
    QStringList result;
    for (const TvConfigLayer &layer : d->layers) {
        for (const QString &group : layer.groupOrder) {
            // Only groups that have keys are listed, in first-seen order across the layers.
            if (!result.contains(group) && d->groupExists(group))
                result.append(group);
        }
    }
    return result;
}

bool TvConfig::hasGroup(QAnyStringView group) const
{
    return d->groupExists(group.toString());
}

TvConfigGroup TvConfig::group(QAnyStringView group)
{
    if (auto owner = sharedSelf())
        return TvConfigGroup(std::static_pointer_cast<TvSharedConfig>(owner), group);
    return TvConfigGroup(this, group);
}

const TvConfigGroup TvConfig::group(QAnyStringView group) const
{
    // The const overload reuses the non-const one and returns its group as const.
    return const_cast<TvConfig *>(this)->group(group);
}

void TvConfig::deleteGroup(QAnyStringView group, WriteConfigFlags flags)
{
    d->deleteGroup(group.toString(), flags);
}

bool TvConfig::isGroupImmutable(QAnyStringView group) const
{
    return d->isGroupImmutable(group.toString());
}

bool TvConfig::sync()
{
    return d->sync();
}

bool TvConfig::isDirty() const
{
    // Stays true while persistent changes wait, also after a sync() that failed but kept its
    // queue.
    return d->dirty;
}
