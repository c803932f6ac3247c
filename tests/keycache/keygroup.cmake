vemo_add_test(keygroup SOURCES tst_keygroup.cpp)
