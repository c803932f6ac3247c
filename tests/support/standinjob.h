#pragma once

#include <Vemo/qgpgme/job.h>

namespace Vemo::Test {

// A job without engine work for widgets bound to a job: the test emits jobProgress() and done()
// itself (they are public signals) and reads how often the widget cancelled the job.
class StandInJob : public QGpgME::Job
{
    Q_OBJECT
public:
    using QGpgME::Job::Job;

    int cancelCount() const { return cancels; }

public Q_SLOTS:
    void slotCancel() override { ++cancels; }

private:
    int cancels = 0;
};

} // namespace Vemo::Test
