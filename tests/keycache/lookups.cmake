vemo_add_test(lookups SOURCES tst_lookups.cpp GNUPG)
