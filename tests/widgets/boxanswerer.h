#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <functional>

// Answers the modal dialogs a call opens, one after the other, as a user would: it notes what each
// box shows and then runs the next answer on it. Boxes beyond the answers are rejected (and noted).
class BoxAnswerer
{
public:
    struct Box
    {
        QString title;
        QString text;
        QStringList buttons; // texts without the "&" of their shortcut
    };
    using Answer = std::function<void(QDialog *)>;

    explicit BoxAnswerer(QList<Answer> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    const QList<Box> &boxes() const { return m_boxes; }

    // Clicks the button with that text (without "&").
    static Answer click(const QString &text)
    {
        return [text](QDialog *dialog) {
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->text().remove(QLatin1Char('&')) == text) {
                    button->click();
                    return;
                }
            }
            dialog->reject();
        };
    }

private:
    void poll()
    {
        auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_last) {
            return;
        }
        m_last = dialog;
        Box box;
        box.title = dialog->windowTitle();
        if (auto text = dialog->findChild<QWidget *>(QStringLiteral("tv_messagebox_text"))) {
            box.text = text->property("text").toString();
        }
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QDialogButtonBox *>(button->parentWidget())) {
                box.buttons << button->text().remove(QLatin1Char('&'));
            }
        }
        m_boxes << box;
        if (m_answers.isEmpty()) {
            dialog->reject();
        } else {
            m_answers.takeFirst()(dialog);
        }
    }

    QList<Answer> m_answers;
    QList<Box> m_boxes;
    QPointer<QDialog> m_last;
    QTimer m_timer;
};
