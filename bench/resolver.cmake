# vemo-bench-resolver [--homedir DIR] [--rounds N]: one full key resolution of a sender and 50
# recipients (some through a group, some unknown) on a home made by bench/keycache/make-bench-home.sh,
# or on 10,000 hand-made keys without --homedir.
# vemo-bench-resolver --quick (ctest): one resolution checked against the keys' own records.
if(TARGET vemo_testsupport)
    add_executable(vemo-bench-resolver ${CMAKE_CURRENT_SOURCE_DIR}/resolver/main.cpp)
    target_link_libraries(vemo-bench-resolver PRIVATE vemo_benchhome Vemo::Vemo vemo_testsupport)
    target_compile_definitions(vemo-bench-resolver PRIVATE QT_NO_KEYWORDS)
    vemo_add_bench_check(resolver vemo-bench-resolver)
endif()
