#pragma once

#include <Vemo/vemo_export.h>

#include <QProgressBar>

#include <memory>

namespace Vemo {

// A progress bar that remembers the last real progress value and, while its maximum is 0 (the
// total is not known yet), runs a busy animation of its own.
//
// The slots below hide QProgressBar's functions of the same names: a caller that goes through a
// QProgressBar pointer reaches the base versions and bypasses the remembered value.
class VEMO_EXPORT ProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);
    ~ProgressBar() override;

public Q_SLOTS:
    // A job's progress report: current of total steps. A total of 0 or less (unknown) keeps the
    // bar busy. The message and type are not shown.
    void slotProgress(const QString &message, int type, int current, int total);
    void slotProgress(const QString &message, int current, int total);

    // -1 (or any negative value) means no progress.
    void setValue(int progress);
    void setMaximum(int total);
    void reset();
    void setRange(int cur, int tot);

private Q_SLOTS:
    void slotBusyTimerTick();

private:
    void fixup(bool newValue);

    class Private;
    std::unique_ptr<Private> d;
};

} // namespace Vemo
