vemo_add_test(tst_keyfiltermanager SOURCES tst_keyfiltermanager.cpp GNUPG LIBS Qt6::Gui)
