# The small widgets: line edits, the password field, the collapsible group and the scroll area.
vemo_add_test(widgets SOURCES tst_tvwidgets.cpp)
