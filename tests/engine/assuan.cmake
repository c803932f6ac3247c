vemo_add_test(tst_engine_assuan SOURCES tst_assuan.cpp GNUPG)
