# The proxies of the selection combos, over hand-made keys in the key cache.
vemo_add_test(selectioncomboproxies SOURCES tst_selectioncomboproxies.cpp LIBS Qt6::Gui Qt6::Widgets)
# The sort table's rows name only the fields that differ from the defaults of its Spec type.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Wmissing-designated-field-initializers VEMO_HAS_WMISSING_DESIGNATED)
if(VEMO_HAS_WMISSING_DESIGNATED)
    target_compile_options(tst_selection_selectioncomboproxies PRIVATE -Wno-missing-designated-field-initializers)
endif()
