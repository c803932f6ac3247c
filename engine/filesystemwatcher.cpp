/*
 * Watches paths and everything below added directories, turning QFileSystemWatcher signals into
 * sorted, de-duplicated batches. addPaths expands directories breadth-first into all their
 * entries, records each absolute path in knownFiles and hands them to the watcher. A directory
 * signal relists it and treats entries absent from knownFiles as new, watching them; a file signal
 * updates knownFiles. Both put paths into the pending sets and call handleTimer, which emits at
 * once with delay 0 or restarts a single-shot timer. The inner QFileSystemWatcher exists only
 * while enabled, so enabling rebuilds it from the stored paths, rescans directories and reconnects
 * its signals.
 */
#include <Vemo/engine/filesystemwatcher.h>

#include <Vemo/engine/vemo_debug_p.h>

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace {

// Wildcard patterns, compiled once when they are added: a listing tests every name against all
// of them.
class PatternList
{
public:
    // Patterns only accumulate; nothing removes one once added.
    void add(const QStringList &patterns)
    {
        for (const QString &pattern : patterns) {
            m_expressions.push_back(QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive));
        }
    }

    bool isEmpty() const { return m_expressions.empty(); }

    // An empty list matches nothing, so an empty blacklist ignores no name.
    bool matches(const QString &name) const
    {
        return std::any_of(m_expressions.cbegin(), m_expressions.cend(),
            [&name](const QRegularExpression &expression) { return expression.match(name).hasMatch(); });
    }

private:
    std::vector<QRegularExpression> m_expressions;
};

} // namespace

class Vemo::FileSystemWatcher::Private
{
public:
    Private(FileSystemWatcher *qq, const QStringList &initialPaths);

    void onFileChanged(const QString &path);
    void onDirectoryChanged(const QString &path);
    void onTimeout();
    void handleTimer();
    void connectWatcher();

    bool isIgnored(const QString &name) const;
    QStringList listDirectory(const QString &path) const;
    QStringList resolveRecursively(const QStringList &paths);

    FileSystemWatcher *const q;
    // Null while disabled, which is what isEnabled tests; each new watcher needs connectWatcher
    // because connections die with the old one.
    std::unique_ptr<QFileSystemWatcher> watcher;
    // With a nonzero interval each change restarts it, so a burst of changes closer together than
    // the delay gives one batch after the last change.
    QTimer timer;
    // Ordered so onDirectoryChanged can take a set_difference against a sorted listing.
    std::set<QString> knownFiles;
    // Sets drop repeated paths within one batch and give the ascending emission order.
    std::set<QString> pendingDirectories;
    std::set<QString> pendingFiles;
    // What is being watched, kept so a watcher rebuilt by setEnabled can be given the same paths.
    QStringList paths;
    PatternList blacklist;
    PatternList whitelist;
    // Canonical paths of the directories already entered: keeps directory links from looping.
    std::set<QString> enteredDirectories;
};

Vemo::FileSystemWatcher::Private::Private(FileSystemWatcher *qq, const QStringList &initialPaths)
    : q(qq), paths(initialPaths)
{
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, q, [this]() { onTimeout(); });
}

// Only the file name is tested: with whitelist "*.asc", "key.ASC" passes and "notes.txt" is
// ignored; a blacklist match wins over the whitelist.
bool Vemo::FileSystemWatcher::Private::isIgnored(const QString &name) const
{
    return blacklist.matches(name) || (!whitelist.isEmpty() && !whitelist.matches(name));
}

QStringList Vemo::FileSystemWatcher::Private::listDirectory(const QString &path) const
{
    const QDir dir(path);
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    names.erase(std::remove_if(names.begin(), names.end(), [this](const QString &name) { return isIgnored(name); }),
        names.end());
    // Sorting the names also sorts the resulting paths, since all share the same directory prefix;
    // set_difference in onDirectoryChanged relies on this order.
    std::sort(names.begin(), names.end());
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : std::as_const(names)) {
        result.append(dir.absoluteFilePath(name));
    }
    return result;
}

// Breadth-first: returns every entry below the given directories, files and subdirectories alike,
// but not the directories themselves; a given file fails the exists check and adds nothing.
QStringList Vemo::FileSystemWatcher::Private::resolveRecursively(const QStringList &level)
{
    QStringList result;
    QStringList current = level;
    while (!current.isEmpty()) {
        QStringList next;
        for (const QString &path : std::as_const(current)) {
            if (!QDir(path).exists()) {
                continue;
            }
            // Resolves links, so a link to an already entered directory adds nothing and a cycle
            // stops.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!enteredDirectories.insert(canonical).second) {
                continue;
            }
            next += listDirectory(path);
        }
        result += next;
        current = std::move(next);
    }
    return result;
}

void Vemo::FileSystemWatcher::Private::onFileChanged(const QString &path)
{
    if (isIgnored(QFileInfo(path).fileName())) {
        return;
    }
    qCDebug(vemoLogCategory) << q << "- file changed:" << path;
    // A vanished file is forgotten, so if it reappears a directory listing reports it as new
    // again.
    if (QFileInfo::exists(path)) {
        knownFiles.insert(path);
    } else {
        knownFiles.erase(path);
    }
    pendingFiles.insert(path);
    handleTimer();
}

void Vemo::FileSystemWatcher::Private::onDirectoryChanged(const QString &path)
{
    // Marked as entered so addPaths below does not descend into this directory again through a
    // link among the new entries.
    enteredDirectories.insert(QFileInfo(path).canonicalFilePath());
    const QStringList listed = listDirectory(path);
    QStringList newEntries;
    // Entries only in knownFiles, such as deleted ones, are not reported here; the file signal for
    // them covers that.
    std::set_difference(
        listed.cbegin(), listed.cend(), knownFiles.cbegin(), knownFiles.cend(), std::back_inserter(newEntries));
    if (newEntries.isEmpty()) {
        return;
    }
    for (const QString &entry : std::as_const(newEntries)) {
        qCDebug(vemoLogCategory) << q << "- found new file" << entry;
    }
    pendingFiles.insert(newEntries.cbegin(), newEntries.cend());
    // Makes the new entries known, so the next listing does not report them again; entries inside
    // a new subdirectory become known and watched but are not in this batch.
    q->addPaths(newEntries);
    pendingDirectories.insert(path);
    handleTimer();
}

// With delay 0 the batch is emitted synchronously, from inside the watcher signal that caused it.
void Vemo::FileSystemWatcher::Private::handleTimer()
{
    if (timer.interval() != 0) {
        timer.start();
        return;
    }
    onTimeout();
}

void Vemo::FileSystemWatcher::Private::onTimeout()
{
    // The sets are emptied before emitting, so a change caused by a receiver starts a new batch
    // instead of altering the sets being iterated.
    const std::set<QString> directories = std::exchange(pendingDirectories, {});
    const std::set<QString> files = std::exchange(pendingFiles, {});
    if (directories.empty() && files.empty()) {
        return;
    }
    // A receiver may delete the watcher; stop emitting then.
    const QPointer<FileSystemWatcher> guard(q);
    Q_EMIT q->triggered();
    for (const QString &dir : directories) {
        if (!guard) {
            return;
        }
        Q_EMIT q->directoryChanged(dir);
    }
    for (const QString &file : files) {
        if (!guard) {
            return;
        }
        Q_EMIT q->fileChanged(file);
    }
}

void Vemo::FileSystemWatcher::Private::connectWatcher()
{
    if (!watcher) {
        return;
    }
    QObject::connect(watcher.get(), &QFileSystemWatcher::directoryChanged, q,
        [this](const QString &path) { onDirectoryChanged(path); });
    QObject::connect(
        watcher.get(), &QFileSystemWatcher::fileChanged, q, [this](const QString &path) { onFileChanged(path); });
}

Vemo::FileSystemWatcher::FileSystemWatcher(QObject *parent) : QObject(parent), d(new Private(this, QStringList()))
{
    setEnabled(true);
}

Vemo::FileSystemWatcher::FileSystemWatcher(const QStringList &paths, QObject *parent)
    : QObject(parent), d(new Private(this, paths))
{
    setEnabled(true);
}

Vemo::FileSystemWatcher::~FileSystemWatcher() = default;

void Vemo::FileSystemWatcher::setEnabled(bool enable)
{
    // Keeps a second enable from discarding a working watcher and its connections.
    if (enable == isEnabled()) {
        return;
    }
    if (!enable) {
        // knownFiles is kept, so on re-enabling only entries missing from it are reported as new.
        d->watcher.reset();
        return;
    }
    d->watcher = std::make_unique<QFileSystemWatcher>();
    if (!d->paths.isEmpty()) {
        d->watcher->addPaths(d->paths);
        // A copy, because onDirectoryChanged calls addPaths, which appends to d->paths during the
        // loop.
        const QStringList snapshot = d->paths;
        for (const QString &path : snapshot) {
            if (QFileInfo(path).isDir()) {
                qCDebug(vemoLogCategory) << this << "- checking for new files in" << path;
                d->onDirectoryChanged(path);
            }
        }
    }
    d->connectWatcher();
}

bool Vemo::FileSystemWatcher::isEnabled() const
{
    return d->watcher != nullptr;
}

void Vemo::FileSystemWatcher::setDelay(int delay)
{
    d->timer.setInterval(delay);
}

int Vemo::FileSystemWatcher::delay() const
{
    return d->timer.interval();
}

void Vemo::FileSystemWatcher::addPaths(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return;
    }
    // For example adding "/d" holding "a" and "sub/b" watches "/d", "/d/a", "/d/sub" and
    // "/d/sub/b"; the given paths are used as passed.
    const QStringList newPaths = paths + d->resolveRecursively(paths);
    for (const QString &path : newPaths) {
        qCDebug(vemoLogCategory) << this << "- watching" << path;
    }
    d->paths += newPaths;
    d->knownFiles.insert(newPaths.cbegin(), newPaths.cend());
    if (d->watcher) {
        d->watcher->addPaths(newPaths);
    }
}

void Vemo::FileSystemWatcher::addPath(const QString &path)
{
    addPaths(QStringList(path));
}

void Vemo::FileSystemWatcher::removePaths(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return;
    }
    // Only the listed paths are dropped; entries added below a removed directory stay watched and
    // stay in knownFiles.
    for (const QString &path : paths) {
        d->paths.removeAll(path);
        // Adding the directory again enters it again.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // Empty when the path no longer exists, and then there is nothing to erase.
        if (!canonical.isEmpty()) {
            d->enteredDirectories.erase(canonical);
        }
    }
    if (d->watcher) {
        d->watcher->removePaths(paths);
    }
}

void Vemo::FileSystemWatcher::removePath(const QString &path)
{
    removePaths(QStringList(path));
}

// The new patterns also filter every later listing and file signal; removed paths stay in
// knownFiles.
void Vemo::FileSystemWatcher::blacklistFiles(const QStringList &patterns)
{
    d->blacklist.add(patterns);
    QStringList removed;
    QStringList kept;
    for (const QString &path : std::as_const(d->paths)) {
        // The patterns are file-name patterns; a whole path may match one too.
        if (d->blacklist.matches(QFileInfo(path).fileName()) || d->blacklist.matches(path)) {
            removed.append(path);
        } else {
            kept.append(path);
        }
    }
    d->paths = kept;
    if (d->watcher && !removed.isEmpty()) {
        d->watcher->removePaths(removed);
    }
}

// Only later listings and file signals are filtered; paths already watched stay watched.
void Vemo::FileSystemWatcher::whitelistFiles(const QStringList &patterns)
{
    d->whitelist.add(patterns);
}
