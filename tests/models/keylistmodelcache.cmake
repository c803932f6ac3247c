vemo_add_test(keylistmodelcache SOURCES tst_keylistmodelcache.cpp GNUPG LIBS Qt6::Gui)
