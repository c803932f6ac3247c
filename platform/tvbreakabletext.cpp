#include <Vemo/platform/tvbreakabletext_p.h>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cmath>

void tvSetBreakableText(QTextDocument *document, const QString &text, bool richText)
{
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
    document->setTextWidth(-1);
    const int natural = int(std::ceil(document->idealWidth()));
    const int width = std::clamp(natural, std::min(minimumWidth, maximumWidth), maximumWidth);
    document->setTextWidth(width);
    return {width, int(std::ceil(document->size().height()))};
}

int tvBreakableTextMaximumWidth(const QWidget *widget)
{
    const int characters = widget->fontMetrics().averageCharWidth() * 80;
    const QScreen *screen = widget->screen();
    return screen ? std::min(characters, screen->availableSize().width() / 2) : characters;
}

QString tvShownText(const QString &rawText)
{
    QString shown = rawText;
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return shown;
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
        const Qt::Alignment alignment = label->alignment() & Qt::AlignHorizontal_Mask;
        if (!doc || text != shownText || richText != shownRich || font != shownFont || alignment != shownAlignment) {
            doc = std::make_unique<QTextDocument>();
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
        return {margins.left() + margins.right() + 2 * label->margin(),
            margins.top() + margins.bottom() + 2 * label->margin()};
    }

    std::unique_ptr<QTextDocument> doc;
    QString shownText;
    bool shownRich = false;
    QFont shownFont;
    Qt::Alignment shownAlignment;
};

TvBreakableTextLabel::TvBreakableTextLabel(QWidget *parent) : QLabel(parent), d(std::make_unique<Private>())
{
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TvBreakableTextLabel::~TvBreakableTextLabel() = default;

QSize TvBreakableTextLabel::sizeHint() const
{
    return tvBreakableTextSize(&d->document(this), 0, tvBreakableTextMaximumWidth(this)) + Private::frame(this);
}

QSize TvBreakableTextLabel::minimumSizeHint() const
{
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
    document.setTextWidth(std::max(1, width - frame.width()));
    return int(std::ceil(document.size().height())) + frame.height();
}

void TvBreakableTextLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextDocument &document = d->document(this);
    document.setTextWidth(area.width());
    int top = area.top();
    const int height = int(std::ceil(document.size().height()));
    if (alignment().testFlag(Qt::AlignVCenter)) {
        top += std::max(0, (area.height() - height) / 2);
    } else if (alignment().testFlag(Qt::AlignBottom)) {
        top += std::max(0, area.height() - height);
    }
    QPainter painter(this);
    painter.translate(area.left(), top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = QRectF(0, 0, area.width(), area.bottom() - top + 1);
    painter.setClipRect(context.clip);
    document.documentLayout()->draw(&painter, context);
}
