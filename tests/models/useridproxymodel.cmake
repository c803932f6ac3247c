vemo_add_test(useridproxymodel SOURCES tst_useridproxymodel.cpp LIBS Qt6::Gui)
