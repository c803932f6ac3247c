# The key usage check over the fixture keys and hand-made ones, and the selection dialog's columns.
vemo_add_test(keyusage SOURCES tst_keyusage.cpp GNUPG LIBS Qt6::Gui)
