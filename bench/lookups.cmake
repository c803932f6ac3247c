# vemo-bench-lookups [--rounds N]: the key cache's look-ups and the filter manager's appearance
# look-ups on hand-made caches of 2,500 to 20,000 keys (no engine needed).
# vemo-bench-lookups --quick (ctest): findBestByMailBox against the keys' own records.
if(TARGET vemo_testsupport)
    add_executable(vemo-bench-lookups ${CMAKE_CURRENT_SOURCE_DIR}/lookups/main.cpp)
    target_link_libraries(vemo-bench-lookups PRIVATE vemo_benchhome Vemo::Vemo vemo_testsupport Qt6::Gui)
    target_compile_definitions(vemo-bench-lookups PRIVATE QT_NO_KEYWORDS)
    vemo_add_bench_check(lookups vemo-bench-lookups)
endif()
