vemo_add_test(assuan SOURCES tst_assuan.cpp GNUPG)
