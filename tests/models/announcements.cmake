vemo_add_test(announcements SOURCES tst_announcements.cpp LIBS Qt6::Gui Qt6::Widgets)
