# The key list view offline, with hand-made keys and strategies of the test's own.
vemo_add_test(keylistview SOURCES tst_keylistview.cpp LIBS Qt6::Gui)
