# The tree views that keep their column layout, both kinds, driven through the state configuration,
# the header menus, the keyboard and the clipboard.
vemo_add_test(treeview SOURCES tst_treeview.cpp LIBS Qt6::Gui)
