/*
 * Drives configuration widgets as a user would: it finds an input through its label's buddy,
 * replaces a line edit's text by keystrokes, and answers the directory-services dialog or the
 * add-button menu. Each answer comes from a zero-delay single-shot timer started before the
 * opening click, so it fires inside the event loop that the dialog or menu runs.
 */
#include "support/configinput.h"

#include <Vemo/config/directoryserviceswidget.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

QWidget *Vemo::Test::inputLabelled(const QWidget *root, const QString &labelText)
{
    // The first label with exactly this text and a buddy wins; with none, the result is null.
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == labelText && label->buddy()) {
            return label->buddy();
        }
    }
    return nullptr;
}

void Vemo::Test::typeInto(QWidget *input, const QString &text)
{
    auto lineEdit = qobject_cast<QLineEdit *>(input);
    if (!lineEdit && input) {
        // A widget that only wraps a line edit can be passed in as well.
        lineEdit = input->findChild<QLineEdit *>();
    }
    if (!lineEdit) {
        QFAIL("no line edit to type into");
    }
    lineEdit->setFocus();
    // Select-all then Backspace clears the old text, so the typed text replaces it instead of
    // being appended.
    QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lineEdit, Qt::Key_Backspace);
    QTest::keyClicks(lineEdit, text);
}

bool Vemo::Test::editDirectoryServices(QWidget *editButton, const std::function<void(DirectoryServicesWidget *)> &edit,
    QDialogButtonBox::StandardButton answer)
{
    bool opened = false;
    // Held here, so that a dialog that never comes up leaves no timer behind.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, editButton, [&]() {
        auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto widget = dialog ? dialog->findChild<DirectoryServicesWidget *>() : nullptr;
        auto box = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
        // If the dialog lacks any part, it is rejected so the click returns, and opened stays
        // false.
        if (!widget || !box || !box->button(answer)) {
            if (dialog) {
                dialog->reject();
            }
            return;
        }
        opened = true;
        edit(widget);
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    timer.start(0);
    QTest::mouseClick(editButton, Qt::LeftButton);
    return opened;
}

bool Vemo::Test::chooseFromAddMenu(DirectoryServicesWidget *widget, const QString &text)
{
    auto add = widget->findChild<QToolButton *>(QStringLiteral("addButton"));
    QAction *target = nullptr;
    // Without the button or its menu the loop is empty; the last action with the text is kept.
    for (QAction *action : add && add->menu() ? add->menu()->actions() : QList<QAction *>()) {
        if (action->text() == text) {
            target = action;
        }
    }
    if (!target) {
        return false;
    }
    bool picked = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, add, [&]() {
        auto menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        picked = true;
        // The action's centre is given in the menu's own coordinates.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
    });
    timer.start(0);
    QTest::mouseClick(add, Qt::LeftButton);
    return picked;
}
