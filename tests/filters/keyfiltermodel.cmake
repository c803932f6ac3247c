vemo_add_test(keyfiltermodel SOURCES tst_keyfiltermodel.cpp LIBS Qt6::Gui)
