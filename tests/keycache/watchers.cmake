vemo_add_test(watchers SOURCES tst_keycachewatchers.cpp GNUPG)
