vemo_add_test(gnupg SOURCES tst_gnupg.cpp GNUPG)
vemo_add_test(gnupgalgorithms SOURCES tst_gnupgalgorithms.cpp)
