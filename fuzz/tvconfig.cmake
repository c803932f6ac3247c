vemo_add_fuzzer(tvconfig SOURCES tvconfig_fuzzer.cpp)
