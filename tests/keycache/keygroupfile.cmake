vemo_add_test(keygroupfile SOURCES tst_keygroupfile.cpp)
