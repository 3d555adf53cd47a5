# The layer check on small trees made for it (cmake -P; run by the test
# kelvara_layers_check_finds_each_fault):
#
#   cmake -DCHECK=cmake/CheckLayers.cmake -DWORK_DIR=<scratch directory> -P CheckLayersTest.cmake
#
# A sound tree passes; each tree with one fault more fails and names that fault.

cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED CHECK OR NOT DEFINED WORK_DIR)
  message(FATAL_ERROR "CheckLayersTest.cmake needs -DCHECK=<check script> -DWORK_DIR=<directory>")
endif()

set(failures 0)

# Two library folders, low/ under high/, testsupport/ over both and a program over high/ and
# what it may include; a test in high/ that uses testsupport/; a build tree inside the tree whose
# generated file includes what it likes.
function(make_sound_tree dir)
  file(REMOVE_RECURSE "${dir}")
  file(WRITE "${dir}/docs/architecture.md" [=[
# Folders

| folder | CMake target | holds | may include |
|---|---|---|---|
| `low/` | `kelvara::low` | the bottom | nothing |
| `high/` | `kelvara::high` | the top | `low/` |
| `testsupport/` | `kelvara::testsupport` | test helpers | `low/`, `high/` |
| `top/` | `kelvara-top` | a program | `high/` and below |

Text after the table.
]=])
  file(WRITE "${dir}/low/a.h" "#pragma once\n#include <string>\n")
  # A unit's internal header (its steps for the tests) is part of it, not a circle.
  file(WRITE "${dir}/low/a.cpp" "#include \"low/a.h\"\n#include \"low/a_internal.h\"\n")
  file(WRITE "${dir}/low/a_internal.h" "#pragma once\n#include \"low/a.h\"\n")
  file(WRITE "${dir}/low/b.h" "#pragma once\n#include \"low/a.h\"\n")
  file(WRITE "${dir}/high/c.h" "#pragma once\n#include \"low/a.h\"\n  # include \"low/b.h\"\n")
  file(WRITE "${dir}/high/c.cpp" "#include \"high/c.h\"\n// #include \"nowhere/x.h\" in a comment\n")
  file(WRITE "${dir}/high/c_test.cpp" "#include \"high/c.h\"\n#include \"testsupport/t.h\"\n")
  file(WRITE "${dir}/testsupport/t.h" "#pragma once\n#include \"high/c.h\"\n")
  file(WRITE "${dir}/top/main.cpp" "#include \"high/c.h\"\n#include \"low/b.h\"\n")
  file(WRITE "${dir}/build-x/CMakeCache.txt" "")
  file(WRITE "${dir}/build-x/moc_c.cpp" "#include \"high/c.h\"\n#include \"build-x/y.h\"\n")
  file(WRITE "${dir}/links.txt"
       "kelvara_low|low|low/a.cpp|\nkelvara_high|high|high/c.cpp|low\n"
       "kelvara_testsupport|testsupport||high,low\n")
endfunction()

# Runs the check on `dir`; `expected` is "pass" or a text its output must hold.
function(expect_check name dir expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -DLINKS_FILE=${dir}/links.txt -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      message("FAILED ${name}: the check refused a sound tree:\n${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      message("FAILED ${name}: expected a failure naming \"${expected}\", got (${result}):\n"
              "${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

set(tree "${WORK_DIR}/sound")
make_sound_tree("${tree}")
expect_check(sound "${tree}" pass)

set(tree "${WORK_DIR}/upward")
make_sound_tree("${tree}")
file(APPEND "${tree}/low/a.cpp" "#include \"high/c.h\"\n")
expect_check(upward "${tree}" "low/a.cpp: includes high/c.h, but low/ may not include high/")

set(tree "${WORK_DIR}/and-below-is-no-more")
make_sound_tree("${tree}")
file(APPEND "${tree}/top/main.cpp" "#include \"testsupport/t.h\"\n")
expect_check(and_below_is_no_more "${tree}" "top/main.cpp: includes testsupport/t.h, but top/ may not")

set(tree "${WORK_DIR}/test-helpers-below")
make_sound_tree("${tree}")
file(WRITE "${tree}/low/a_test.cpp" "#include \"testsupport/t.h\"\n")
expect_check(test_helpers_below "${tree}" pass)

set(tree "${WORK_DIR}/helpers-in-a-library")
make_sound_tree("${tree}")
file(APPEND "${tree}/high/c.cpp" "#include \"testsupport/t.h\"\n")
expect_check(helpers_in_a_library "${tree}" "high/c.cpp: includes testsupport/t.h, but high/ may not")

set(tree "${WORK_DIR}/unlisted-include")
make_sound_tree("${tree}")
file(WRITE "${tree}/extra/e.h" "#pragma once\n")
file(APPEND "${tree}/high/c.cpp" "#include \"extra/e.h\"\n")
expect_check(unlisted_include "${tree}" "high/c.cpp: includes extra/e.h, of a folder the folder table does not list")
expect_check(unlisted_folder "${tree}" "extra/e.h: lies in a folder that the folder table")

set(tree "${WORK_DIR}/circle")
make_sound_tree("${tree}")
file(WRITE "${tree}/low/a.cpp" "#include \"low/a.h\"\n#include \"low/b.h\"\n")
file(WRITE "${tree}/low/b.cpp" "#include \"low/b.h\"\n")
file(WRITE "${tree}/low/a.h" "#pragma once\n#include \"low/d.h\"\n")
file(WRITE "${tree}/low/d.h" "#pragma once\n#include \"low/b.h\"\n")
expect_check(circle "${tree}" "low/a: its folder's units include each other in a circle")

set(tree "${WORK_DIR}/not-linked")
make_sound_tree("${tree}")
file(WRITE "${tree}/links.txt" "kelvara_low|low|low/a.cpp|\nkelvara_high|high|high/c.cpp|\n")
expect_check(not_linked "${tree}" "high/c.h: includes low/, but kelvara_high links no target of low/")

set(tree "${WORK_DIR}/header-of-no-source")
make_sound_tree("${tree}")
file(WRITE "${tree}/low/f.h" "#pragma once\n#include \"high/c.h\"\n")
expect_check(header_of_no_source "${tree}" "low/f.h: includes high/c.h, but low/ may not include high/")
file(WRITE "${tree}/docs/architecture.md" [=[
| folder | CMake target | holds | may include |
|---|---|---|---|
| `low/` | `kelvara::low` | the bottom | `high/` |
| `high/` | `kelvara::high` | the top | `low/` |
| `testsupport/` | `kelvara::testsupport` | test helpers | `low/`, `high/` |
]=])
# Allowed by the table now, the include still needs the link: the folder's first target owns it.
expect_check(header_of_no_source_linked "${tree}" "low/f.h: includes high/, but kelvara_low links no target of high/")

set(tree "${WORK_DIR}/no-table")
make_sound_tree("${tree}")
file(WRITE "${tree}/docs/architecture.md" "# No table here\n")
expect_check(no_table "${tree}" "holds no folder table")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} cases of the layer check went wrong")
endif()
message("the layer check finds each fault of its test trees")
