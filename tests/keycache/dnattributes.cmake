vemo_add_test(dnattributes SOURCES tst_dnattributes.cpp)
