#include <Vemo/widgets/progressdialog.h>

#include <Vemo/platform/tvbreakabletext_p.h>
#include <Vemo/qgpgme/job.h>
#include <Vemo/widgets/progressbar.h>
#include <Vemo/widgets/vemo_ui_debug_p.h>

#include <QTimer>

namespace {
constexpr int showAfter = 2000;
}

namespace Vemo {

class ProgressDialog::Private
{
public:
    explicit Private(const QString &text, ProgressBar *bar) : baseText(text), bar(bar) { }

    QString baseText;
    // Owned by the dialog, as its child.
    ProgressBar *bar;
};

ProgressDialog::ProgressDialog(QGpgME::Job *job, const QString &baseText, QWidget *parent, Qt::WindowFlags flags)
    : QProgressDialog(parent, flags), d(new Private(baseText, new ProgressBar(this)))
{
    setBar(d->bar);
    setMinimumDuration(showAfter);
    setAutoReset(false);
    setAutoClose(false);
    // A long label (a file path, say) wraps within a sensible width instead of widening the
    // window, scrolls beyond half the screen's height, and stays the text given. The text is
    // plain, whatever it looks like: callers put addresses and file names into it.
    auto label = new TvBreakableTextLabel(this);
    label->setTextFormat(Qt::PlainText);
    setLabel(label);
    setLabelText(baseText);
    setModal(false);
    setRange(0, 0);

    if (!job) {
        // Nothing would ever end this dialog: it goes before it is shown.
        qCWarning(vemoUiLogCategory) << "ProgressDialog::ProgressDialog: no job to follow";
        deleteLater();
        return;
    }
    if (!connect(job, &QGpgME::Job::jobProgress, this, &ProgressDialog::slotProgress)) {
        qCWarning(vemoUiLogCategory) << "new-style connect failed; connecting to QGpgME::Job::jobProgress the old way";
        connect(job, SIGNAL(jobProgress(int, int)), this, SLOT(slotProgress(int, int)));
    }
    if (!connect(job, &QGpgME::Job::done, this, &ProgressDialog::slotDone)) {
        qCWarning(vemoUiLogCategory) << "new-style connect failed; connecting to QGpgME::Job::done the old way";
        connect(job, SIGNAL(done()), this, SLOT(slotDone()));
    }
    connect(this, &QProgressDialog::canceled, job, &QGpgME::Job::slotCancel);
    // A job deleted without done() would otherwise leave the dialog up for good.
    connect(job, &QObject::destroyed, this, [this]() {
        hide();
        deleteLater();
    });

    // forceShow() shows the dialog once, so this and the timer of setMinimumDuration() may both fire.
    QTimer::singleShot(minimumDuration(), this, &ProgressDialog::forceShow);
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::setMinimumDuration(int ms)
{
    if (0 < ms && ms < minimumDuration()) {
        QTimer::singleShot(ms, this, &ProgressDialog::forceShow);
    }
    QProgressDialog::setMinimumDuration(ms);
}

void ProgressDialog::slotProgress(int current, int total)
{
    qCDebug(vemoUiLogCategory) << "Vemo::ProgressDialog::slotProgress(" << current << "," << total << ")";
    // As for the bar: current is the value and total the maximum, 0 for a busy display.
    d->bar->slotProgress(QString(), current, total);
}

void ProgressDialog::slotDone()
{
    qCDebug(vemoUiLogCategory) << "Vemo::ProgressDialog::slotDone()";
    hide();
    deleteLater();
}

} // namespace Vemo
