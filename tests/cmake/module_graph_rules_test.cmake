# cmake -DCHECKER=<cmake/check_module_graph.cmake> -DWORK=<scratch folder> -P module_graph_rules_test.cmake
# Runs the module check on small made-up source trees, against the real layer table: a sound graph
# must pass, and each kind of break must fail the check with a line naming it.
cmake_minimum_required(VERSION 3.25)

set(failures "")

# graph_case(<name> EXPECT <text or empty> GRAPH "<module>: <links>"... [INCLUDES "<module>: <modules>"...])
# INCLUDES defaults to GRAPH: each module includes a header of every module it links. Every file
# also includes its own module and a folder that is no module, which the check must not count.
function(graph_case name)
  cmake_parse_arguments(C "" "EXPECT" "GRAPH;INCLUDES" ${ARGN})
  if(NOT C_INCLUDES)
    set(C_INCLUDES ${C_GRAPH})
  endif()
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(root ${WORK}/${folder})
  file(REMOVE_RECURSE ${root})
  set(graph "")
  set(modules "")
  foreach(entry ${C_GRAPH})
    string(REGEX MATCH "^([a-z0-9_]+):(.*)$" matched "${entry}")
    list(APPEND modules ${CMAKE_MATCH_1})
    string(APPEND graph "set(KD_GRAPH_DEPS_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})\n")
    file(WRITE ${root}/src/${CMAKE_MATCH_1}/own.h "#pragma once\n#include \"nlohmann/json.hpp\"\n#include \"${CMAKE_MATCH_1}/other.h\"\n")
  endforeach()
  file(WRITE ${root}/graph.cmake "set(KD_GRAPH_MODULES ${modules})\n${graph}")
  foreach(entry ${C_INCLUDES})
    string(REGEX MATCH "^([a-z0-9_]+):(.*)$" matched "${entry}")
    set(module ${CMAKE_MATCH_1})
    string(REGEX MATCHALL "[a-z0-9_]+" included "${CMAKE_MATCH_2}")
    set(text "#include \"${module}/own.h\"\n")
    foreach(other ${included})
      string(APPEND text "#include \"${other}/own.h\"\n")
    endforeach()
    file(WRITE ${root}/src/${module}/a.cpp "${text}")
  endforeach()

  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${root}/graph.cmake -DSOURCE_ROOT=${root}/src -P ${CHECKER}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(said "${out}${err}")
  if("${C_EXPECT}" STREQUAL "")
    if(NOT code EQUAL 0)
      list(APPEND failures "${name}: should pass, but the check said:\n${said}")
    endif()
  else()
    string(FIND "${said}" "${C_EXPECT}" at)
    if(code EQUAL 0)
      list(APPEND failures "${name}: should fail with \"${C_EXPECT}\", but passed")
    elseif(at EQUAL -1)
      list(APPEND failures "${name}: should fail with \"${C_EXPECT}\", but the check said:\n${said}")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

graph_case("a sound graph with every layer" EXPECT ""
  GRAPH "platform:" "helpers:" "encryption: helpers" "configs: encryption platform" "database: helpers platform"
        "crawler: database configs" "monitor: crawler" "process: monitor" "automation: process monitor"
        "services: automation" "webhandlers: services" "httpserver: helpers" "app: webhandlers httpserver")
graph_case("the storage linking the monitor" EXPECT "database (storage) links monitor (monitor), a layer above it"
  GRAPH "helpers:" "database: helpers monitor" "monitor: helpers")
graph_case("the server linking the web layer" EXPECT "httpserver (infrastructure) links webhandlers (web), a layer above it"
  GRAPH "webhandlers:" "httpserver: webhandlers")
graph_case("a service linking the web layer" EXPECT "services (services) links webhandlers (web), a layer above it"
  GRAPH "webhandlers:" "services: webhandlers")
graph_case("a domain module linking a service" EXPECT "crawler (domain) links services (services), a layer above it"
  GRAPH "services:" "crawler: services")
graph_case("a module without a place" EXPECT "gadgets has no place in the layer table"
  GRAPH "helpers:" "gadgets: helpers")
graph_case("a cycle inside one layer" EXPECT "which leads back to it (a cycle)"
  GRAPH "process: automation" "automation: process")
graph_case("an include without its link" EXPECT "app includes process/ (app/a.cpp) but does not link kiosdeck_process"
  GRAPH "process:" "app:" INCLUDES "process:" "app: process")
graph_case("a link without an include" EXPECT "webhandlers links kiosdeck_notification but includes nothing of it"
  GRAPH "notification:" "webhandlers: notification" INCLUDES "notification:" "webhandlers:")

if(failures)
  list(JOIN failures "\n" report)
  message(FATAL_ERROR "${report}")
endif()
message(STATUS "Every case of the module check behaved")
