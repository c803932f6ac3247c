#pragma once

// The limits of the waits in the tests. A wait in a test is a guard against a hang, never a
// speed test: it is generous, and it grows with VEMO_TEST_TIME_FACTOR (default 1), the same
// factor that tests/support/run-test.sh applies to its own limits, for a machine that is slower
// or busier than usual:
//
//     QTRY_VERIFY_WITH_TIMEOUT(view->isEnabled(), Vemo::Test::scaledMs(30000));
//     QVERIFY(spy.wait(Vemo::Test::scaledMs(30000)));
//
// A check of a duration (a debounce, a delayed show) checks an order or a lower bound, which no
// factor needs.

namespace Vemo::Test {

// VEMO_TEST_TIME_FACTOR as a number; 1 when unset. A value that is not a positive number ends
// the test with a message that says so.
double timeFactor();

// `milliseconds` times the time factor.
int scaledMs(int milliseconds);

} // namespace Vemo::Test
