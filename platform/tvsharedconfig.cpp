/*
 * Hands out one configuration object per key through a process-wide registry of weak pointers, so
 * callers that open the same file while another still holds it share one object. openConfig and
 * openStateConfig work out the file path and a key, then findOrCreate, under the registry's mutex,
 * returns a live object for that key or builds one from make() and wrap(). Keys of ordinary files
 * begin with the open flags and those of state files with "state:", so neither kind ever collides
 * with the other.
 */
#include <Vemo/platform/tvsharedconfig.h>

#include <Vemo/platform/tvconfig_p.h>

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, std::weak_ptr<TvSharedConfig>> configs;
};

Registry &registry()
{
    // Never destroyed: objects kept until the end of the process (in static holders, say) write
    // their configuration when they go, which may be after this would have gone.
    static Registry *const r = new Registry;
    return *r;
}

QString stateFolder()
{
    if (QStandardPaths::isTestModeEnabled())
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/state");
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored and the home default is used instead.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

TvSharedConfigPtr findOrCreate(const QString &key, const std::function<TvConfig::Private *()> &make,
    const std::function<TvSharedConfigPtr(TvConfig::Private *)> &wrap)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    // Expired entries are swept on every call, so the hash does not keep keys of files that were
    // opened once and then let go.
    for (auto it = r.configs.begin(); it != r.configs.end();) {
        if (it->expired())
            it = r.configs.erase(it);
        else
            ++it;
    }
    // value() gives an empty weak_ptr for an unknown key, and its lock() is null, so absent and
    // expired keys both fall through to creation.
    if (auto existing = r.configs.value(key).lock())
        return existing;
    // make() and wrap() run while the mutex is held, so two threads opening the same key at once
    // never build two objects.
    TvSharedConfigPtr config = wrap(make());
    r.configs.insert(key, config);
    return config;
}

} // namespace

TvSharedConfig::TvSharedConfig(Private *dd) : TvConfig(dd) { }

TvSharedConfig::~TvSharedConfig() = default;

std::shared_ptr<TvConfig> TvSharedConfig::sharedSelf() const
{
    // Null once no shared_ptr owns the object any more, because weak_from_this() has then expired.
    return std::const_pointer_cast<TvSharedConfig>(weak_from_this().lock());
}

TvSharedConfig::Ptr TvSharedConfig::openConfig(
    const QString &fileName, OpenFlags flags, QStandardPaths::StandardLocation location)
{
    const QString name = fileName.isEmpty() ? Private::applicationFileName(QStringLiteral("rc")) : fileName;
    const QString userPath = Private::userFilePath(name, location);
    // The same file opened with other flags gets an object of its own, since the key starts with
    // the flags' number.
    const QString key = QString::number(int(flags)) + QLatin1Char(':') + userPath;
    return findOrCreate(
        key,
        [&] {
            const QStringList system
                = (flags & CascadeConfig) ? Private::systemFilePaths(name, location) : QStringList();
            return new Private(name, userPath, system, flags);
        },
        [](Private *d) { return Ptr(new TvSharedConfig(d)); });
}

TvSharedConfig::Ptr TvSharedConfig::openStateConfig(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? Private::applicationFileName(QStringLiteral("staterc")) : fileName;
    // An absolute name is only cleaned; a relative one such as "app/x" is placed below the state
    // folder.
    const QString userPath
        = QDir::isAbsolutePath(name) ? QDir::cleanPath(name) : QDir::cleanPath(stateFolder() + QLatin1Char('/') + name);
    const QString key = QStringLiteral("state:") + userPath;
    return findOrCreate(
        key, [&] { return new Private(name, userPath, {}, SimpleConfig); },
        [](Private *d) { return Ptr(new TvSharedConfig(d)); });
}
