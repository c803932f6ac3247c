/*
 * Prepares QTextDocuments so that long text wraps even inside words, and sizes them between a
 * minimum and a maximum width. TvKeptText maps between the characters of a kept text and document
 * positions. TvBreakableTextLabel draws its text through its own QTextDocument and shows a child
 * vertical scroll bar when the text is taller than its area. Private::document() rebuilds that
 * document whenever the text, format, font or alignment differ from those it was built from; the
 * size hints, heightForWidth, resizing and painting all go through it. layOut() places the bar and
 * sets its range before painting, and wheel and key scrolling reach the bar only while it is
 * visible.
 */
#include <Vemo/platform/tvbreakabletext_p.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

void tvSetBreakableText(QTextDocument *document, const QString &text, bool richText)
{
    // Only the wrap mode changes, so an alignment set on the default option earlier is kept; a
    // word wider than the line is broken inside rather than overflowing.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    if (richText) {
        document->setHtml(text);
    } else {
        document->setPlainText(text);
    }
}

QSize tvBreakableTextSize(QTextDocument *document, int minimumWidth, int maximumWidth)
{
    // A text width of -1 turns wrapping off, so idealWidth() gives the unwrapped width. If
    // minimumWidth exceeds maximumWidth the lower bound becomes maximumWidth, so std::clamp never
    // gets a low above its high. Example: an ideal width of 612.3 with bounds 0..480 becomes 480,
    // and the height is then measured wrapped to 480.
    document->setTextWidth(-1);
    const int natural = int(std::ceil(document->idealWidth()));
    const int width = std::clamp(natural, std::min(minimumWidth, maximumWidth), maximumWidth);
    document->setTextWidth(width);
    return {width, int(std::ceil(document->size().height()))};
}

int tvBreakableTextMaximumWidth(const QWidget *widget)
{
    // About 80 average characters, but no more than half of the screen's available width: 7 px
    // characters give 560, or 500 on a screen 1000 px wide.
    const int characters = widget->fontMetrics().averageCharWidth() * 80;
    const QScreen *screen = widget->screen();
    return screen ? std::min(characters, screen->availableSize().width() / 2) : characters;
}

qsizetype TvKeptText::offsetOf(int position) const
{
    // positions ascends, so a binary search finds the first kept character at or after position; a
    // position beyond them all gives positions.size(), which part() clamps.
    return std::lower_bound(positions.begin(), positions.end(), position) - positions.begin();
}

QString TvKeptText::part(int from, int to) const
{
    // A reversed or empty range gives an empty string. Example: for "a\r\nb" the positions are
    // 0,1,1,2,3, so part(1, 2) finds offsets 1 and 3 and returns the CR LF pair.
    const qsizetype start = std::min(offsetOf(from), text.size());
    return text.mid(start, std::max<qsizetype>(0, std::min(offsetOf(to), text.size()) - start));
}

TvKeptText tvKeptPlainText(const QString &given)
{
    // A plain text takes one document position per character, except that a CR LF pair makes
    // one paragraph break.
    TvKeptText kept {given, {}};
    // One extra entry for the end position pushed after the loop.
    kept.positions.reserve(given.size() + 1);
    int position = 0;
    for (qsizetype i = 0; i < given.size(); ++i) {
        kept.positions.push_back(position);
        // The CR of a CR LF pair shares its position with the LF, so the two together take one
        // position.
        if (!(given.at(i) == u'\r' && i + 1 < given.size() && given.at(i + 1) == u'\n')) {
            ++position;
        }
    }
    // The end position lets offsetOf() map the document's end to one past the last character.
    kept.positions.push_back(position);
    return kept;
}

TvKeptText tvKeptRichText(const QTextDocument *document)
{
    const QString raw = document->toRawText();
    TvKeptText kept;
    kept.text.reserve(raw.size());
    kept.positions.reserve(raw.size() + 1);
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QChar c = raw.at(i);
        switch (c.unicode()) {
        // Paragraph and line separators and the table or frame marks all become newlines in the
        // kept text.
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0: // the start of a table or frame
        case 0xFDD1: // its end
            c = QLatin1Char('\n');
            break;
        case QChar::ObjectReplacementCharacter:
            // The document marks an image or another object so; such a mark has an object format.
            cursor.setPosition(int(i) + 1);
            if (cursor.charFormat().isImageFormat() || cursor.charFormat().objectType() != QTextFormat::NoObject) {
                // An object mark is dropped from both text and positions, so positions skips i;
                // offsetOf(i) then lands on the next kept character.
                continue;
            }
            break;
        default:
            break;
        }
        kept.text.push_back(c);
        kept.positions.push_back(int(i));
    }
    kept.positions.push_back(int(raw.size()));
    return kept;
}

class TvBreakableTextLabel::Private
{
public:
    // Laid out for the label's current text, format, font and alignment: QLabel::setText() is not
    // virtual, so the inputs are compared at each use.
    QTextDocument &document(const TvBreakableTextLabel *label)
    {
        const QString text = label->text();
        const bool richText
            = label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        const QFont font = label->font();
        // Only the horizontal alignment goes into the document; vertical alignment is applied in
        // paintEvent.
        const Qt::Alignment alignment = label->alignment() & Qt::AlignHorizontal_Mask;
        // Any changed input rebuilds the document from scratch; otherwise the same document comes
        // back with whatever text width was set on it last.
        if (!doc || text != shownText || richText != shownRich || font != shownFont || alignment != shownAlignment) {
            doc = std::make_unique<QTextDocument>();
            // With no document margin the document size is the text alone, and frame() accounts
            // for the label's margins.
            doc->setDocumentMargin(0);
            doc->setDefaultFont(font);
            QTextOption option = doc->defaultTextOption();
            option.setAlignment(alignment);
            doc->setDefaultTextOption(option);
            tvSetBreakableText(doc.get(), text, richText);
            shownText = text;
            shownRich = richText;
            shownFont = font;
            shownAlignment = alignment;
        }
        return *doc;
    }

    static QSize frame(const TvBreakableTextLabel *label)
    {
        const QMargins margins = label->contentsMargins();
        // Contents margins plus QLabel's margin on both sides: margins of 2 and a margin of 3 give
        // 10 by 10.
        return {margins.left() + margins.right() + 2 * label->margin(),
            margins.top() + margins.bottom() + 2 * label->margin()};
    }

    // The tallest the text is shown before it scrolls.
    static int maximumHeight(const TvBreakableTextLabel *label)
    {
        const QScreen *screen = label->screen();
        // Half the screen's available height; with no screen there is no limit.
        return screen ? screen->availableSize().height() / 2 : QWIDGETSIZE_MAX;
    }

    // Lays the document out for the label's text area and shows the scroll bar when it does not fit.
    QRect layOut(TvBreakableTextLabel *label)
    {
        QRect area
            = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        QTextDocument &document = this->document(label);
        // At least 1, because a negative text width would turn wrapping off.
        document.setTextWidth(std::max(1, area.width()));
        int height = int(std::ceil(document.size().height()));
        // An area of zero height never scrolls.
        const bool scrolls = height > area.height() && area.height() > 0;
        if (scrolls) {
            const int barWidth = bar->sizeHint().width();
            // The bar takes its width from the text, so the document is wrapped again, narrower
            // and possibly taller, and the range uses that new height. Example: text 300 high in
            // an area 200 high gives a range of 0..100 and a page step of 200.
            area.setWidth(std::max(1, area.width() - barWidth));
            document.setTextWidth(area.width());
            height = int(std::ceil(document.size().height()));
            bar->setGeometry(area.right() + 1, area.top(), barWidth, area.height());
            bar->setRange(0, std::max(0, height - area.height()));
            bar->setPageStep(area.height());
            bar->setSingleStep(label->fontMetrics().lineSpacing());
        } else {
            bar->setRange(0, 0);
        }
        // The focus policy changes only when the bar's visibility flips, so ownFocusPolicy holds
        // the policy from before scrolling began and is restored once.
        if (bar->isVisibleTo(label) != scrolls) {
            bar->setVisible(scrolls);
            // A text that scrolls can be reached by Tab and scrolled by keys; one that does not
            // keeps the focus policy it had.
            if (scrolls) {
                ownFocusPolicy = label->focusPolicy();
                label->setFocusPolicy(Qt::FocusPolicy(ownFocusPolicy | Qt::StrongFocus));
            } else {
                label->setFocusPolicy(ownFocusPolicy);
            }
        }
        return area;
    }

    // A child of the label, so Qt parenting deletes it.
    QScrollBar *bar = nullptr;
    Qt::FocusPolicy ownFocusPolicy = Qt::NoFocus;
    // Null until document() first builds it; the shown fields below record the inputs it was built
    // from.
    std::unique_ptr<QTextDocument> doc;
    QString shownText;
    bool shownRich = false;
    QFont shownFont;
    Qt::Alignment shownAlignment;
};

TvBreakableTextLabel::TvBreakableTextLabel(QWidget *parent) : QLabel(parent), d(std::make_unique<Private>())
{
    setWordWrap(true);
    d->bar = new QScrollBar(Qt::Vertical, this);
    d->bar->setObjectName(QStringLiteral("tv_breakabletext_scrollbar"));
    d->bar->hide();
    // Any scroll repaints, and paintEvent offsets the document by the bar's value.
    connect(d->bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    QSizePolicy policy = sizePolicy();
    // Lets layouts give the label more height when it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TvBreakableTextLabel::~TvBreakableTextLabel() = default;

QSize TvBreakableTextLabel::sizeHint() const
{
    // The text keeps its natural width up to the maximum. When it is taller than half the screen,
    // the height is capped and the width grows by the bar's width, so the text wraps at the same
    // width beside the bar.
    QSize size = tvBreakableTextSize(&d->document(this), 0, tvBreakableTextMaximumWidth(this));
    const int maximumHeight = Private::maximumHeight(this);
    if (size.height() > maximumHeight) {
        size = {size.width() + d->bar->sizeHint().width(), maximumHeight};
    }
    return size + Private::frame(this);
}

QSize TvBreakableTextLabel::minimumSizeHint() const
{
    // At most 20 average characters wide, or narrower for a short text, with the height that width
    // needs.
    const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 20);
    return {width, heightForWidth(width)};
}

bool TvBreakableTextLabel::hasHeightForWidth() const
{
    return true;
}

int TvBreakableTextLabel::heightForWidth(int width) const
{
    const QSize frame = Private::frame(this);
    QTextDocument &document = d->document(this);
    // This rewraps the shared document; layOut() sets its width again before painting.
    document.setTextWidth(std::max(1, width - frame.width()));
    const int height = int(std::ceil(document.size().height()));
    return std::min(height, Private::maximumHeight(this)) + frame.height();
}

void TvBreakableTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The base class handles the resize first, then the bar is placed for the new contents rect.
    d->layOut(this);
}

void TvBreakableTextLabel::wheelEvent(QWheelEvent *event)
{
    if (d->bar->isVisible()) {
        // While the bar is visible it takes the wheel; otherwise QLabel's handling applies.
        QCoreApplication::sendEvent(d->bar, event);
        return;
    }
    QLabel::wheelEvent(event);
}

void TvBreakableTextLabel::keyPressEvent(QKeyEvent *event)
{
    static constexpr std::pair<int, QAbstractSlider::SliderAction> actions[] {
        {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum},
    };
    // Only keys without modifiers scroll, so shortcuts that use modifiers still reach QLabel.
    if (d->bar->isVisible() && event->modifiers() == Qt::NoModifier) {
        const auto found = std::find_if(
            std::begin(actions), std::end(actions), [event](const auto &entry) { return entry.first == event->key(); });
        if (found != std::end(actions)) {
            d->bar->triggerAction(found->second);
            event->accept();
            return;
        }
    }
    QLabel::keyPressEvent(event);
}

void TvBreakableTextLabel::paintEvent(QPaintEvent *)
{
    // The text may have changed since the last layout: QLabel::setText() is not virtual.
    const QRect area = d->layOut(this);
    QTextDocument &document = d->document(this);
    // The text starts above the area by the scrolled amount.
    int top = area.top() - d->bar->value();
    const int height = int(std::ceil(document.size().height()));
    if (alignment().testFlag(Qt::AlignVCenter)) {
        // The shift applies only to text shorter than the area; max(0, ...) keeps taller text
        // anchored at the top. Example: an area 100 high with text 60 high under AlignVCenter
        // moves down 20.
        top += std::max(0, (area.height() - height) / 2);
    } else if (alignment().testFlag(Qt::AlignBottom)) {
        top += std::max(0, area.height() - height);
    }
    QPainter painter(this);
    painter.translate(area.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // Text takes the colour of the label's foreground role rather than the palette's Text role.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    // The clip is in document coordinates, so only the slice of the text that lies inside the area
    // is drawn.
    context.clip = QRectF(0, area.top() - top, area.width(), area.height());
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
    if (hasFocus()) {
        // Shows where the scrolling keys go.
        painter.resetTransform();
        painter.setClipping(false);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
