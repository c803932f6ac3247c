vemo_add_test(staticholders SOURCES tst_staticholders.cpp LIBS Qt6::Gui Qt6::Widgets)
