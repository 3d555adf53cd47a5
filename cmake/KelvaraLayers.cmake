# The layers of the source tree, kept by a test (cmake/CheckLayers.cmake reads the folder table
# of docs/architecture.md and every #include of the tree).

# Every target of `dir` and of the directories below it.
function(kelvara_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kelvara_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Writes one line per library of the project into `file`:
#   target|its directory|its sources|the directories of the targets it links directly
# (paths relative to the source tree, lists joined by commas), for the check that a library links
# what it includes. Call it once every target exists.
function(kelvara_write_layer_links file)
  kelvara_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH dir "${PROJECT_SOURCE_DIR}" "${dir}")
    if(dir STREQUAL "")
      continue()  # the build flags and the version header: no folder of their own
    endif()
    get_target_property(sources ${target} SOURCES)
    set(relative_sources "")
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<" OR source STREQUAL "sources-NOTFOUND")
        continue()
      endif()
      get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}/${dir}")
      file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
      list(APPEND relative_sources "${source}")
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    set(linked_dirs "")
    foreach(link IN LISTS links)
      if(NOT TARGET "${link}")
        continue()
      endif()
      get_target_property(aliased "${link}" ALIASED_TARGET)
      if(aliased)
        set(link "${aliased}")
      endif()
      get_target_property(imported "${link}" IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(link_dir "${link}" SOURCE_DIR)
      file(RELATIVE_PATH link_dir "${PROJECT_SOURCE_DIR}" "${link_dir}")
      if(NOT link_dir STREQUAL "")
        list(APPEND linked_dirs "${link_dir}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES linked_dirs)
    list(JOIN relative_sources "," sources_text)
    list(JOIN linked_dirs "," linked_text)
    string(APPEND lines "${target}|${dir}|${sources_text}|${linked_text}\n")
  endforeach()
  file(WRITE "${file}.new" "${lines}")
  file(COPY_FILE "${file}.new" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.new")
endfunction()

# The tests: the tree's layers, and the check itself on small trees made for it.
function(kelvara_add_layer_tests)
  set(links "${PROJECT_BINARY_DIR}/kelvara_layer_links.txt")
  kelvara_write_layer_links("${links}")
  add_test(NAME kelvara_layers
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLINKS_FILE=${links}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  add_test(NAME kelvara_layers_check_finds_each_fault
           COMMAND ${CMAKE_COMMAND} -DCHECK=${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/layer_check_trees
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayersTest.cmake)
  set_tests_properties(kelvara_layers kelvara_layers_check_finds_each_fault
                       PROPERTIES LABELS kelvara_layers TIMEOUT 60)
endfunction()
