#pragma once

// Driving the engine configuration's editors as a user does.

#include <QString>

class QWidget;

namespace Vemo::Test {

// The input that the label with exactly this text stands for (its buddy), anywhere below root;
// null when there is none.
QWidget *inputLabelled(const QWidget *root, const QString &labelText);

// Replaces the text of input by typing: input is a line edit, or holds one (spin boxes, file
// name requesters, editable combo boxes). Select all, erase, then one key per character.
void typeInto(QWidget *input, const QString &text);

} // namespace Vemo::Test
