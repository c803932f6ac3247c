/*
 * Installs itself as an event filter on the application object for as long as it lives, and emits
 * paletteChanged for each application palette change it sees there.
 */
#include <Vemo/widgets/applicationpalettewatcher.h>

#include <QCoreApplication>
#include <QEvent>

ApplicationPaletteWatcher::ApplicationPaletteWatcher(QObject *parent) : QObject(parent)
{
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

ApplicationPaletteWatcher::~ApplicationPaletteWatcher()
{
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

bool ApplicationPaletteWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        Q_EMIT paletteChanged();
    }
    return false;
}
