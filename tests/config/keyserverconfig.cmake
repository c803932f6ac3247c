# The directory-service value and its "ldap:" URL form.
vemo_add_test(keyserverconfig SOURCES tst_keyserverconfig.cpp)
