vemo_add_test(tst_engine_processes SOURCES tst_processes.cpp GNUPG)
