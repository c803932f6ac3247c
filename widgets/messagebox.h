#pragma once

#include <Vemo/vemo_export.h>

#include <Vemo/platform/tvguiitem.h>
#include <Vemo/platform/tvmessagebox.h>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QString>
#include <QWidget>

class QDialog;

namespace Vemo {

class AuditLogEntry;

// Information and error boxes that report the outcome of an engine operation together with its
// audit log: when the log can be shown (or its absence explained), the box offers a button that
// opens it ("Show Audit Log", or "Diagnostics" for errors). The audit log viewer it opens does not
// block and outlives the box.
//
// The text is shown as TvMessageBox shows it: as rich text when it looks like rich text. Text from
// key material (a user ID, a file name, an engine's message) must be escaped with
// QString::toHtmlEscaped() and put into a text marked as rich text ("<qt>...</qt>"), or a user ID
// "<b>x</b>" shows a bold x.
class VEMO_EXPORT MessageBox
{
public:
    MessageBox() = delete;

    // Blocking; an empty caption gives "Information" or "Error".
    static void information(QWidget *parent, const QString &text, const AuditLogEntry &auditLog,
        const QString &caption = QString(), TvMessageBox::Options options = TvMessageBox::NoOption);
    static void informationWId(WId parentId, const QString &text, const AuditLogEntry &auditLog,
        const QString &caption = QString(), TvMessageBox::Options options = TvMessageBox::NoOption);
    static void error(QWidget *parent, const QString &text, const AuditLogEntry &auditLog,
        const QString &caption = QString(), TvMessageBox::Options options = TvMessageBox::NoOption);
    static void errorWId(WId parentId, const QString &text, const AuditLogEntry &auditLog,
        const QString &caption = QString(), TvMessageBox::Options options = TvMessageBox::NoOption);

    // A box set up and not shown, for the caller to own and run. With a user button (an item with
    // a text), that button does not close the box; every standard button closes it with its value.
    static QDialog *create(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
        const QString &text, const TvGuiItem &userButton, const QString &title,
        TvMessageBox::Options options = TvMessageBox::NoOption);
    // A box with the audit-log button when the log can be shown; shown at once (not modal by
    // itself) and owned by the caller. Its audit-log button opens the log each time it is pressed.
    static QDialog *createAndShow(QWidget *parent, QDialogButtonBox::StandardButtons buttons, QMessageBox::Icon icon,
        const QString &text, const AuditLogEntry &auditLog, const QString &title,
        TvMessageBox::Options options = TvMessageBox::NoOption);
};

} // namespace Vemo
