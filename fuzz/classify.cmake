vemo_add_fuzzer(classify SOURCES classify_fuzzer.cpp)
