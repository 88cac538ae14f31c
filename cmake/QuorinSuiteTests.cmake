# Run after a test program is built (tests/CMakeLists.txt): lists its tests
# and writes, for ctest, one test per GoogleTest suite, named
# "<program>.<suite>", that runs the suite's tests in one process on the
# named Qt platform. Starting a test program costs about a sixth of a second
# of processor time; one process per suite instead of one per test saves
# most of the suite's time on a small machine.
#   cmake -D PROGRAM=<path> -D NAME=<program> -D PLATFORM=<qpa> -D OUTPUT=<file> -P QuorinSuiteTests.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)
# Windows on the one X server ctest runs under take the input focus from
# one another (without a window manager the last to ask has it): the xcb
# suites hold the server's focus one at a time (the lock "x_server_focus").
set(lock "")
if(PLATFORM STREQUAL "xcb")
  set(lock " RESOURCE_LOCK x_server_focus")
endif()
set(text "")
foreach(suite IN LISTS suites)
  set(test "${NAME}.${suite}")
  string(APPEND text "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND text "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[QT_QPA_PLATFORM=${PLATFORM}]==]${lock})\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
