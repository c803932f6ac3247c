vemo_add_test(flatkeylistmodel SOURCES tst_flatkeylistmodel.cpp LIBS Qt6::Gui)
