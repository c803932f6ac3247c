vemo_add_fuzzer(dn SOURCES dn_fuzzer.cpp)
