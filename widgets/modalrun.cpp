#include <Vemo/widgets/modalrun_p.h>

#include <QFileDialog>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Vemo;

ModalRun::ModalRun(QDialog *dialog, const QObject *owner) : m_dialog(dialog), m_owner(owner), m_hasOwner(owner) { }

ModalRun::~ModalRun()
{
    delete m_dialog.data();
}

std::optional<int> ModalRun::exec()
{
    int result = QDialog::Rejected;
    if (m_dialog) {
        // The answer counts even when the dialog goes right after it, e.g. with its parent.
        const QMetaObject::Connection answer
            = QObject::connect(m_dialog, &QDialog::finished, [&result](int value) { result = value; });
        m_dialog->exec();
        if (m_dialog) {
            QObject::disconnect(answer);
        }
    }
    if (m_hasOwner && !m_owner) {
        return std::nullopt;
    }
    return result;
}

std::optional<QString> ModalRun::chooseFile(QFileDialog *dialog, const QObject *owner)
{
    // As the static functions: local files, the name in local form.
    dialog->setSupportedSchemes({QStringLiteral("file")});
    ModalRun run(dialog, owner);
    const std::optional<int> result = run.exec();
    if (!result) {
        return std::nullopt;
    }
    const QFileDialog *const chosen = run.dialog<QFileDialog>();
    if (*result != QDialog::Accepted || !chosen) {
        return QString();
    }
    const QUrl url = chosen->selectedUrls().value(0);
    return url.isLocalFile() || url.isEmpty() ? url.toLocalFile() : url.toString();
}

void ModalRun::open(QDialog *dialog, const QObject *owner, std::function<void(int)> finished)
{
    const auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, owner, [answered, finished](int result) {
        *answered = true;
        finished(result);
    });
    // Deleted unanswered (with its parent, say): the outcome follows once that deletion is over, as
    // whoever is told may be part of what is being deleted.
    QObject::connect(dialog, &QObject::destroyed, owner, [answered, finished, owner]() {
        if (!*answered) {
            QTimer::singleShot(0, owner, [finished]() { finished(QDialog::Rejected); });
        }
    });
    dialog->open();
}
