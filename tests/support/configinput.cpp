#include "support/configinput.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

QWidget *Vemo::Test::inputLabelled(const QWidget *root, const QString &labelText)
{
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
        lineEdit = input->findChild<QLineEdit *>();
    }
    if (!lineEdit) {
        QFAIL("no line edit to type into");
    }
    lineEdit->setFocus();
    QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lineEdit, Qt::Key_Backspace);
    QTest::keyClicks(lineEdit, text);
}
