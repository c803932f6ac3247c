vemo_add_test(keyfilter SOURCES tst_keyfilter.cpp LIBS Qt6::Gui)
