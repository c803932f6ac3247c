vemo_add_test(keyfiltermanager SOURCES tst_keyfiltermanager.cpp GNUPG LIBS Qt6::Gui)
