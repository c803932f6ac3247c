# User IDs are made by hand, so the target needs the tests' key builder.
if(TARGET vemo_testsupport)
    vemo_add_fuzzer(formattinguserid SOURCES formattinguserid_fuzzer.cpp LIBS vemo_testsupport)
endif()
