# The date combo box: typing, picking, ranges and warnings.
vemo_add_test(datecombobox SOURCES tst_tvdatecombobox.cpp)
