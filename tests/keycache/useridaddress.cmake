vemo_add_test(useridaddress SOURCES tst_useridaddress.cpp GNUPG)
