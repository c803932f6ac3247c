vemo_add_test(useridlistmodel SOURCES tst_useridlistmodel.cpp LIBS Qt6::Widgets)
