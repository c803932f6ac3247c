vemo_add_test(classify SOURCES tst_classify.cpp GNUPG)
