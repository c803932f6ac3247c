# The dialog that edits one directory service, and the list of services.
vemo_add_test(editdirectoryservicedialog SOURCES tst_editdirectoryservicedialog.cpp)
vemo_add_test(directoryserviceswidget SOURCES tst_directoryserviceswidget.cpp)
# The same as a user edits the engine's directory services, over gpgconf in a copy of the fixture home.
vemo_add_test(directoryservices_engine SOURCES tst_directoryservices_engine.cpp GNUPG)
