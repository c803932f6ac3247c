#include <Vemo/platform/tvcolorschememanager.h>

#include <QMutex>
#include <QMutexLocker>

class TvColorSchemeManager::Private
{
public:
    mutable QMutex mutex;
    QString activeSchemeId;
};

TvColorSchemeManager::TvColorSchemeManager() : d(new Private) { }

TvColorSchemeManager::~TvColorSchemeManager() = default;

TvColorSchemeManager *TvColorSchemeManager::instance()
{
    // Never destroyed: objects that go at the end of the process may still need it.
    static TvColorSchemeManager &manager = *new TvColorSchemeManager;
    return &manager;
}

QString TvColorSchemeManager::activeSchemeId() const
{
    QMutexLocker locker(&d->mutex);
    return d->activeSchemeId;
}

void TvColorSchemeManager::activateScheme(const QString &schemeId)
{
    QMutexLocker locker(&d->mutex);
    d->activeSchemeId = schemeId;
}
