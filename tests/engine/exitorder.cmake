# Library functions called from the destructor of an object an application keeps in a static
# holder made before the library's first use: one child process per function.
vemo_add_test(exitorder SOURCES tst_exitorder.cpp GNUPG)
