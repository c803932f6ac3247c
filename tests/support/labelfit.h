#pragma once

// Texts that wrap without being changed: the cases every message text is tried with, and checks
// that a label or a text view shows the whole text, laid out as the library lays it out (words
// break at word boundaries, a word too long for a line anywhere).

#include <QString>

class QLabel;
class QTextDocument;
class QWidget;

namespace Vemo::Test {

// Adds the columns "given" (the text handed to the widget), "shown" (that text as the user reads
// and copies it: rich text without its markup, each line break a line feed) and "hrefs" (the
// links' targets, in order), with a row for each kind of text: several lines, <br>, <p>, no-break
// spaces, a link with ">" in an attribute, <style>, a comment, emoji sequences, decomposed Hangul,
// right-to-left text with a path, a long word, escaped key material.
void addWrapCases();

// Empty when the label shows its whole text; otherwise what sticks out, for the failure message.
QString textOutside(const QLabel *label);

// Empty when every line of the laid-out document starts on a character boundary the user sees
// (never inside an emoji sequence, a flag or a Hangul syllable); otherwise where one does not.
QString breakInsideCluster(const QTextDocument &document);

// The links' targets in the document, in order.
QStringList linkTargets(const QTextDocument &document);

// Empty when the window and each of its visible buttons lie within its screen's available area;
// otherwise what does not, for the failure message.
QString outsideScreen(const QWidget *window);

} // namespace Vemo::Test
