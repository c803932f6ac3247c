vemo_add_test(tst_predicates SOURCES tst_predicates.cpp)
