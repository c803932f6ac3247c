vemo_add_test(subkeylistmodel SOURCES tst_subkeylistmodel.cpp LIBS Qt6::Gui)
