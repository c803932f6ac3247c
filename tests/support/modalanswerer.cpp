#include "support/modalanswerer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace Vemo::Test;

ModalAnswerer::ModalAnswerer(Handler handler) : m_handler(std::move(handler)), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer->start(5);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void ModalAnswerer::ignore(QDialog *dialog)
{
    m_ignored.push_back(dialog);
}

QStringList ModalAnswerer::titles() const
{
    QStringList result;
    for (const SeenDialog &dialog : m_seen) {
        result << dialog.title;
    }
    return result;
}

SeenDialog ModalAnswerer::read(QDialog *dialog)
{
    SeenDialog seen;
    seen.title = dialog->windowTitle();
    // A message box's text is a text view that holds the text given as its "text".
    const QList<QWidget *> widgets = dialog->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        const auto label = qobject_cast<const QLabel *>(widget);
        const QString text = label                                        ? label->text()
            : widget->objectName() == QLatin1String("tv_messagebox_text") ? widget->property("text").toString()
                                                                          : QString();
        if (!text.isEmpty()) {
            seen.texts << text;
        }
    }
    return seen;
}

void ModalAnswerer::poll()
{
    auto *const dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || m_ignored.contains(dialog) || !dialog->isVisible() || m_answering.contains(dialog)) {
        return;
    }
    m_seen.push_back(read(dialog));
    // A handler may wait inside (e.g. for a listing); boxes that come up meanwhile are answered
    // by the nested polls, this dialog is not answered twice.
    m_answering.push_back(dialog);
    const QPointer<QDialog> guard(dialog);
    if (m_handler) {
        m_handler(dialog);
    } else {
        dialog->reject();
    }
    m_answering.removeOne(dialog);
    // A check inside the handler failed and returned early. The dialog is rejected, and so is
    // every later one, without the handler: the test function goes on to its end and reports the
    // failure once, instead of the handler failing again at every poll until time runs out.
    if (QTest::currentTestFailed()) {
        m_handler = {};
        if (guard && guard->isVisible()) {
            guard->reject();
        }
    }
}
