# Time limits of the tests. Each test has a limit of its own, near three times what it takes on a
# busy two-core machine and never below VEMO_TEST_DEFAULT_SECONDS (tests/timeouts.cmake lists the
# longer ones). tests/support/run-test.sh ends the test's process group at that limit and says so;
# ctest's own TIMEOUT stays a little above it, so that the runner has time to clean up.
include(${PROJECT_SOURCE_DIR}/tests/timeouts.cmake)

# vemo_test_limits(<test name>)
function(vemo_test_limits name)
    set(seconds ${VEMO_TEST_DEFAULT_SECONDS})
    if(DEFINED VEMO_TEST_SECONDS_${name})
        set(seconds ${VEMO_TEST_SECONDS_${name}})
    endif()
    math(EXPR ctest_seconds "${seconds} + 30")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VEMO_TEST_TIMEOUT=${seconds}")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_seconds})
endfunction()
