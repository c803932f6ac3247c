#include <Vemo/widgets/progressbar.h>

#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QTimer>

#include <algorithm>

namespace {
constexpr int busyInterval = 100;
constexpr int busyStep = 5;
} // namespace

namespace Vemo {

class ProgressBar::Private
{
public:
    explicit Private(ProgressBar *q) : busyTimer(new QTimer(q)) { }

    QTimer *busyTimer;
    // The last value given to setValue(); -1 is no progress.
    int realProgress = -1;
};

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent), d(new Private(this))
{
    connect(d->busyTimer, &QTimer::timeout, this, &ProgressBar::slotBusyTimerTick);
    fixup(true);
}

ProgressBar::~ProgressBar() = default;

void ProgressBar::slotProgress(const QString &message, int type, int current, int total)
{
    Q_UNUSED(type);
    slotProgress(message, current, total);
}

void ProgressBar::slotProgress(const QString &message, int current, int total)
{
    Q_UNUSED(message);
    // The report becomes the value within 0..total; reading it as a range would leave the bar
    // empty at every step (the value stays below the minimum).
    const int tot = std::max(total, 0);
    QProgressBar::setRange(0, tot);
    setValue(tot > 0 ? std::clamp(current, 0, tot) : std::max(current, 0));
}

void ProgressBar::setValue(int progress)
{
    qCDebug(vemoUiLogCategory) << "Vemo::ProgressBar::setValue(" << progress << ")";
    d->realProgress = progress;
    fixup(true);
}

void ProgressBar::setMaximum(int total)
{
    qCDebug(vemoUiLogCategory) << "Vemo::ProgressBar::setMaximum(" << total << ")";
    if (total == maximum()) {
        return;
    }
    // The animated value means nothing in the new range; without this the base bar would reset
    // itself once the animation had run past the new maximum and the remembered value would be lost.
    if (d->busyTimer->isActive() && d->realProgress >= 0) {
        QProgressBar::setValue(d->realProgress);
    }
    QProgressBar::setMaximum(total);
    fixup(false);
}

void ProgressBar::reset()
{
    d->realProgress = -1;
    fixup(true);
}

void ProgressBar::setRange(int cur, int tot)
{
    QProgressBar::setRange(cur, tot);
}

void ProgressBar::slotBusyTimerTick()
{
    fixup(false);
    if (d->busyTimer->isActive()) {
        QProgressBar::setValue(value() + busyStep);
    }
}

void ProgressBar::fixup(bool newValue)
{
    const int cur = value();
    const int tot = maximum();
    qCDebug(vemoUiLogCategory) << "Vemo::ProgressBar::startStopBusyTimer() cur =" << cur << "; tot =" << tot
                               << "; real =" << d->realProgress;

    if ((newValue ? d->realProgress : cur) < 0) {
        qCDebug(vemoUiLogCategory) << "(new value) switch to reset";
        d->busyTimer->stop();
        if (newValue) {
            QProgressBar::reset();
        }
        d->realProgress = -1;
    } else if (tot != 0) {
        qCDebug(vemoUiLogCategory) << "(new value) normal progress";
        d->busyTimer->stop();
        if (QProgressBar::value() != d->realProgress) {
            QProgressBar::setValue(d->realProgress);
        }
    } else {
        qCDebug(vemoUiLogCategory) << "(new value) switch or stay in busy";
        if (!d->busyTimer->isActive()) {
            d->busyTimer->start(busyInterval);
            if (newValue) {
                QProgressBar::setValue(d->realProgress);
            }
        }
    }
}

} // namespace Vemo
