vemo_add_test(cryptoconfig SOURCES tst_cryptoconfig.cpp GNUPG)
