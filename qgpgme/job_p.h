#pragma once

// The engine-job machinery shared by the layer's jobs: one worker thread per run, the job's own
// context used only by that worker while it runs, results handed back queued to the job's thread.

#include <Vemo/qgpgme/job.h>

#include <gpgme++/context.h>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace QGpgME {

// The private part of a job. A subclass derives its own private part from this one and hands it
// to Job(JobPrivate &, QObject *); ~Job() stops the worker before the private part is destroyed,
// so a worker never writes into data that has gone.
class JobPrivate
{
public:
    explicit JobPrivate(std::unique_ptr<GpgME::Context> context);
    virtual ~JobPrivate();
    JobPrivate(const JobPrivate &) = delete;

    // The jobs started and not finished yet, of every thread.
    static int runningCount();
    JobPrivate &operator=(const JobPrivate &) = delete;

    static JobPrivate *get(const Job *job) { return job ? job->d_ptr.get() : nullptr; }

    // Runs work in a worker thread with the job's context, then deliver in the job's thread,
    // then done() and the job's deletion. Returns the start error (seams, a second start, no
    // context, inputError: the job's own check of its arguments); after a start error only failedStart runs (queued),
    // then done() and deletion.
    GpgME::Error run(std::function<void(GpgME::Context *)> work, std::function<void()> deliver,
        std::function<void(const GpgME::Error &)> failedStart = {}, const GpgME::Error &inputError = {});

    void cancel();
    bool isCanceled() const { return canceled.load(); }
    // Wakes a held worker and waits for it; used by the destructor and at shutdown.
    void stopWorker();
    // Waits for a worker that has ended or is about to end.
    void joinWorker();
    // Finishes the run in the job's thread: joins the worker, delivers, emits done().
    void finish(bool deleteNow);

    // Called from the worker: the progress reports of the engine, queued to the job.
    void postProgress(int current, int total);
    // Called from the worker: posts f to run in the job's thread.
    void post(std::function<void()> f);

    // Set by the Job constructor that takes this private part.
    Job *q = nullptr;
    std::unique_ptr<GpgME::Context> context;
    std::atomic<bool> canceled {false};
    bool started = false;
    bool finished = false;
    QThread *worker = nullptr;
    std::function<void()> deliverFn;
    // What auditLogAsHtml() and auditLogError() answer; set from the worker's copies after the join.
    QString auditLogHtml;
    GpgME::Error auditLogErr;
    // Written by the worker, read only after joining it.
    bool worked = false;
    QString workerAuditLogHtml;
    GpgME::Error workerAuditLogErr;

private:
    class ProgressForwarder;
    std::unique_ptr<ProgressForwarder> progress;
};

// The private part of job as the subclass's type P.
template<typename P>
P *jobPrivate(const Job *job)
{
    return static_cast<P *>(JobPrivate::get(job));
}

// Whether the engine of this context keeps an audit log (gpgsm does, gpg does not).
bool hasAuditLog(const GpgME::Context *context);

} // namespace QGpgME
