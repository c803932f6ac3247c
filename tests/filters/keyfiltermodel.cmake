vemo_add_test(tst_filters_keyfiltermodel SOURCES tst_keyfiltermodel.cpp LIBS Qt6::Gui)
