#pragma once

// Driving the engine configuration's editors as a user does.

#include <QDialogButtonBox>
#include <QString>

#include <functional>

class QWidget;

namespace Vemo {
class DirectoryServicesWidget;
}

namespace Vemo::Test {

// The input that the label with exactly this text stands for (its buddy), anywhere below root;
// null when there is none.
QWidget *inputLabelled(const QWidget *root, const QString &labelText);

// Replaces the text of input by typing: input is a line edit, or holds one (spin boxes, file
// name requesters, editable combo boxes). Select all, erase, then one key per character.
void typeInto(QWidget *input, const QString &text);

// Clicks editButton, the button of an LDAP server list's editor, lets edit work on the directory
// services widget of the modal dialog that comes up and answers the dialog with answer. False
// when no such dialog came up.
bool editDirectoryServices(QWidget *editButton, const std::function<void(DirectoryServicesWidget *)> &edit,
    QDialogButtonBox::StandardButton answer = QDialogButtonBox::Ok);

// Opens the widget's Add menu with a click and clicks the entry text; false when the menu did not
// come up or has no such entry.
bool chooseFromAddMenu(DirectoryServicesWidget *widget, const QString &text);

} // namespace Vemo::Test
