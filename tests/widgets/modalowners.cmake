# Every nested modal path of the library while its owner or the owner's window is deleted, and the
# key resolver whose caller's window goes while the key cache lists.
vemo_add_test(modalowners SOURCES tst_modalowners.cpp GNUPG)
