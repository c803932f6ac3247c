#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QTextDocument;

// Texts that wrap without being changed: words break at word boundaries first, and a word too long
// for a line (a file path, a URL, a fingerprint) anywhere, only where it must. Nothing is inserted,
// so what is shown, returned, read out and copied is the text given.

// Fills document with text, as rich text or as plain text, wrapping so.
void tvSetBreakableText(QTextDocument *document, const QString &text, bool richText);

// The size the text of document takes: as wide as its longest line within [minimumWidth,
// maximumWidth] and as high as it then is. The document is left laid out at that width.
QSize tvBreakableTextSize(QTextDocument *document, int minimumWidth, int maximumWidth);

// The widest a wrapped text of widget reads well: 80 average characters, at most half its screen.
int tvBreakableTextMaximumWidth(const QWidget *widget);

// A text as it leaves a text view (copied, read out, navigated), with the document position each
// of its characters stands at: positions[i] for text[i], positions[text.size()] for its end.
struct TvKeptText
{
    QString text;
    std::vector<int> positions;

    // The offset in text of the first character at or after document position.
    qsizetype offsetOf(int position) const;
    // The part of text that the document positions [from, to) show.
    QString part(int from, int to) const;
};

// A plain text given to tvSetBreakableText(): its own characters, its line breaks (CR LF, a lone
// CR, U+2028) as they were given.
TvKeptText tvKeptPlainText(const QString &given);

// A rich text as the user reads it in document: each line and paragraph break, and each start and
// end of a table or frame, a line feed (as Qt's own copy gives them); an image or another object
// nothing (it is no character of the text); everything else (no-break spaces and a U+FFFC the text
// itself holds included) as it stands.
TvKeptText tvKeptRichText(const QTextDocument *document);

// A word-wrapping label that lays out its own text so: text() stays the text given, and so does
// what assistive technology reads from it. A text higher than half the screen scrolls, by the
// mouse wheel and, once the label has the focus (it takes it by Tab then), by keys.
class TvBreakableTextLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TvBreakableTextLabel(QWidget *parent = nullptr);
    ~TvBreakableTextLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Private;
    std::unique_ptr<Private> d;
};
