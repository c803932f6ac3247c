# AddressSanitizer + UndefinedBehaviorSanitizer for the whole tree (library, tests, fuzzers).
# Reports abort the process, so a sanitizer finding fails the test that ran into it.
if(VEMO_SANITIZE)
    set(_vemo_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # Qt's own libraries are not instrumented: the vptr and function checks would report
        # calls through Qt's uninstrumented type information as mismatches.
        list(APPEND _vemo_san -fno-sanitize=vptr,function)
    endif()
    add_compile_options(${_vemo_san})
    add_link_options(-fsanitize=address,undefined)
endif()
if(VEMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VEMO_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
