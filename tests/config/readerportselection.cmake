# The smart-card reader selection over reader lists staged in place of scdaemon.
vemo_add_test(readerportselection SOURCES tst_readerportselection.cpp)
