#!/usr/bin/env bash
# check-test-waits-forms.sh CHECK
# The check of the tests' waits (CHECK: check-test-waits.sh) lists every form of an unscaled
# bound a test writes: one line of a test source per form, each of which the check must name.
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests"
# One wait per line; the line numbers are the forms' numbers below.
cat >"$work/tests/tst_forms.cpp" <<'EOF'
void forms()
{
    QTimer::singleShot(60000, cache.get(), [this] { cache->setKeys({}); });
    watchdog.start(20000);
    QEventLoop loop; QTimer::singleShot(5000, &loop, &QEventLoop::quit); loop.exec();
    QDeadlineTimer deadline = 5000;
    deadline.setRemainingTime(5000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QThread::msleep(3000);
    QTest::qSleep(2000);
    while (clock.elapsed() < 5000) { QCoreApplication::processEvents(); }
    semaphore.tryAcquire(1, 5000);
    timer.setInterval(30000);
}
EOF
out=$("$check" "$work" 2>&1)
status=0
for line in $(seq 3 13); do
    if ! grep -q "tst_forms.cpp:$line:" <<<"$out"; then
        echo "FAIL: not listed: line $line: $(sed -n "${line}p" "$work/tests/tst_forms.cpp" | sed 's/^ *//')"
        status=1
    fi
done
((status == 0)) && echo "every form is listed"
exit $status
