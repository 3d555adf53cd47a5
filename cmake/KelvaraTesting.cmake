# Helpers that add the tests of a folder; used only when BUILD_TESTING is on.
include(GoogleTest)

# kelvara_add_gtest(NAME name SOURCES a_test.cpp ... LIBRARIES target ...)
# A GoogleTest program whose tests ctest runs one by one, each labelled with the program's name
# (ctest -L name runs the tests of one program).
function(kelvara_add_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME" "SOURCES;LIBRARIES")
  add_executable(${TEST_NAME} ${TEST_SOURCES})
  target_link_libraries(${TEST_NAME} PRIVATE ${TEST_LIBRARIES} kelvara::build_flags
                                             GTest::gtest_main)
  gtest_discover_tests(${TEST_NAME} PROPERTIES LABELS ${TEST_NAME})
endfunction()

# kelvara_add_window_test(NAME name SOURCES a_test.cpp ... LIBRARIES target ...)
# A Qt Test program for a window, run offscreen (no display needed).
function(kelvara_add_window_test)
  cmake_parse_arguments(PARSE_ARGV 0 TEST "" "NAME" "SOURCES;LIBRARIES")
  add_executable(${TEST_NAME} ${TEST_SOURCES})
  set_target_properties(${TEST_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${TEST_NAME} PRIVATE ${TEST_LIBRARIES} Qt6::Test kelvara::build_flags)
  add_test(NAME ${TEST_NAME} COMMAND ${TEST_NAME})
  set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                                               TIMEOUT 120)
endfunction()
