# Time limits in seconds (see cmake/VemoTestLimits.cmake). They catch hangs: a test that still
# makes progress is never ended by them on a slow or busy machine, and VEMO_TEST_TIME_FACTOR
# stretches them further. Most tests take 1-20 s alone; the longest test function of the suite
# prints nothing for well under a minute on a busy two-core machine.

# A test that prints nothing for this long is stuck.
set(VEMO_TEST_STALL_SECONDS 300)
# No test may run longer than this in all.
set(VEMO_TEST_DEFAULT_SECONDS 1200)

# Longer limits for single tests, when one needs them:
#   set(VEMO_TEST_SECONDS_<test name> <seconds>)
#   set(VEMO_TEST_STALL_SECONDS_<test name> <seconds>)
