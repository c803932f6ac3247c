vemo_add_test(tst_lookups SOURCES tst_lookups.cpp GNUPG)
