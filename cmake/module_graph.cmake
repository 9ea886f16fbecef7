# kd_check_module_graph(): stops the configure step when the modules' links break the rules of
# module_graph_rules.cmake (layer order, no cycle, links and includes agree), naming each break.
# It also writes the graph to <build>/module_graph.cmake, so that the test module_graph can hold
# the sources to it again after they changed without a new configure step.
include(${CMAKE_CURRENT_LIST_DIR}/module_graph_rules.cmake)

function(kd_check_module_graph)
  get_property(targets GLOBAL PROPERTY KD_MODULES)
  set(KD_GRAPH_MODULES "")
  foreach(target ${targets})
    string(REGEX REPLACE "^kiosdeck_" "" module ${target})
    list(APPEND KD_GRAPH_MODULES ${module})
  endforeach()
  set(saved "set(KD_GRAPH_MODULES ${KD_GRAPH_MODULES})\n")
  foreach(module ${KD_GRAPH_MODULES})
    get_target_property(type kiosdeck_${module} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links kiosdeck_${module} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links kiosdeck_${module} LINK_LIBRARIES)
    endif()
    # Library targets (nlohmann_json, libzip...) are not modules: only module links are held.
    set(KD_GRAPH_DEPS_${module} "")
    foreach(link ${links})
      if(link IN_LIST targets)
        string(REGEX REPLACE "^kiosdeck_" "" dep ${link})
        list(APPEND KD_GRAPH_DEPS_${module} ${dep})
      endif()
    endforeach()
    string(APPEND saved "set(KD_GRAPH_DEPS_${module} ${KD_GRAPH_DEPS_${module}})\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/module_graph.cmake "${saved}")

  kd_module_graph_errors(errors ${CMAKE_SOURCE_DIR}/src)
  kd_fail_on_module_graph_errors(errors)
endfunction()
