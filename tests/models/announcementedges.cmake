vemo_add_test(announcementedges SOURCES tst_announcementedges.cpp LIBS Qt6::Gui Qt6::Widgets)
