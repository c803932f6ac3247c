vemo_add_fuzzer(keyfilter SOURCES keyfilter_fuzzer.cpp)
