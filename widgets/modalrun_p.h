#pragma once

// Modal dialogs run on behalf of an object that may be deleted while they are up. Private to the
// library; not installed.
//
// A nested event loop runs every other event: the deletion of the object that asked for the dialog
// (its owner), of the owner's window, or of the dialog. So the dialog always lives on the heap and
// is watched, the owner is watched, and code after the dialog touches nothing of an owner that went.

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QFileDialog;

namespace Vemo {

// One dialog run in a nested event loop for an owner (usually `this` of the member that asks), for
// callers that need the answer before they return:
//
//     ModalRun run(new QDialog(this), this);
//     ... fill run.dialog() ...
//     const std::optional<int> result = run.exec();
//     if (!result) {
//         return; // the owner is gone: touch nothing of it
//     }
//
// The ModalRun owns the dialog and deletes it when it goes out of scope, unless it went before.
class ModalRun
{
public:
    // owner may be null when nothing but the dialog is involved; dialog must not be null.
    ModalRun(QDialog *dialog, const QObject *owner);
    ~ModalRun();
    ModalRun(const ModalRun &) = delete;
    ModalRun &operator=(const ModalRun &) = delete;

    // Runs the dialog modally. The result it finished with (done(), accept(), reject()), also when
    // it was deleted right after that; QDialog::Rejected when it was deleted without an answer.
    // std::nullopt when the owner was deleted meanwhile.
    [[nodiscard]] std::optional<int> exec();

    // The dialog; null once it was deleted.
    template<typename Dialog = QDialog>
    Dialog *dialog() const
    {
        return qobject_cast<Dialog *>(m_dialog.data());
    }

    // Runs a file dialog (on the heap) for owner and deletes it. The chosen name as QFileDialog's
    // static functions give it, empty when the user cancelled; std::nullopt when owner went away.
    [[nodiscard]] static std::optional<QString> chooseFile(QFileDialog *dialog, const QObject *owner);

    // Calls blocking, which runs a nested event loop of its own (a message box of the platform
    // layer, a dialog's constructor that may show one), on behalf of owner (not null). False when
    // owner was deleted meanwhile.
    template<typename Blocking>
    [[nodiscard]] static bool guarded(const QObject *owner, Blocking &&blocking)
    {
        const QPointer<const QObject> guard(owner);
        std::forward<Blocking>(blocking)();
        return !guard.isNull();
    }

    // For callers that need not wait: opens dialog (on the heap, not owned here) with open(), without
    // a nested loop. finished gets the result each time the dialog finishes, or QDialog::Rejected,
    // from the event loop, when the dialog is deleted without having finished (so whoever waits for
    // the outcome gets one). Nothing reaches an owner that was deleted.
    static void open(QDialog *dialog, const QObject *owner, std::function<void(int)> finished);

private:
    QPointer<QDialog> m_dialog;
    QPointer<const QObject> m_owner;
    const bool m_hasOwner;
};

} // namespace Vemo
