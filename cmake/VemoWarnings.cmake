# One warning level for everything built here: the layers, the library, the tests, the examples,
# the benchmarks and the fuzzers. The test runner adds -Werror, so a new warning fails the suite
# instead of scrolling past in a build log.
add_compile_options(-Wall -Wextra)
if(VEMO_WERROR)
    add_compile_options(-Werror)
endif()
