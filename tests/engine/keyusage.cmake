vemo_add_test(keyusage SOURCES tst_keyusage.cpp)
