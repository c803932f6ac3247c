# Library functions called from the destructor of an object an application keeps in a static
# holder made before the library's first use, and application objects made one after the other:
# one child process per case.
vemo_add_test(exitorder SOURCES tst_exitorder.cpp GNUPG)
