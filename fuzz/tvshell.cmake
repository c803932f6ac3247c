vemo_add_fuzzer(tvshell SOURCES tvshell_fuzzer.cpp)
