# The configuration entry editors over the in-memory configuration.
vemo_add_test(entrygui SOURCES tst_cryptoconfigentrygui.cpp)
