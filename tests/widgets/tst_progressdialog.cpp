// Vemo::ProgressDialog bound to a real key listing of the fixture home and to stand-in jobs:
// busy while the total is unknown, the job's steps, cancelling by the user, the delayed show and
// the end with the job (done, deleted, or none at all).

#include <Vemo/qgpgme/keylistjob.h>
#include <Vemo/qgpgme/protocol.h>
#include <Vemo/qgpgme/qgpgmetest_p.h>
#include <Vemo/widgets/progressbar.h>
#include <Vemo/widgets/progressdialog.h>

#include "support/labelfit.h"
#include "support/logcapture.h"
#include "support/standinjob.h"
#include "support/timefactor.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include <gpgme++/keylistresult.h>

using Vemo::ProgressDialog;
using Vemo::Test::StandInJob;

namespace {

// Remembers when the watched widget was first shown.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && shownAfter < 0) {
            shownAfter = clock.elapsed();
        }
        return false;
    }
    QElapsedTimer clock;
    qint64 shownAfter = -1;
};

QPushButton *cancelButton(ProgressDialog *dialog)
{
    return dialog->findChild<QPushButton *>();
}

// A key listing of the fixture home with a dialog bound to it; once started it waits in the
// layer's hold until it is released or cancelled.
struct HeldListing
{
    QGpgME::KeyListJob *job = QGpgME::openpgp()->keyListJob();
    QSignalSpy results {job, &QGpgME::KeyListJob::result};
    QPointer<ProgressDialog> dialog = new ProgressDialog(job, QStringLiteral("Listing keys"));
};

void startHeld(HeldListing &listing)
{
    QVERIFY(listing.results.isValid());
    QGpgME::Testing::setHoldJobs(true);
    QCOMPARE(listing.job->start(QStringList()).code(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(QGpgME::Testing::heldJobCount(), 1, Vemo::Test::scaledMs(30000));
}

void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class ProgressDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(QGpgME::openpgp()); }

    void cleanup()
    {
        QGpgME::Testing::resetAll();
        QTest::qWait(Vemo::Test::scaledMs(50));
    }

    void followsRealListing()
    {
        HeldListing listing;
        startHeld(listing);
        QPointer<ProgressDialog> &dialog = listing.dialog;
        QSignalSpy &results = listing.results;

        // The listing tells no total: a busy display while it runs.
        QCOMPARE(dialog->minimum(), 0);
        QCOMPARE(dialog->maximum(), 0);
        QCOMPARE(dialog->labelText(), QStringLiteral("Listing keys"));
        QVERIFY(!dialog->isModal());
        QVERIFY(!dialog->isVisible());

        QGpgME::Testing::releaseHeldJobs();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), Vemo::Test::scaledMs(30000));
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.at(0).at(0).value<GpgME::KeyListResult>().error().code(), 0);
        QVERIFY(!results.at(0).at(1).value<std::vector<GpgME::Key>>().empty());
    }

    void userCancelsRealListing()
    {
        HeldListing listing;
        startHeld(listing);
        QPointer<ProgressDialog> &dialog = listing.dialog;
        QSignalSpy &results = listing.results;
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));

        QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), Vemo::Test::scaledMs(30000));
        QCOMPARE(results.count(), 1);
        QVERIFY(results.at(0).at(0).value<GpgME::KeyListResult>().error().isCanceled());
    }

    void stepsThroughStandInJob()
    {
        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, QStringLiteral("Generating a key"));
        const auto bar = dialog->findChild<Vemo::ProgressBar *>();
        QVERIFY(bar);

        Q_EMIT job.jobProgress(0, 0);
        QCOMPARE(dialog->minimum(), 0);
        QCOMPARE(dialog->maximum(), 0);

        Q_EMIT job.jobProgress(3, 10);
        QCOMPARE(dialog->value(), 3);
        QCOMPARE(dialog->maximum(), 10);
        QCOMPARE(bar->text(), QStringLiteral("30%"));

        Q_EMIT job.jobProgress(10, 10);
        QCOMPARE(dialog->value(), 10);
        QCOMPARE(bar->text(), QStringLiteral("100%"));

        // Nothing resets or closes the dialog at the last step but the job's end.
        processDeferredDeletes();
        QVERIFY(!dialog.isNull());
        Q_EMIT job.done();
        processDeferredDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(job.cancelCount(), 0);
    }

    // The label, such as the file a job works on, is the text given, returned and read out as
    // given; it wraps within a sensible width, a long word anywhere, and shows whole.
    void labelIsKeptWhole_data()
    {
        Vemo::Test::addWrapCases();
        // As the key approval dialog words it, with an address that looks like markup.
        const QString address = QStringLiteral("<b>ada</b>&amp;<a href=\"mailto:x@evil.example\">x</a>@example.org");
        const QString text
            = QStringLiteral("Generating key for '%1'...\n\nThis can take several minutes.").arg(address);
        QTest::newRow("markup in an address") << text << text << QStringList();
    }
    void labelIsKeptWhole()
    {
        QFETCH(QString, given);

        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, given);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));

        const auto label = dialog->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(dialog->labelText(), given);
        QCOMPARE(Vemo::Test::textOutside(label), QString());
        QVERIFY2(dialog->width() <= QFontMetrics(dialog->font()).averageCharWidth() * 100,
            qPrintable(QStringLiteral("%1 px wide").arg(dialog->width())));
        // The label is plain text: markup shows, and is read out, as written.
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), given);

        // A later text is laid out anew.
        dialog->setLabelText(QStringLiteral("Done"));
        QCOMPARE(dialog->labelText(), QStringLiteral("Done"));
        QVERIFY(label->sizeHint().height() < 2 * label->fontMetrics().lineSpacing());

        Q_EMIT job.done();
        processDeferredDeletes();
        QVERIFY(dialog.isNull());
    }

    // A label of 15,200 characters keeps the dialog within the screen with Cancel on it; the
    // label scrolls, so that the whole text can still be read.
    void longLabelFitsTheScreen()
    {
        const QString text
            = QStringLiteral("Encrypting /home/olivia/report-00001.pdf for 12 recipients. ").repeated(250)
            + QStringLiteral("x").repeated(200);
        QCOMPARE(text.size(), 15200);
        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, text);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QCOMPARE(Vemo::Test::outsideScreen(dialog), QString());
        const auto label = dialog->findChild<QLabel *>();
        auto bar = label->findChild<QScrollBar *>();
        QVERIFY(bar && bar->isVisible());
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setPlainText(text);
        document.setTextWidth(label->contentsRect().width() - bar->width());
        QVERIFY(label->contentsRect().height() + bar->maximum() >= int(document.size().height()));
        QCOMPARE(dialog->labelText(), text);
        Q_EMIT job.done();
        processDeferredDeletes();
    }

    // The rest of a long label can be read from the keyboard too: Tab reaches it, and the
    // scrolling keys move it; a label that does not scroll is no stop of Tab.
    void longLabelScrollsByKeyboard()
    {
        const QString text
            = QStringLiteral("Encrypting /home/olivia/report-00001.pdf for 12 recipients. ").repeated(250);
        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, text);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog, Vemo::Test::scaledMs(5000)));
        auto label = dialog->findChild<QLabel *>();
        auto bar = label->findChild<QScrollBar *>();
        QVERIFY(bar && bar->isVisible());
        for (int tab = 0; tab < 4 && QApplication::focusWidget() != label; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), label);
        const auto after = [&](Qt::Key key) {
            QTest::keyClick(label, key);
            return bar->value();
        };
        QCOMPARE(after(Qt::Key_PageDown), bar->pageStep());
        QCOMPARE(after(Qt::Key_Down), bar->pageStep() + bar->singleStep());
        QCOMPARE(after(Qt::Key_Up), bar->pageStep());
        QCOMPARE(after(Qt::Key_PageUp), 0);
        QCOMPARE(after(Qt::Key_End), bar->maximum());
        QCOMPARE(after(Qt::Key_Home), 0);
        // Short again: the label no longer takes the focus by Tab.
        dialog->setLabelText(QStringLiteral("Encrypting a.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), Vemo::Test::scaledMs(5000));
        QVERIFY(!(label->focusPolicy() & Qt::TabFocus));
        Q_EMIT job.done();
        processDeferredDeletes();
    }

    void userCancelsStandInJob()
    {
        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, QStringLiteral("Generating a key"));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
        QPushButton *cancel = cancelButton(dialog);
        QVERIFY(cancel);

        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(job.cancelCount(), 1);
        // It waits for the job to answer the cancel.
        processDeferredDeletes();
        QVERIFY(!dialog.isNull());

        Q_EMIT job.done();
        processDeferredDeletes();
        QVERIFY(dialog.isNull());
        QCOMPARE(job.cancelCount(), 1);
    }

    void goesWithItsJob_data()
    {
        QTest::addColumn<bool>("withJob");
        QTest::newRow("job deleted without done(): the shown dialog goes with it") << true;
        QTest::newRow("no job: one warning, the dialog goes at once") << false;
    }

    void goesWithItsJob()
    {
        QFETCH(bool, withJob);
        const Vemo::Test::LogCapture capture;
        auto job = withJob ? new StandInJob : nullptr;
        QPointer<ProgressDialog> dialog = new ProgressDialog(job, QStringLiteral("Working"));
        if (job) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog, Vemo::Test::scaledMs(5000)));
            processDeferredDeletes();
            QVERIFY(!dialog.isNull());
            delete job;
        }
        processDeferredDeletes();
        QVERIFY(dialog.isNull());
        QStringList warnings;
        for (const Vemo::Test::LogRecord &record : capture.records()) {
            if (record.type == QtWarningMsg) {
                warnings << record.message;
            }
        }
        QCOMPARE(warnings, withJob ? QStringList() : QStringList {"ProgressDialog::ProgressDialog: no job to follow"});
    }

    void showsLate_data()
    {
        QTest::addColumn<int>("jobRuns");
        QTest::addColumn<int>("minimumDuration"); // -1: not set by the caller
        QTest::addColumn<int>("shownAfter"); // -1: never shown

        QTest::newRow("job done after 1 s: never shown") << 1000 << -1 << -1;
        QTest::newRow("job runs 3 s: shown after 2 s") << 3000 << -1 << 2000;
        QTest::newRow("minimum duration 500 ms: shown after 0.5 s") << 1500 << 500 << 500;
        QTest::newRow("minimum duration 0: shown after 2 s") << 2600 << 0 << 2000;
    }

    void showsLate()
    {
        QFETCH(int, jobRuns);
        QFETCH(int, minimumDuration);
        QFETCH(int, shownAfter);

        StandInJob job;
        QPointer<ProgressDialog> dialog = new ProgressDialog(&job, QStringLiteral("Working"));
        const auto watcher = new ShowWatcher(dialog);
        watcher->clock.start();
        if (minimumDuration >= 0) {
            dialog->setMinimumDuration(minimumDuration);
        }
        qint64 shown = -1;
        connect(&job, &QGpgME::Job::done, this, [&] { shown = watcher->shownAfter; });
        QTimer::singleShot(jobRuns, &job, [&job] { Q_EMIT job.done(); }); // not scaled: the job's own time

        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), Vemo::Test::scaledMs(jobRuns + 5000));
        if (shownAfter < 0) {
            QCOMPARE(shown, -1);
        } else {
            // Qt's coarse timers may fire up to 5 % early. Shown while the job still ran: the show
            // and the end of the job are timers of one thread, so a busy machine keeps their order.
            QVERIFY2(shown >= shownAfter * 94 / 100 && shown < jobRuns, qPrintable(QString::number(shown)));
        }
    }
};

QTEST_MAIN(ProgressDialogTest)
#include "tst_progressdialog.moc"
