vemo_add_test(dn SOURCES tst_dn.cpp)
