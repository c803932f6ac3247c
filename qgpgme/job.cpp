#include <Vemo/qgpgme/job.h>

#include <Vemo/qgpgme/job_p.h>
#include <Vemo/qgpgme/qgpgme_debug_p.h>
#include <Vemo/qgpgme/sources_p.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <gpgme++/data.h>
#include <gpgme++/interfaces/progressprovider.h>

#include <gpg-error.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

// Never destroyed, unlike Q_LOGGING_CATEGORY's: objects that go at the end of the process still log.
const QLoggingCategory &QGPGME_LOG()
{
    static const QLoggingCategory *const category = new QLoggingCategory("org.travo.nimbe.libvemo", QtInfoMsg);
    return *category;
}

using namespace QGpgME;

namespace {

// Every job whose worker may still run. Shutdown (aboutToQuit, the application's destruction,
// process exit) stops them all so that no worker outlives gpgme or Qt.
struct Registry
{
    std::mutex mutex;
    std::set<JobPrivate *> running;
    // The application whose end stops the jobs. Guarded, so that a later application made at the
    // same address is hooked again; Qt forgets its post routines at each application's destruction.
    QPointer<QCoreApplication> hookedApplication;
};

Registry &registry();

// Process exit without an application: only join, Qt may be gone already.
struct JoinedAtExit
{
    ~JoinedAtExit()
    {
        Registry &r = registry();
        std::set<JobPrivate *> jobs;
        {
            std::lock_guard lock(r.mutex);
            jobs = r.running;
        }
        for (JobPrivate *job : jobs) {
            job->stopWorker();
        }
    }
};

Registry &registry()
{
    // Never destroyed: a job kept until the end of the process (in a static holder, say) leaves the
    // register when it goes, which may be after the workers were joined at exit.
    static Registry *const r = new Registry;
    static const JoinedAtExit joinedAtExit;
    return *r;
}

void shutdownJobs()
{
    Registry &r = registry();
    std::set<JobPrivate *> jobs;
    {
        std::lock_guard lock(r.mutex);
        jobs = r.running;
    }
    for (JobPrivate *job : jobs) {
        job->cancel();
    }
    // Finishing a job emits its signals, whose receivers may delete other jobs: pick each next
    // job afresh. Jobs of other threads are only cancelled; their own threads answer them.
    std::set<JobPrivate *> skipped;
    while (true) {
        JobPrivate *next = nullptr;
        {
            std::lock_guard lock(r.mutex);
            for (JobPrivate *job : r.running) {
                if (!skipped.count(job)) {
                    next = job;
                    break;
                }
            }
        }
        if (!next) {
            return;
        }
        if (next->q->thread() == QThread::currentThread()) {
            next->finish(true);
        }
        skipped.insert(next);
    }
}

void hookShutdown()
{
    Registry &r = registry();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    {
        std::lock_guard lock(r.mutex);
        if (r.hookedApplication == app) {
            return;
        }
        r.hookedApplication = app;
    }
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &shutdownJobs, Qt::DirectConnection);
    // Runs when this application object is destroyed, also without aboutToQuit.
    qAddPostRoutine(&shutdownJobs);
}

class OpenJobGate final : public _detail::JobGate
{
public:
    constexpr OpenJobGate() = default;
    GpgME::Error started(const GpgME::Error &error) override { return error; }
    std::function<void(const std::atomic<bool> &)> passage() override
    {
        return [](const std::atomic<bool> &) { };
    }
    void canceled() override { }
};

// Constant-initialized, so that it is in place before any code runs and stays until the end.
constinit OpenJobGate openJobGate;

} // namespace

int JobPrivate::runningCount()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return int(r.running.size());
}

std::atomic<_detail::JobGate *> _detail::jobGate {&openJobGate};

class JobPrivate::ProgressForwarder : public GpgME::ProgressProvider
{
public:
    explicit ProgressForwarder(JobPrivate *d) : d(d) { }
    void showProgress(const char *, int, int current, int total) override { d->postProgress(current, total); }
    JobPrivate *const d;
};

bool QGpgME::hasAuditLog(const GpgME::Context *context)
{
    return context && context->protocol() == GpgME::CMS;
}

JobPrivate::JobPrivate(std::unique_ptr<GpgME::Context> ctx) : context(std::move(ctx))
{
    auditLogErr = GpgME::Error::fromCode(hasAuditLog(context.get()) ? GPG_ERR_NO_DATA : GPG_ERR_NOT_IMPLEMENTED);
    workerAuditLogErr = auditLogErr;
    if (context) {
        progress = std::make_unique<ProgressForwarder>(this);
        context->setProgressProvider(progress.get());
    }
}

JobPrivate::~JobPrivate()
{
    stopWorker();
    if (context) {
        context->setProgressProvider(nullptr);
    }
}

void JobPrivate::stopWorker()
{
    if (worker) {
        cancel();
    }
    joinWorker();
}

void JobPrivate::joinWorker()
{
    Registry &r = registry();
    if (worker) {
        worker->wait();
        delete worker;
        worker = nullptr;
    }
    std::lock_guard lock(r.mutex);
    r.running.erase(this);
}

void JobPrivate::cancel()
{
    canceled = true;
    _detail::jobGate.load()->canceled();
    if (context && started && !finished) {
        // Thread-safe in GPGME: marks the running operation for cancellation.
        context->cancelPendingOperation();
    }
}

void JobPrivate::postProgress(int current, int total)
{
    post([this, current, total] { Q_EMIT q->jobProgress(current, total); });
}

void JobPrivate::post(std::function<void()> f)
{
    // Queued events die with the job, so a late report never reaches a deleted one.
    QMetaObject::invokeMethod(q, std::move(f), Qt::QueuedConnection);
}

GpgME::Error JobPrivate::run(std::function<void(GpgME::Context *)> work, std::function<void()> deliver,
    std::function<void(const GpgME::Error &)> failedStart, const GpgME::Error &inputError)
{
    if (started) {
        return GpgME::Error::fromCode(GPG_ERR_INV_STATE);
    }
    _detail::JobGate *const gate = _detail::jobGate.load();
    GpgME::Error error = gate->started(inputError);
    started = true;
    if (!error && !context) {
        error = GpgME::Error::fromCode(GPG_ERR_NOT_SUPPORTED);
    }
    if (error) {
        qCDebug(QGPGME_LOG) << "Job::start: failed to start:" << error.asString();
        finished = true;
        post([this, error, failedStart] {
            if (failedStart) {
                failedStart(error);
            }
            Q_EMIT q->done();
            q->deleteLater();
        });
        return error;
    }

    hookShutdown();
    deliverFn = std::move(deliver);
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        r.running.insert(this);
    }
    worker = QThread::create([this, work = std::move(work), passage = gate->passage()] {
        passage(canceled);
        if (!canceled) {
            worked = true;
            work(context.get());
            if (hasAuditLog(context.get()) && !canceled) {
                GpgME::Data log;
                workerAuditLogErr = context->getAuditLog(log, GpgME::Context::HtmlAuditLog);
                if (!workerAuditLogErr) {
                    log.seek(0, SEEK_SET);
                    workerAuditLogHtml = QString::fromStdString(log.toString());
                    if (workerAuditLogHtml.isEmpty()) {
                        workerAuditLogErr = GpgME::Error::fromCode(GPG_ERR_NO_DATA);
                    }
                }
            }
        }
        post([this] { finish(false); });
    });
    worker->start();
    return {};
}

void JobPrivate::finish(bool deleteNow)
{
    if (finished) {
        return;
    }
    finished = true;
    joinWorker();
    if (worked) {
        auditLogHtml = workerAuditLogHtml;
        auditLogErr = workerAuditLogErr;
    }
    if (deliverFn) {
        deliverFn();
    }
    QPointer<Job> guard(q);
    Q_EMIT q->done();
    if (guard) {
        if (deleteNow) {
            delete q;
        } else {
            q->deleteLater();
        }
    }
}

Job::Job(QObject *parent) : Job(*new JobPrivate(nullptr), parent) { }

Job::Job(JobPrivate &dd, QObject *parent) : QObject(parent), d_ptr(&dd)
{
    d_ptr->q = this;
    registerMetaTypes();
}

Job::~Job()
{
    // The subclasses' data lives in d_ptr and the worker writes into it: stop the worker first.
    d_ptr->stopWorker();
}

GpgME::Context *Job::context(Job *job)
{
    return job ? job->d_ptr->context.get() : nullptr;
}

QString Job::auditLogAsHtml() const
{
    return d_ptr->auditLogHtml;
}

GpgME::Error Job::auditLogError() const
{
    return d_ptr->auditLogErr;
}

void Job::slotCancel()
{
    d_ptr->cancel();
}
