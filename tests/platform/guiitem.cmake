# Button items and standard actions.
vemo_add_test(guiitem SOURCES tst_tvguiitem.cpp)
