# vemo-bench-keycache --homedir DIR [--rounds N]: the key cache's refresh against a plain engine
# listing. Make DIR with bench/keycache/make-bench-home.sh first.
# vemo-bench-keycache --quick (ctest): the cache against a plain listing of $GNUPGHOME.
if(TARGET vemo_testsupport)
    add_executable(vemo-bench-keycache ${CMAKE_CURRENT_SOURCE_DIR}/keycache/main.cpp)
    target_link_libraries(vemo-bench-keycache PRIVATE vemo_benchhome Vemo::Vemo vemo_testsupport)
    target_compile_definitions(vemo-bench-keycache PRIVATE QT_NO_KEYWORDS)
    vemo_add_bench_check(keycache vemo-bench-keycache GNUPG)
endif()
