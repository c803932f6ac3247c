# Message boxes, driven as a user answers them.
vemo_add_test(messagebox SOURCES tst_tvmessagebox.cpp)
