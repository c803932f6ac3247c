// Vemo::ProgressBar: the display states (no progress, normal, busy) driven step by step, the
// busy animation in real time, and where its diagnostics go.

#include <Vemo/widgets/progressbar.h>

#include "support/logcapture.h"
#include "support/timefactor.h"

#include <QTest>
#include <QTimer>

using Vemo::ProgressBar;

namespace {

// Runs one step of a script on the bar. "tick" is one beat of the busy animation; "base N" sets
// the value through the QProgressBar interface, as the animation or a QProgressDialog does.
void run(ProgressBar &bar, const QString &step)
{
    // Words are split on single spaces; n(i) uses QStringList::value, so a missing word gives an
    // empty string and toInt yields 0.
    const QStringList w = step.split(QLatin1Char(' '));
    const auto n = [&w](int i) { return w.value(i).toInt(); };
    if (w[0] == QLatin1String("value")) {
        bar.setValue(n(1));
    } else if (w[0] == QLatin1String("max")) {
        bar.setMaximum(n(1));
    } else if (w[0] == QLatin1String("reset")) {
        bar.reset();
    } else if (w[0] == QLatin1String("range")) {
        bar.setRange(n(1), n(2));
    } else if (w[0] == QLatin1String("progress")) {
        // The message argument is ignored; "progress4" passes 7 as the extra argument to check
        // that the four-argument overload lands in the same state.
        bar.slotProgress(QStringLiteral("ignored"), n(1), n(2));
    } else if (w[0] == QLatin1String("progress4")) {
        bar.slotProgress(QStringLiteral("ignored"), 7, n(1), n(2));
    } else if (w[0] == QLatin1String("base")) {
        // The cast calls QProgressBar's non-virtual setValue, so the value changes without
        // ProgressBar's own setValue running.
        static_cast<QProgressBar &>(bar).setValue(n(1));
    } else if (w[0] == QLatin1String("tick")) {
        // Invoked by name through the meta-object; if slotBusyTimerTick stops being a slot or
        // invokable, invokeMethod returns false and the step fails.
        QVERIFY(QMetaObject::invokeMethod(&bar, "slotBusyTimerTick"));
    } else {
        // QFAIL and QVERIFY here return only from run, which is why states() checks
        // currentTestFailed after every step.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

QTimer *busyTimer(ProgressBar &bar)
{
    // The first QTimer child is taken as the busy timer; states() uses it without a null check, so
    // every bar must own one from construction on.
    return bar.findChild<QTimer *>();
}

} // namespace

class ProgressBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void states_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("busy");

        // -1 is what QProgressBar::reset leaves with a minimum of 0: minimum minus one, meaning
        // nothing shown.
        QTest::newRow("new bar shows no progress") << QStringList() << -1 << 0 << 100 << false;
        QTest::newRow("value in range is shown") << QStringList {"value 40"} << 40 << 0 << 100 << false;
        QTest::newRow("negative value resets") << QStringList {"value 40", "value -1"} << -1 << 0 << 100 << false;
        QTest::newRow("reset after progress") << QStringList {"value 40", "reset"} << -1 << 0 << 100 << false;
        QTest::newRow("value with maximum 0 starts busy") << QStringList {"max 0", "value 0"} << 0 << 0 << 0 << true;
        // Trace: value 0, then each tick adds 5, giving 5 and then 10.
        QTest::newRow("busy steps by 5 a beat")
            << QStringList {"max 0", "value 0", "tick", "tick"} << 10 << 0 << 0 << true;
        QTest::newRow("maximum 0 without a value stays reset")
            << QStringList {"max 0", "tick"} << -1 << 0 << 0 << false;
        // Trace: one tick gives 5; setting maximum 0 again neither restarts nor resets, so 5
        // remains and the timer keeps running.
        QTest::newRow("same maximum changes nothing")
            << QStringList {"max 0", "value 0", "tick", "max 0"} << 5 << 0 << 0 << true;
        // Trace: value 20 is remembered, a tick moves the shown value to 25, and maximum 100
        // restores 20.
        QTest::newRow("maximum 100 ends busy with the remembered value")
            << QStringList {"max 0", "value 20", "tick", "max 100"} << 20 << 0 << 100 << false;
        QTest::newRow("maximum 100 after the animation ran past it")
            << QStringList {"max 0", "value 20", "base 150", "max 100"} << 20 << 0 << 100 << false;
        // The range is changed through setRange while busy; the timer only notices at the next
        // beat, which stops it and keeps value 0.
        QTest::newRow("range set behind its back ends busy at the next beat")
            << QStringList {"max 0", "value 0", "range 0 100", "tick"} << 0 << 0 << 100 << false;
        QTest::newRow("reset ends busy") << QStringList {"max 0", "value 0", "tick", "reset"} << -1 << 0 << 0 << false;
        QTest::newRow("base reset ends busy at the next beat")
            << QStringList {"max 0", "value 0", "base -1", "tick"} << -1 << 0 << 0 << false;

        // A job reports current of total steps.
        QTest::newRow("job progress 3 of 10") << QStringList {"progress 3 10"} << 3 << 0 << 10 << false;
        QTest::newRow("job progress with message type") << QStringList {"progress4 3 10"} << 3 << 0 << 10 << false;
        QTest::newRow("job progress of unknown total is busy") << QStringList {"progress 7 0"} << 7 << 0 << 0 << true;
        QTest::newRow("job progress 0 of 0 is busy") << QStringList {"progress 0 0"} << 0 << 0 << 0 << true;
        // 12 of 10 is clamped to the total, 10.
        QTest::newRow("job progress past the total shows the total")
            << QStringList {"progress 12 10"} << 10 << 0 << 10 << false;
        QTest::newRow("job progress after busy ends the animation")
            << QStringList {"progress 0 0", "tick", "tick", "progress 4 8"} << 4 << 0 << 8 << false;
        QTest::newRow("job progress steps forward")
            << QStringList {"progress 1 4", "progress 2 4", "progress 4 4"} << 4 << 0 << 4 << false;
    }

    void states()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, value);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(bool, busy);
        // A fresh bar for each row, so no state carries over between scripts.
        ProgressBar bar;
        for (const QString &step : steps) {
            run(bar, step);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
        QCOMPARE(bar.value(), value);
        QCOMPARE(bar.minimum(), minimum);
        QCOMPARE(bar.maximum(), maximum);
        QCOMPARE(busyTimer(bar)->isActive(), busy);
    }

    void busyAnimationRuns()
    {
        ProgressBar bar;
        bar.setMaximum(0);
        bar.setValue(0);
        // At 100 ms a beat, 15 needs at least three beats, about 300 ms; the long scaled timeout
        // allows for slow machines.
        QCOMPARE(busyTimer(bar)->interval(), 100);
        QVERIFY(busyTimer(bar)->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(bar.value() >= 15, Vemo::Test::scaledMs(30000));
        // The animation only ever moves in steps of 5.
        QCOMPARE(bar.value() % 5, 0);

        bar.setMaximum(100);
        QVERIFY(!busyTimer(bar)->isActive());
        // Ending busy brings back 0, the value set before the animation ran.
        QCOMPARE(bar.value(), 0);
        // 250 ms spans more than two beats; an unchanged value shows the timer really stopped.
        QTest::qWait(Vemo::Test::scaledMs(250));
        QCOMPARE(bar.value(), 0);
    }

    void diagnosticsGoToTheUiCategory()
    {
        {
            // Off unless the logging rules switch them on.
            Vemo::Test::LogCapture quiet;
            ProgressBar bar;
            bar.setValue(40);
            QVERIFY(quiet.records().isEmpty());
        }
        // Only this capture enables the UI category, so the message must come from setValue
        // through that category.
        Vemo::Test::LogCapture capture({QStringLiteral("org.travo.nimbe.vemo_ui")});
        ProgressBar bar;
        bar.setValue(40);
        QVERIFY(capture.messages(QStringLiteral("org.travo.nimbe.vemo_ui"))
                .contains(QStringLiteral("Vemo::ProgressBar::setValue( 40 )")));
    }
};

QTEST_MAIN(ProgressBarTest)
#include "tst_progressbar.moc"
