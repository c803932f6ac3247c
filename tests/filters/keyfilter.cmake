vemo_add_test(tst_keyfilter SOURCES tst_keyfilter.cpp LIBS Qt6::Gui)
