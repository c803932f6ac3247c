#pragma once

#include <Vemo/qgpgme/metatypes.h>
#include <Vemo/qgpgme_export.h>

#include <QObject>
#include <QString>

#include <gpgme++/error.h>

#include <memory>

namespace GpgME {
class Context;
}

namespace QGpgME {

class JobPrivate;

// Base of every engine job. An engine job owns its own GpgME::Context from construction, runs
// the engine work in a worker thread and delivers its signals queued in the thread that made it.
// After start() every job emits done() exactly once (also after a cancel or a failed start) and
// then deletes itself.
class QGPGME_EXPORT Job : public QObject
{
    Q_OBJECT
public:
    // A job without an engine context: the base of jobs that only forward to other jobs.
    explicit Job(QObject *parent = nullptr);
    ~Job() override;

    // The job's own context, or null for a job without one (or a null job). Valid from
    // construction until the job is destroyed, so also in result handlers.
    static GpgME::Context *context(Job *job);

    // The engine's audit log of the finished operation as HTML; empty when there is none.
    virtual QString auditLogAsHtml() const;
    // GPG_ERR_NO_DATA when the operation gave no log, GPG_ERR_NOT_IMPLEMENTED when the job or the
    // protocol has no audit log at all; no error when auditLogAsHtml() holds the log.
    virtual GpgME::Error auditLogError() const;

public Q_SLOTS:
    // Cancels the engine operation. A started job still answers, with a cancelled error.
    virtual void slotCancel();

Q_SIGNALS:
    void jobProgress(int current, int total);
    void done();

protected:
    // Subclasses hand in their own private part, derived from JobPrivate (qgpgme/job_p.h), so
    // that a job has one private object and the base stops the worker before any of it goes.
    Job(JobPrivate &dd, QObject *parent);

private:
    friend class JobPrivate;
    std::unique_ptr<JobPrivate> d_ptr;
};

} // namespace QGpgME
