vemo_add_test(keyselectiondialog SOURCES tst_keyselectiondialog.cpp GNUPG)
# Its listings start gpgsm from worker threads; under the sanitizers' allocator a fork can
# rarely deadlock in the child before the engine runs. A short limit lets tools/run-tests try
# such a run again instead of waiting for the general one.
set_tests_properties(tst_selection_keyselectiondialog PROPERTIES TIMEOUT 180)
