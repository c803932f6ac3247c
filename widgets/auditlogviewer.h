#pragma once

#include <Vemo/vemo_export.h>

#include <QDialog>

#include <memory>

namespace Vemo {

class AuditLogEntry;

// Shows the engine's audit log of an operation (HTML), copies it to the clipboard and saves it as
// an HTML file. Its size is kept in the application's configuration (group "AuditLogViewer").
class VEMO_EXPORT AuditLogViewer : public QDialog
{
    Q_OBJECT
public:
    explicit AuditLogViewer(const QString &log, QWidget *parent = nullptr);
    ~AuditLogViewer() override;

    // The viewer for the entry's log (deleted when closed, not blocking), or an information box
    // that says why there is none. An empty title gives "GnuPG Audit Log Viewer".
    static void showAuditLog(QWidget *parent, const AuditLogEntry &auditLog, const QString &title = QString());

    void setAuditLog(const QString &log);

    void readConfig();
    void writeConfig();

private Q_SLOTS:
    void slotSaveAs();
    void slotCopyClip();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
