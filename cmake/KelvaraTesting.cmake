# Helpers that add the tests of a folder; used only when BUILD_TESTING is on.
include(GoogleTest)

# A test program's own sources are compiled without optimisation, with full debug information:
# they drive the libraries, which keep the build's optimisation (and so are tested as they are
# shipped), and optimising the test code's many expanded assertion macros took most of the build's
# time (a large test file: 26 s at -O2 -g, 7 s at -O0 -g; 36 s and 11 s with the sanitizers).
function(kelvara_compile_test_sources target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -O0 -g)
  endif()
endfunction()

# kelvara_add_gtest(NAME name SOURCES a_test.cpp ... LIBRARIES target ...)
# A GoogleTest program whose tests ctest runs one by one, each labelled with the program's name
# (ctest -L name runs the tests of one program).
function(kelvara_add_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME" "SOURCES;LIBRARIES")
  add_executable(${TEST_NAME} ${TEST_SOURCES})
  target_link_libraries(${TEST_NAME} PRIVATE ${TEST_LIBRARIES} kelvara::build_flags
                                             GTest::gtest_main)
  kelvara_compile_test_sources(${TEST_NAME})
  gtest_discover_tests(${TEST_NAME} PROPERTIES LABELS ${TEST_NAME})
endfunction()

# kelvara_add_window_test(NAME name SOURCES a_test.cpp ... LIBRARIES target ...)
# A Qt Test program for a window, run offscreen (no display needed).
function(kelvara_add_window_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME" "SOURCES;LIBRARIES")
  add_executable(${TEST_NAME} ${TEST_SOURCES})
  set_target_properties(${TEST_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${TEST_NAME} PRIVATE ${TEST_LIBRARIES} Qt6::Test kelvara::build_flags)
  kelvara_compile_test_sources(${TEST_NAME})
  add_test(NAME ${TEST_NAME} COMMAND ${TEST_NAME})
  set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                               TIMEOUT 120)
endfunction()
