vemo_add_test(processes SOURCES tst_processes.cpp GNUPG)
