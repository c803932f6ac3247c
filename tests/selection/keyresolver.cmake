vemo_add_test(keyresolver SOURCES tst_keyresolver.cpp GNUPG)
