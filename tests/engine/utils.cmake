vemo_add_test(utils SOURCES tst_utils.cpp)
