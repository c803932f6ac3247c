# vemo-bench-models --homedir DIR [--rounds N]: the flat key list model and its proxy on a listed
# key cache, beside a QStandardItemModel with the same display texts under a plain
# QSortFilterProxyModel. Make DIR with bench/keycache/make-bench-home.sh first.
# vemo-bench-models --quick (ctest): the rows, sort orders, search matches and user-ID rows on the
# keys of $GNUPGHOME against plain references.
add_executable(vemo-bench-models ${CMAKE_CURRENT_SOURCE_DIR}/models/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/models/check.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/models/plain.cpp)
target_link_libraries(vemo-bench-models PRIVATE vemo_benchhome Vemo::Vemo Qt6::Gui Qt6::Test)
# The reference cells are the model tests' own.
target_include_directories(vemo-bench-models PRIVATE ${PROJECT_SOURCE_DIR}/tests/models)
target_compile_definitions(vemo-bench-models PRIVATE QT_NO_KEYWORDS)
vemo_add_bench_check(models vemo-bench-models GNUPG)
