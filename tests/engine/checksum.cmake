vemo_add_test(checksum SOURCES tst_checksum.cpp)
