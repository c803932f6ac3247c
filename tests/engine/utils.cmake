vemo_add_test(tst_engine_utils SOURCES tst_utils.cpp)
