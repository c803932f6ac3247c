# The column-rearranging proxy, under the model tester.
vemo_add_test(rearrangecolumnsproxymodel SOURCES tst_tvrearrangecolumnsproxymodel.cpp)
