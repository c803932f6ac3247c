#include <Vemo/platform/tvadjustingscrollarea.h>

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

class TvAdjustingScrollArea::Private
{
public:
    // Set on the first size hint after a widget was given (setWidget() is not virtual).
    QPointer<QWidget> watchedWidget;
};

TvAdjustingScrollArea::TvAdjustingScrollArea(QWidget *parent) : QScrollArea(parent), d(std::make_unique<Private>())
{
    setWidgetResizable(true);
}

TvAdjustingScrollArea::~TvAdjustingScrollArea() = default;

QSize TvAdjustingScrollArea::sizeHint() const
{
    QWidget *content = widget();
    if (!content) {
        return QScrollArea::sizeHint();
    }
    // The area's widget may have been exchanged since the last call: follow the current one.
    if (d->watchedWidget != content) {
        auto self = const_cast<TvAdjustingScrollArea *>(this);
        if (d->watchedWidget) {
            d->watchedWidget->removeEventFilter(self);
        }
        d->watchedWidget = content;
        content->installEventFilter(self);
    }
    const int frame = 2 * frameWidth();
    QSize hint = content->sizeHint() + QSize(frame, frame);
    hint.rwidth() += verticalScrollBar()->sizeHint().width();
    if (const QScreen *s = screen()) {
        hint = hint.boundedTo(s->availableSize());
    }
    return hint;
}

QSize TvAdjustingScrollArea::minimumSizeHint() const
{
    QWidget *content = widget();
    if (!content) {
        return QScrollArea::minimumSizeHint();
    }
    // As wide as the widget needs, so that only vertical scrolling is ever needed.
    QSize hint = QScrollArea::minimumSizeHint();
    hint.setWidth(std::max(
        hint.width(), content->minimumSizeHint().width() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width()));
    if (const QScreen *s = screen()) {
        hint = hint.boundedTo(s->availableSize());
    }
    return hint;
}

bool TvAdjustingScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}
