#include "support/labelfit.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QTextDocument>

namespace {

bool isRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

} // namespace

QString Vemo::Test::textOutside(const QLabel *label)
{
    const int width = label->contentsRect().width() - 2 * label->margin();
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    if (isRich(label)) {
        document.setHtml(label->text());
    } else {
        document.setPlainText(label->text());
    }
    document.setTextWidth(width);
    // A word the layout cannot break runs past the text width.
    if (document.idealWidth() > width + 1) {
        return QStringLiteral("a line of %1 px in a label %2 px wide").arg(document.idealWidth()).arg(width);
    }
    const qreal height = document.documentLayout()->documentSize().height();
    if (height > label->contentsRect().height() + 1) {
        return QStringLiteral("%1 px of text in a label %2 px high").arg(height).arg(label->contentsRect().height());
    }
    return {};
}

QString Vemo::Test::readableText(const QLabel *label)
{
    QString text = label->text();
    if (isRich(label)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.remove(QChar(0x200B));
}

void Vemo::Test::selectAll(QLabel *label)
{
    // Selection positions count the characters shown, not those of the markup.
    QTextDocument document;
    if (isRich(label)) {
        document.setHtml(label->text());
    } else {
        document.setPlainText(label->text());
    }
    label->setSelection(0, document.characterCount() - 1);
}
