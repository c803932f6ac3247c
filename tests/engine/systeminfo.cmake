vemo_add_test(systeminfo SOURCES tst_systeminfo.cpp)
vemo_add_test(secretkeyfile SOURCES tst_secretkeyfile.cpp)
