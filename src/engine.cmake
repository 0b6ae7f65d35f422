# The forest engine as object libraries: `arborgrow` (tree growing and split
# search), `sylva_engine` (driver, prediction, data preparation, generator)
# and `host_native` (the host interface for native programs). The Octave
# modules link the first two with their own host; tests and benchmarks link
# all three.
add_library(arborgrow OBJECT
  ${PROJECT_SOURCE_DIR}/arborgrow/buildtree.cpp
  ${PROJECT_SOURCE_DIR}/arborgrow/findbestsplit.cpp
  ${PROJECT_SOURCE_DIR}/arborgrow/movedata.cpp
  ${PROJECT_SOURCE_DIR}/arborgrow/zeroing.cpp)
target_include_directories(arborgrow PUBLIC
  ${PROJECT_SOURCE_DIR}/arborgrow ${PROJECT_SOURCE_DIR}/src)

add_library(sylva_engine OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/classRF.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forest_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interrupt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rfutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_stages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/twister.cpp)
# The parallel trainer runs on C++ threads.
find_package(Threads REQUIRED)
target_link_libraries(sylva_engine PUBLIC Threads::Threads)
target_include_directories(sylva_engine PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/arborgrow)

add_library(host_native OBJECT ${CMAKE_CURRENT_LIST_DIR}/host_native.cpp)
target_include_directories(host_native PUBLIC ${CMAKE_CURRENT_LIST_DIR})
