vemo_add_test(withoutcache SOURCES tst_withoutcache.cpp GNUPG)
