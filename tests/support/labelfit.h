#pragma once

// Whether a word-wrapping label shows its whole text: every line within the label's width and
// every line within its height, laid out as the label lays it out.

#include <QString>

class QLabel;

namespace Vemo::Test {

// Empty when the label shows its whole text; otherwise what sticks out, for the failure message.
QString textOutside(const QLabel *label);

// The label's text as the user reads it: shown as plain text, without invisible break opportunities.
QString readableText(const QLabel *label);

// Selects the whole text of a label the mouse can select text in, as a user dragging over it does.
void selectAll(QLabel *label);

} // namespace Vemo::Test
