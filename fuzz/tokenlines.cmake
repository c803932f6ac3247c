vemo_add_fuzzer(tokenlines SOURCES tokenlines_fuzzer.cpp)
