# Keys are made by hand, so the target needs the tests' key builder.
if(TARGET vemo_testsupport)
    vemo_add_fuzzer(keygroupfile SOURCES keygroupfile_fuzzer.cpp LIBS vemo_testsupport)
endif()
