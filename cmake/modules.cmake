# kd_module(<name> [DEPS <targets>...])
# Builds src/<name>/**/*.cpp into the static library kiosdeck_<name>. Headers are included
# as "<name>/<file>.h" from src/. DEPS are other modules (kiosdeck_<x>) or library targets.
function(kd_module name)
  cmake_parse_arguments(KD "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(kiosdeck_${name} STATIC ${sources})
    target_include_directories(kiosdeck_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kiosdeck_${name} PUBLIC ${KD_DEPS} fmt::fmt Threads::Threads)
  else()
    add_library(kiosdeck_${name} INTERFACE)
    target_include_directories(kiosdeck_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kiosdeck_${name} INTERFACE ${KD_DEPS} fmt::fmt Threads::Threads)
  endif()
  set_property(GLOBAL APPEND PROPERTY KD_MODULES kiosdeck_${name})
endfunction()

# kd_test(<file>): tests/unit/<module>_<anything>_test.cpp becomes the executable
# <file stem>, linked with kiosdeck_<module> (or the whole core when no such module exists).
function(kd_add_test_file file)
  get_filename_component(stem ${file} NAME_WE)
  string(REGEX MATCH "^[a-z0-9]+" module ${stem})
  add_executable(${stem} ${file} ${ARGN})
  if(TARGET kiosdeck_${module})
    target_link_libraries(${stem} PRIVATE kiosdeck_${module})
  else()
    target_link_libraries(${stem} PRIVATE kiosdeck_core)
  endif()
  target_link_libraries(${stem} PRIVATE kd_testsupport GTest::gtest GTest::gtest_main)
  add_test(NAME ${stem} COMMAND ${stem})
  set_tests_properties(${stem} PROPERTIES TIMEOUT 600
    ENVIRONMENT "KIOSDECK_BINARY=$<TARGET_FILE:kiosdeck>;KIOSDECK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
