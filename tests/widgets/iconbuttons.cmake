# Every icon-only button of the library, drawn without any icon theme, and our own icon drawings.
vemo_add_test(iconbuttons SOURCES tst_iconbuttons.cpp GNUPG)
