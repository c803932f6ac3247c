/*
 * Folds and unfolds a titled widget by hiding its direct children and capping its maximum height
 * at the title row; unfolding shows again only the children it hid itself. The title height sets
 * both the top contents margin, so the layout starts below the title, and the folded height, and
 * font or style changes recompute both. Clicks, keys and callers all change the state through
 * setExpanded(), which stores the flag, runs apply() and emits expandedChanged(). While folded,
 * child polish and layout request events fold any child that has become visible, so new content
 * stays hidden.
 */
#include <Vemo/platform/tvcollapsiblegroupbox.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>

#include <vector>

class TvCollapsibleGroupBox::Private
{
public:
    explicit Private(TvCollapsibleGroupBox *q) : q(q) { }

    TvCollapsibleGroupBox *const q;
    QString title;
    bool expanded = false;
    // The children the box hid when it folded; unfolding shows exactly these again, so a child
    // the application hid itself stays hidden.
    std::vector<QPointer<QWidget>> hiddenByFolding;

    // The style's check-box indicator width is used as the side of the square arrow, so the arrow
    // follows the style.
    int arrowSize() const { return q->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, q); }

    // The taller of a text line and the arrow, plus 6 pixels; a 17-pixel line and a 13-pixel arrow
    // give 23.
    int titleHeight() const { return std::max(q->fontMetrics().height(), arrowSize()) + 6; }

    // The arrow, 6 pixels, the text advance and 8 more pixels; this is the lower width bound of
    // both size hints and the width of the focus frame.
    int titleWidth() const { return arrowSize() + 6 + q->fontMetrics().horizontalAdvance(title) + 8; }

    // Only the top margin is set, to the title height; the other margins keep what the caller
    // gave.
    void updateMargins()
    {
        QMargins margins = q->contentsMargins();
        margins.setTop(titleHeight());
        q->setContentsMargins(margins);
    }

    // Windows and already hidden children are skipped, so the list only ever holds widgets this
    // box hid, and a second fold pass cannot record a child twice.
    void fold(QWidget *child)
    {
        if (child->isWindow() || child->isHidden()) {
            return;
        }
        hiddenByFolding.emplace_back(child);
        child->hide();
    }

    void foldAll()
    {
        // Direct children only: grandchildren disappear with their hidden parent.
        for (QWidget *child : q->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            fold(child);
        }
    }

    void apply()
    {
        if (expanded) {
            // A child deleted while folded has a null QPointer and is skipped.
            for (const QPointer<QWidget> &child : hiddenByFolding) {
                if (child) {
                    child->show();
                }
            }
            hiddenByFolding.clear();
            q->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            foldAll();
            // Folded, the box can never be taller than its title row.
            q->setMaximumHeight(titleHeight());
        }
        // updateGeometry makes the parent layout ask again for the changed size hints.
        q->updateGeometry();
        q->update();
    }
};

TvCollapsibleGroupBox::TvCollapsibleGroupBox(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    d->updateMargins();
    // expanded starts false, so this apply() folds at once: existing children are hidden and the
    // height is capped.
    d->apply();
}

TvCollapsibleGroupBox::~TvCollapsibleGroupBox() = default;

void TvCollapsibleGroupBox::setTitle(const QString &title)
{
    d->title = title;
    setAccessibleName(title);
    // The size hints depend on the title width, so the layout must ask for them again.
    updateGeometry();
    update();
}

QString TvCollapsibleGroupBox::title() const
{
    return d->title;
}

void TvCollapsibleGroupBox::setExpanded(bool expanded)
{
    // Setting the current state does nothing and emits no signal.
    if (expanded == d->expanded) {
        return;
    }
    d->expanded = expanded;
    d->apply();
    Q_EMIT expandedChanged(expanded);
}

bool TvCollapsibleGroupBox::isExpanded() const
{
    return d->expanded;
}

QSize TvCollapsibleGroupBox::sizeHint() const
{
    // Folded, the content counts as zero, so the hint is just the title's width and height.
    const QSize content = d->expanded ? QWidget::sizeHint() : QSize(0, 0);
    return QSize(std::max(content.width(), d->titleWidth()),
        d->expanded ? std::max(content.height(), d->titleHeight()) : d->titleHeight());
}

QSize TvCollapsibleGroupBox::minimumSizeHint() const
{
    const QSize content = d->expanded ? QWidget::minimumSizeHint() : QSize(0, 0);
    return QSize(std::max(content.width(), d->titleWidth()),
        d->expanded ? std::max(content.height(), d->titleHeight()) : d->titleHeight());
}

void TvCollapsibleGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int arrow = d->arrowSize();
    const int titleHeight = d->titleHeight();
    // The arrow sits 2 pixels from the left, centred in the title row; a 23-pixel row and a
    // 13-pixel arrow put it at y 5.
    option.rect = QRect(2, (titleHeight - arrow) / 2, arrow, arrow);
    style()->drawPrimitive(
        d->expanded ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &option, &painter, this);
    const QRect textRect(arrow + 8, 0, width() - arrow - 8, titleHeight);
    painter.setPen(palette().color(QPalette::WindowText));
    // TextShowMnemonic draws an ampersand in the title as an underline of the next character.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, d->title);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame covers only the title, clipped to the widget's width.
        focus.rect = QRect(0, 0, std::min(width(), d->titleWidth()), titleHeight);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TvCollapsibleGroupBox::mousePressEvent(QMouseEvent *event)
{
    // Only left presses within the title row toggle; presses on the content go on to QWidget.
    if (event->button() == Qt::LeftButton && event->position().y() < d->titleHeight()) {
        setExpanded(!d->expanded);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TvCollapsibleGroupBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setExpanded(!d->expanded);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TvCollapsibleGroupBox::event(QEvent *event)
{
    // A widget added while folded (by the layout the application sets, or shown later by a layout
    // through a queued call) is folded as well; both end in a child polish or a layout request.
    if (!d->expanded && (event->type() == QEvent::ChildPolished || event->type() == QEvent::LayoutRequest)) {
        d->foldAll();
    }
    return QWidget::event(event);
}

void TvCollapsibleGroupBox::changeEvent(QEvent *event)
{
    // Both changes can alter titleHeight, so the top margin and, when folded, the height cap are
    // recomputed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        d->updateMargins();
        if (!d->expanded) {
            setMaximumHeight(d->titleHeight());
        }
    }
    QWidget::changeEvent(event);
}
