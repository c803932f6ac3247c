# vemo-bench-models --homedir DIR [--rounds N]: the flat key list model and its proxy on a listed
# key cache, beside a QStandardItemModel with the same display texts under a plain
# QSortFilterProxyModel. Make DIR with bench/keycache/make-bench-home.sh first. Not run by ctest.
add_executable(vemo-bench-models ${CMAKE_CURRENT_SOURCE_DIR}/models/main.cpp)
target_link_libraries(vemo-bench-models PRIVATE Vemo::Vemo Qt6::Gui)
target_compile_definitions(vemo-bench-models PRIVATE QT_NO_KEYWORDS)
