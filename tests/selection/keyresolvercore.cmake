vemo_add_test(keyresolvercore SOURCES tst_keyresolvercore.cpp GNUPG)
# The table's rows name only the fields that differ from the defaults of its Row type.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Wmissing-designated-field-initializers VEMO_HAS_WMISSING_DESIGNATED)
if(VEMO_HAS_WMISSING_DESIGNATED)
    target_compile_options(tst_selection_keyresolvercore PRIVATE -Wno-missing-designated-field-initializers)
endif()
