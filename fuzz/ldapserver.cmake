vemo_add_fuzzer(ldapserver SOURCES ldapserver_fuzzer.cpp)
