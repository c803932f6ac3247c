vemo_add_test(cards SOURCES tst_keycachecards.cpp GNUPG)
