vemo_add_fuzzer(vemodn SOURCES vemodn_fuzzer.cpp)
