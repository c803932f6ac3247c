vemo_add_test(cachefollowing SOURCES tst_cachefollowing.cpp GNUPG LIBS Qt6::Widgets)
