# cmake -DTESTS_JSON=FILE -P registered-programs.cmake
# Prints each test that `ctest --show-only=json-v1` wrote into FILE as one line: the test's name
# and its command's words, separated by tabs. The build check of programs started by hand finds
# them in what the build registers, whatever they are called.
file(READ "${TESTS_JSON}" json)
string(JSON count LENGTH "${json}" tests)
if(count EQUAL 0)
    return()
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" tests ${i} name)
    string(JSON words ERROR_VARIABLE missing LENGTH "${json}" tests ${i} command)
    if(missing OR words EQUAL 0)
        continue()
    endif()
    set(line "${name}")
    math(EXPR last_word "${words} - 1")
    foreach(w RANGE ${last_word})
        string(JSON word GET "${json}" tests ${i} command ${w})
        string(APPEND line "\t${word}")
    endforeach()
    message(NOTICE "${line}")
endforeach()
