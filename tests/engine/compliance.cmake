vemo_add_test(compliance SOURCES tst_compliance.cpp)
