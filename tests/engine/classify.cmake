vemo_add_test(tst_engine_classify SOURCES tst_classify.cpp GNUPG)
