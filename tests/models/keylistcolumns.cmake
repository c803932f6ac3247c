vemo_add_test(keylistcolumns SOURCES tst_keylistcolumns.cpp LIBS Qt6::Gui)
