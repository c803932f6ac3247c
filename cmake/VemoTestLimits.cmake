# Time limits of the tests. A limit catches a hang, never a slow machine.
#
# A test run by tests/support/run-test.sh is ended when its output stops growing for
# VEMO_TEST_STALL_SECONDS (QtTest prints a line for every test function and data row), or after
# VEMO_TEST_DEFAULT_SECONDS in all; tests/timeouts.cmake sets both and may give a test longer ones.
# The runner multiplies them by VEMO_TEST_TIME_FACTOR at run time. ctest's own TIMEOUT is only a
# backstop far above them (the factor at configure time, at least 4, times the limit): the runner
# stays below it, so that it still prints the stack of a hung test and ends what it left running.
#
# A test that runs without the runner (PLAIN) has only ctest's TIMEOUT: its limit times the factor
# at configure time.
include(${PROJECT_SOURCE_DIR}/tests/timeouts.cmake)

set(VEMO_CONFIGURED_TIME_FACTOR 1)
if(DEFINED ENV{VEMO_TEST_TIME_FACTOR} AND "$ENV{VEMO_TEST_TIME_FACTOR}" MATCHES "^[0-9]*\\.?[0-9]+$")
    set(VEMO_CONFIGURED_TIME_FACTOR $ENV{VEMO_TEST_TIME_FACTOR})
endif()

# vemo_test_limits(<test name> [PLAIN])
function(vemo_test_limits name)
    cmake_parse_arguments(ARG "PLAIN" "" "" ${ARGN})
    set(seconds ${VEMO_TEST_DEFAULT_SECONDS})
    if(DEFINED VEMO_TEST_SECONDS_${name})
        set(seconds ${VEMO_TEST_SECONDS_${name}})
    endif()
    set(stall ${VEMO_TEST_STALL_SECONDS})
    if(DEFINED VEMO_TEST_STALL_SECONDS_${name})
        set(stall ${VEMO_TEST_STALL_SECONDS_${name}})
    endif()
    # math() knows no fractions: the factor in hundredths.
    string(REGEX MATCH "^([0-9]*)\\.?([0-9]*)$" _ "${VEMO_CONFIGURED_TIME_FACTOR}")
    set(whole "${CMAKE_MATCH_1}")
    string(SUBSTRING "${CMAKE_MATCH_2}00" 0 2 hundredths)
    if(whole STREQUAL "")
        set(whole 0)
    endif()
    math(EXPR factor100 "${whole} * 100 + ${hundredths}")
    if(ARG_PLAIN)
        math(EXPR ctest_seconds "(${seconds} * ${factor100} + 99) / 100")
    else()
        if(factor100 LESS 400)
            set(factor100 400)
        endif()
        math(EXPR ctest_seconds "${seconds} * ${factor100} / 100 + 60")
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            "VEMO_TEST_TIMEOUT=${seconds}" "VEMO_TEST_STALL=${stall}" "VEMO_CTEST_TIMEOUT=${ctest_seconds}")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_seconds})
endfunction()
