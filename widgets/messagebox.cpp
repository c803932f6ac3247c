/*
 * Shows information and error messages that can carry a button for an audit log entry.
 * showAuditLogButton decides from the entry's error code and text whether that button appears.
 * Without it, the calls fall back to the plain TvMessageBox functions. With it,
 * showMessageBoxWithAuditLogButton builds a Yes/No box whose Yes button opens the log through
 * AuditLogViewer after the box is closed. The WId variants parent the box to a native window
 * through createDialogForWId. create and createAndShow instead return a MessageBoxDialog that is
 * not run here, whose optional user button acts without closing it.
 */
#include <Vemo/widgets/messagebox.h>

#include <Vemo/widgets/auditlogviewer.h>
#include <Vemo/widgets/modalrun_p.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <Vemo/filters/auditlogentry.h>
#include <Vemo/platform/tvcaption_p.h>
#include <Vemo/platform/tvlocalizedstring.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <gpg-error.h>

using namespace Vemo;

namespace {

bool showAuditLogButton(const AuditLogEntry &auditLog)
{
    const auto code = auditLog.error().code();
    if (code == GPG_ERR_NOT_IMPLEMENTED) {
        qCDebug(vemoUiLogCategory) << "not showing audit log button (not supported)";
        return false;
    }
    if (code == GPG_ERR_NO_DATA) {
        qCDebug(vemoUiLogCategory) << "not showing audit log button (GPG_ERR_NO_DATA)";
        return false;
    }
    // A success with an empty log leaves nothing to show. Any other error code gets the button,
    // even when its text is empty.
    if (code == 0 && auditLog.text().isEmpty()) {
        qCDebug(vemoUiLogCategory) << "not showing audit log button (success, but result empty)";
        return false;
    }
    // An error is explained by the button; a log is shown by it.
    return true;
}

QString auditLogButtonText(QMessageBox::Icon icon)
{
    // Error boxes name the button "Diagnostics"; every other icon gets "Show Audit Log".
    if (icon == QMessageBox::Critical) {
        return tvi18nc("@action:button", "Diagnostics");
    }
    return tvi18nc("@action:button The Audit Log is a detailed error log from the gnupg backend", "Show Audit Log");
}

void showMessageBoxWithAuditLogButton(QDialog *dialog, QMessageBox::Icon icon, const QString &text,
    const AuditLogEntry &auditLog, const QString &title, TvMessageBox::Options options)
{
    tvSetCaption(dialog, title);
    // Yes and No are relabelled below as the log button and OK, so the result only has to tell
    // whether the log was asked for.
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, dialog);
    TvGuiItem::assign(buttons->button(QDialogButtonBox::Yes), TvGuiItem(auditLogButtonText(icon)));
    TvGuiItem::assign(buttons->button(QDialogButtonBox::No), TvStandardGuiItem::ok());
    dialog->setModal(true);
    if (options.testFlag(TvMessageBox::WindowModal)) {
        dialog->setWindowModality(Qt::WindowModal);
    }
    // The parent may be gone when the box returns, and the box with it: a press made before still
    // opens the log, then without a parent.
    const QPointer<QWidget> parent = dialog->parentWidget();
    // DefaultToNo makes OK the default button, and NoExec leaves the box set up but not run, since
    // it is run on the next line.
    TvMessageBox::createTvMessageBox(dialog, buttons, icon, text, QStringList(), QString(), nullptr,
        options | TvMessageBox::DefaultToNo | TvMessageBox::NoExec, QString());
    // The box is disposed of before the log opens.
    if (ModalRun(dialog, nullptr).exec() == QDialogButtonBox::Yes) {
        // parent.data() is null if the parent was destroyed while the box ran, so the viewer then
        // opens without a parent.
        AuditLogViewer::showAuditLog(parent.data(), auditLog, QString());
    }
}

// A dialog for a native parent window: the application's widget with that id, else a dialog kept
// on top of the foreign window.
QDialog *createDialogForWId(WId parentId)
{
    QWidget *parent = QWidget::find(parentId);
    auto dialog = new QDialog(parent, Qt::Dialog);
    // With a zero id the dialog simply has no parent. With a foreign id, the dialog's native
    // window is made transient for a QWindow that wraps that id.
    if (!parent && parentId) {
        dialog->setAttribute(Qt::WA_NativeWindow, true);
        if (QWindow *foreign = QWindow::fromWinId(parentId)) {
            dialog->windowHandle()->setTransientParent(foreign);
            // The wrapper window is deleted together with the dialog; since the wrapper is the
            // connection's context, nothing is called if it goes first.
            QObject::connect(dialog, &QObject::destroyed, foreign, &QObject::deleteLater);
        }
    }
    return dialog;
}

class MessageBoxDialog : public QDialog
{
    Q_OBJECT
public:
    MessageBoxDialog(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
        const QString &text, const TvGuiItem &userItem, const QString &title, TvMessageBox::Options options)
        : QDialog(parent)
    {
        tvSetCaption(this, title);
        m_buttonBox = new QDialogButtonBox(buttons, this);
        // A user item without text adds no button, and the box then keeps createTvMessageBox's own
        // handling of clicks.
        if (!userItem.text().isEmpty()) {
            m_userButton = m_buttonBox->addButton(userItem.text(), QDialogButtonBox::ActionRole);
            TvGuiItem::assign(m_userButton, userItem);
        }
        // NoExec is forced on and WindowModal dropped, so createTvMessageBox only sets the box up.
        // For example, WindowModal | DefaultToNo becomes DefaultToNo | NoExec.
        const TvMessageBox::Options setUpOnly
            = (options & ~TvMessageBox::Options(TvMessageBox::NoExec | TvMessageBox::WindowModal))
            | TvMessageBox::NoExec;
        TvMessageBox::createTvMessageBox(
            this, m_buttonBox, icon, text, QStringList(), QString(), nullptr, setUpOnly, QString());
        if (m_userButton) {
            // The user button acts without closing the box.
            disconnect(m_buttonBox, &QDialogButtonBox::clicked, nullptr, nullptr);
            connect(m_buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton *button) {
                if (button == m_userButton) {
                    onUserButtonClicked();
                    return;
                }
                const QDialogButtonBox::StandardButton value = m_buttonBox->standardButton(button);
                // Buttons that are neither the user button nor standard ones do nothing.
                if (value != QDialogButtonBox::NoButton) {
                    done(value);
                }
            });
        }
    }

protected:
    // By default the user button closes the box with the result code 3.
    virtual void onUserButtonClicked() { done(3); }

private:
    QDialogButtonBox *m_buttonBox = nullptr;
    QPushButton *m_userButton = nullptr;
};

class MessageBoxWithAuditLogDialog : public MessageBoxDialog
{
    Q_OBJECT
public:
    MessageBoxWithAuditLogDialog(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
        const QString &text, const TvGuiItem &userItem, const QString &title, TvMessageBox::Options options,
        const AuditLogEntry &auditLog)
        : MessageBoxDialog(parent, buttons, icon, text, userItem, title, options), m_auditLog(auditLog)
    { }

protected:
    // Opens the log next to the box and leaves the box open.
    void onUserButtonClicked() override { AuditLogViewer::showAuditLog(parentWidget(), m_auditLog, QString()); }

private:
    // Kept as a copy, because the dialog outlives the call that created it.
    const AuditLogEntry m_auditLog;
};

QString informationTitle(const QString &caption)
{
    return caption.isEmpty() ? tvi18nc("@title:window", "Information") : caption;
}

QString errorTitle(const QString &caption)
{
    return caption.isEmpty() ? tvi18nc("@title:window", "Error") : caption;
}

} // namespace

void MessageBox::information(QWidget *parent, const QString &text, const AuditLogEntry &auditLog,
    const QString &caption, TvMessageBox::Options options)
{
    if (!showAuditLogButton(auditLog)) {
        TvMessageBox::information(parent, text, caption, QString(), options);
        return;
    }
    // The dialog has no title default of its own, so informationTitle supplies "Information" for
    // an empty caption.
    showMessageBoxWithAuditLogButton(
        new QDialog(parent), QMessageBox::Information, text, auditLog, informationTitle(caption), options);
}

void MessageBox::informationWId(WId parentId, const QString &text, const AuditLogEntry &auditLog,
    const QString &caption, TvMessageBox::Options options)
{
    if (!showAuditLogButton(auditLog)) {
        TvMessageBox::informationWId(parentId, text, caption, QString(), options);
        return;
    }
    showMessageBoxWithAuditLogButton(
        createDialogForWId(parentId), QMessageBox::Information, text, auditLog, informationTitle(caption), options);
}

void MessageBox::error(QWidget *parent, const QString &text, const AuditLogEntry &auditLog, const QString &caption,
    TvMessageBox::Options options)
{
    if (!showAuditLogButton(auditLog)) {
        TvMessageBox::error(parent, text, caption, options);
        return;
    }
    showMessageBoxWithAuditLogButton(
        new QDialog(parent), QMessageBox::Critical, text, auditLog, errorTitle(caption), options);
}

void MessageBox::errorWId(WId parentId, const QString &text, const AuditLogEntry &auditLog, const QString &caption,
    TvMessageBox::Options options)
{
    if (!showAuditLogButton(auditLog)) {
        TvMessageBox::errorWId(parentId, text, caption, options);
        return;
    }
    showMessageBoxWithAuditLogButton(
        createDialogForWId(parentId), QMessageBox::Critical, text, auditLog, errorTitle(caption), options);
}

QDialog *MessageBox::create(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
    const QString &text, const TvGuiItem &userButton, const QString &title, TvMessageBox::Options options)
{
    // The dialog is neither shown nor run here; the caller does both and reads its result.
    return new MessageBoxDialog(parent, buttons, icon, text, userButton, title, options);
}

QDialog *MessageBox::createAndShow(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
    const QString &text, const AuditLogEntry &auditLog, const QString &title, TvMessageBox::Options options)
{
    // Without an audit log button the user item has no text, so the dialog is a plain box.
    const TvGuiItem userButton = showAuditLogButton(auditLog) ? TvGuiItem(auditLogButtonText(icon)) : TvGuiItem();
    // The title is passed through as given, without the "Information" or "Error" default used by
    // the functions above.
    auto dialog = new MessageBoxWithAuditLogDialog(parent, buttons, icon, text, userButton, title, options, auditLog);
    // Shown without waiting for an answer; the caller receives the dialog and handles its result.
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

#include "messagebox.moc"
