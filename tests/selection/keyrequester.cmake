vemo_add_test(keyrequester SOURCES tst_keyrequester.cpp GNUPG)
