# The directory-service value and its "ldap:" URL form.
vemo_add_test(keyserverconfig SOURCES tst_keyserverconfig.cpp)
# The dialog that edits one directory service, and the list of services.
vemo_add_test(editdirectoryservicedialog SOURCES tst_editdirectoryservicedialog.cpp)
