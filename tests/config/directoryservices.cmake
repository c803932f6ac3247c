# The dialog that edits one directory service, and the list of services.
vemo_add_test(editdirectoryservicedialog SOURCES tst_editdirectoryservicedialog.cpp)
vemo_add_test(directoryserviceswidget SOURCES tst_directoryserviceswidget.cpp)
