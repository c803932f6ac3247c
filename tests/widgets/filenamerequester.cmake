# The file name requester: completion, the file dialogs it opens, its signal and hints.
vemo_add_test(filenamerequester SOURCES tst_filenamerequester.cpp)
