vemo_add_test(keydebug SOURCES tst_keydebug.cpp)
