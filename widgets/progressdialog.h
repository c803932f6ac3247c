#pragma once

#include <Vemo/vemo_export.h>

#include <QProgressDialog>

#include <memory>

namespace QGpgME {
class Job;
}

namespace Vemo {

// A non-modal progress dialog for one engine job (not owned). It follows the job's progress,
// busy while the total is unknown; it shows itself at the latest two seconds after it was built,
// so a quick job never flashes a window. Cancel cancels the job; when the job is done, or deleted
// without being done, the dialog hides and deletes itself. Built without a job it warns and
// deletes itself without being shown. The label text is plain text, shown as written whatever it
// looks like; a caller that means rich text sets a label of its own with setLabel().
class VEMO_EXPORT ProgressDialog : public QProgressDialog
{
    Q_OBJECT
public:
    ProgressDialog(QGpgME::Job *job, const QString &baseText, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ProgressDialog() override;

public Q_SLOTS:
    // Hides QProgressDialog::setMinimumDuration(): a time shorter than the current one also
    // shows the dialog once it has passed, whatever the job reports meanwhile.
    void setMinimumDuration(int ms);

private Q_SLOTS:
    void slotProgress(int current, int total);
    void slotDone();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
