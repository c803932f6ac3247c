vemo_add_test(hierarchicalkeylistmodel SOURCES tst_hierarchicalkeylistmodel.cpp GNUPG LIBS Qt6::Gui)
