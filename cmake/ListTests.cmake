# Runs a test program once after it is built and keeps its list of tests, so that
# CTest learns its suites without starting every program again when it begins.
# Usage: cmake -DPROGRAM=<test program> -DOUT=<list file> -P ListTests.cmake
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()
file(WRITE "${OUT}.new" "${listing}")
file(RENAME "${OUT}.new" "${OUT}")
