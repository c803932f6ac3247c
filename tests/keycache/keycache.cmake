vemo_add_test(cache SOURCES tst_keycache.cpp)
vemo_add_test(refresh SOURCES tst_keycacherefresh.cpp GNUPG)
