# cmake -DGRAPH=<graph file> -DSOURCE_ROOT=<src folder> -P check_module_graph.cmake
# Holds the sources under SOURCE_ROOT to the module graph GRAPH (as kd_check_module_graph writes
# it); fails, listing each break, when they break a rule of module_graph_rules.cmake.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/module_graph_rules.cmake)
include(${GRAPH})
kd_module_graph_errors(errors ${SOURCE_ROOT})
kd_fail_on_module_graph_errors(errors)
message(STATUS "The module graph keeps its rules")
