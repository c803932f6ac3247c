vemo_add_test(randomchanges SOURCES tst_randomchanges.cpp LIBS Qt6::Gui Qt6::Widgets)
