/*
 * Supplies the rows every message-text test runs through and the checks that judge how a widget
 * lays that text out. textOutside rebuilds a QLabel's text in a QTextDocument with the label's
 * font, width and wrap mode. It reports a line that is too wide, then text that is too high, and
 * then hands over to breakInsideCluster, which looks for lines that begin inside a grapheme.
 * linkTargets reads the anchors out of such a document, and outsideScreen checks a window and its
 * visible buttons against the screen's available area. Each check returns an empty string on
 * success and otherwise a description for the failure message.
 */
#include "support/labelfit.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Decides the format the way QLabel does: RichText as set, or AutoText whose text
// Qt::mightBeRichText takes for markup. Every other case is laid out as plain text.
bool isRich(const QLabel *label)
{
    return label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

} // namespace

// Each row holds the text given to the widget, the plain text it must read as, and the expected
// link targets. The long path, the 40-digit fingerprint, the URL and the word made of "name"
// repeated 42 times (168 letters) are the long parts. The word has no break opportunity of its
// own.
void Vemo::Test::addWrapCases()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("hrefs");

    const QString path = QStringLiteral("/home/olivia/Documents/correspondence/2026-12/encrypted-attachments/"
                                        "the-quarterly-report-of-the-northern-region-final-version.pdf.gpg");
    const QString fingerprint = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    const QString url = QStringLiteral("https://keys.example.org/vks/v1/by-fingerprint/") + fingerprint;
    const QString word = QStringLiteral("name").repeated(42);
    const QString nbsp(QChar(0x00A0));
    // A woman technologist with a skin tone (a ZWJ sequence), and the flag of Germany.
    const QString emoji = QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB\U0001F1E9\U0001F1EA");
    // 파일 ("file"), decomposed into its jamo as file names from another system are.
    const QString hangul = QStringLiteral("\u1111\u1161\u110B\u1175\u11AF");

    QTest::newRow("several lines") << QStringLiteral("Could not write the file:\n") + path
                                   << QStringLiteral("Could not write the file:\n") + path << QStringList();
    QTest::newRow("<br>") << QStringLiteral("<b>Cannot write</b><br>") + path << QStringLiteral("Cannot write\n") + path
                          << QStringList();
    QTest::newRow("<p>") << QStringLiteral("<p>The key expired.</p><p>Fingerprint: ") + fingerprint
            + QStringLiteral("</p>")
                         << QStringLiteral("The key expired.\nFingerprint: ") + fingerprint << QStringList();
    // Plain text passes U+00A0 through, so "shown" equals "given" here. A layout may not break the
    // line at those spaces.
    QTest::newRow("no-break spaces") << QStringLiteral("Fingerprint:") + nbsp + fingerprint + QStringLiteral("\nSize:")
            + nbsp + QStringLiteral("3072") + nbsp + QStringLiteral("bits")
                                     << QStringLiteral("Fingerprint:") + nbsp + fingerprint + QStringLiteral("\nSize:")
            + nbsp + QStringLiteral("3072") + nbsp + QStringLiteral("bits")
                                     << QStringList();
    // The ">" inside the quoted title must not end the tag. The link text stays in "shown", and
    // the URL is the only href.
    QTest::newRow("link with > in an attribute")
        << QStringLiteral("Published at <a title=\"a>b\" href=\"") + url + QStringLiteral("\">the key server</a>.")
        << QStringLiteral("Published at the key server.") << QStringList {url};
    // Everything inside <style> is stylesheet and not text, so "shown" keeps only the words around
    // and inside the bold tag.
    QTest::newRow("<style>") << QStringLiteral(
        "<style>b.signature-problem-with-a-long-class-name { color: #c00000; font-family: "
        "monospace; }</style><b class=\"signature-problem-with-a-long-class-name\">Bad</b> "
        "signature") << QStringLiteral("Bad signature")
                             << QStringList();
    // The comment, long word included, must disappear from "shown". Only the link after it yields
    // an href.
    QTest::newRow("comment") << QStringLiteral("<p>Before <!-- ") + word + QStringLiteral(" --><a href=\"") + url
            + QStringLiteral("\">after</a> the comment</p>")
                             << QStringLiteral("Before after the comment") << QStringList {url};
    QTest::newRow("emoji sequences") << QStringLiteral("Signed by ") + emoji.repeated(30)
                                     << QStringLiteral("Signed by ") + emoji.repeated(30) << QStringList();
    QTest::newRow("decomposed Hangul") << QStringLiteral("Cannot open /home/olivia/") + hangul.repeated(40)
            + QStringLiteral(".txt")
                                       << QStringLiteral("Cannot open /home/olivia/") + hangul.repeated(40)
            + QStringLiteral(".txt") << QStringList();
    QTest::newRow("right to left with a path")
        << QStringLiteral("\u05DC\u05D0 \u05E0\u05D9\u05EA\u05DF \u05DC\u05DB\u05EA\u05D5\u05D1 ") + path
        << QStringLiteral("\u05DC\u05D0 \u05E0\u05D9\u05EA\u05DF \u05DC\u05DB\u05EA\u05D5\u05D1 ") + path
        << QStringList();
    QTest::newRow("168-character word") << QStringLiteral("No key for ") + word + QStringLiteral(" was found.")
                                        << QStringLiteral("No key for ") + word + QStringLiteral(" was found.")
                                        << QStringList();
    // The entities decode to literal angle brackets, so "shown" contains "<b>x</b>" as visible
    // text and not as a tag.
    QTest::newRow("escaped key material")
        << QStringLiteral("<b>Signed by</b> Olivia &lt;") + word
            + QStringLiteral("@example.org&gt; &lt;b&gt;x&lt;/b&gt;")
        << QStringLiteral("Signed by Olivia <") + word + QStringLiteral("@example.org> <b>x</b>") << QStringList();
}

QString Vemo::Test::textOutside(const QLabel *label)
{
    // The available width is contentsRect minus the margin on the left and on the right. For
    // example, a 300 px contentsRect with margin 4 leaves 292 px.
    const int width = label->contentsRect().width() - 2 * label->margin();
    QTextDocument document;
    document.setDefaultFont(label->font());
    // The document gets no margin of its own because the label's margin has already been taken off
    // the width.
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    // With word wrap on, a word wider than the line may break anywhere. With it off nothing
    // breaks, and an over-long line shows up as idealWidth exceeding the width.
    option.setWrapMode(label->wordWrap() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    if (isRich(label)) {
        document.setHtml(label->text());
    } else {
        document.setPlainText(label->text());
    }
    document.setTextWidth(width);
    // One pixel of slack absorbs rounding between qreal layout sizes and integer widget sizes. For
    // example, idealWidth 292.6 in a 292 px label passes, while 293.5 fails.
    if (document.idealWidth() > width + 1) {
        return QStringLiteral("a line of %1 px in a label %2 px wide").arg(document.idealWidth()).arg(width);
    }
    // The height is read after setTextWidth, so it counts the wrapped lines. It is compared with
    // the full contentsRect height, without subtracting the margin.
    const qreal height = document.documentLayout()->documentSize().height();
    if (height > label->contentsRect().height() + 1) {
        return QStringLiteral("%1 px of text in a label %2 px high").arg(height).arg(label->contentsRect().height());
    }
    // Only text that fits is checked for lines that start inside a grapheme cluster.
    return breakInsideCluster(document);
}

// Walks each block's laid-out lines and checks that every line's textStart is a grapheme boundary.
// A wrap inside an emoji ZWJ sequence, a flag pair or a decomposed Hangul syllable fails this
// check.
QString Vemo::Test::breakInsideCluster(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QString text = block.text();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        for (int i = 1; i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            graphemes.setPosition(start);
            if (!graphemes.isAtBoundary()) {
                return QStringLiteral("a line starts inside a character at %1 of \"%2\"").arg(start).arg(text);
            }
        }
    }
    return {};
}

// Collects the anchorHref of each text fragment in document order. A link split into several
// fragments repeats its href, so an href equal to the last one collected is skipped. Fragments
// without an href do not reset this, so two links to the same target in a row count once.
QStringList Vemo::Test::linkTargets(const QTextDocument &document)
{
    QStringList targets;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!href.isEmpty() && (targets.isEmpty() || targets.constLast() != href)) {
                targets.append(href);
            }
        }
    }
    return targets;
}

QString Vemo::Test::outsideScreen(const QWidget *window)
{
    const QRect screen = window->screen()->availableGeometry();
    // frameGeometry includes the window decoration, so a title bar outside the available area also
    // fails.
    const QRect frame = window->frameGeometry();
    if (!screen.contains(frame)) {
        return QStringLiteral("a window of %1 x %2 at %3, %4 on %5 x %6")
            .arg(frame.width())
            .arg(frame.height())
            .arg(frame.x())
            .arg(frame.y())
            .arg(screen.width())
            .arg(screen.height());
    }
    // A button can lie outside the screen even when the frame fits, for example when it is placed
    // past its window's edge. Each visible button's rectangle is mapped to global coordinates and
    // tested, and hidden buttons are skipped.
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && !screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) {
            return QStringLiteral("the button \"%1\" off the screen").arg(button->text());
        }
    }
    return {};
}
