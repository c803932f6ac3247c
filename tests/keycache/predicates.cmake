vemo_add_test(predicates SOURCES tst_predicates.cpp)
