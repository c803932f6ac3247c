vemo_add_test(tst_keycache SOURCES tst_keycache.cpp)
vemo_add_test(tst_keycacherefresh SOURCES tst_keycacherefresh.cpp GNUPG)
