vemo_add_fuzzer(hexdecode SOURCES hexdecode_fuzzer.cpp)
