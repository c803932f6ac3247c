vemo_add_test(tst_keycache_dn SOURCES tst_dn.cpp)
