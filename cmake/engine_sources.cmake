# Source lists of the forest half, the one place that names its files. The
# main build (arborgrow/, src/, tests/, bench/) and the fuzz targets (fuzz/)
# both include this file; a new unit is added here and nowhere else.
#
#   SYLVA_ARBORGROW_SOURCES  tree growing and split search (object module `arborgrow`)
#   SYLVA_ENGINE_SOURCES     drivers (exact and parallel) and their stages, prediction,
#                            data preparation, generator; src/parallel/ the parallel
#                            engine's runner, workers, tallies, assemblers, predictor
#   SYLVA_CHECKS_SOURCES     argument and forest checks and result shapes of the three modules
#   SYLVA_CALL_SOURCES       plan and arrays of a checked call -> one engine call (src/checks)
#   SYLVA_NATIVE_HOST_SOURCES  host interface for native programs
#   SYLVA_CONSOLE_SOURCES      console text to standard output (in the native host)
#   SYLVA_OCTAVE_HOST_SOURCES  host interface and array bridge inside Octave
#   SYLVA_ENGINE_INCLUDE_DIRS  header folders of the engine and arborgrow
#   SYLVA_CHECKS_INCLUDE_DIRS  header folder of the checks and the calls (they also use the engine's)
#   SYLVA_HOST_INCLUDE_DIRS    header folder of the Octave bridge
get_filename_component(sylva_forest_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(SYLVA_ARBORGROW_SOURCES
  ${sylva_forest_root}/arborgrow/buildtree.cpp
  ${sylva_forest_root}/arborgrow/findbestsplit.cpp
  ${sylva_forest_root}/arborgrow/movedata.cpp
  ${sylva_forest_root}/arborgrow/sorted_cases.cpp
  ${sylva_forest_root}/arborgrow/zeroing.cpp)

set(SYLVA_ENGINE_SOURCES
  ${sylva_forest_root}/src/classRF.cpp
  ${sylva_forest_root}/src/classTree.cpp
  ${sylva_forest_root}/src/distinct_sort.cpp
  ${sylva_forest_root}/src/forest_builder.cpp
  ${sylva_forest_root}/src/interrupt.cpp
  ${sylva_forest_root}/src/parallel/call_inputs.cpp
  ${sylva_forest_root}/src/parallel/compact_trees.cpp
  ${sylva_forest_root}/src/parallel/forest_assembler.cpp
  ${sylva_forest_root}/src/parallel/forest_predictor.cpp
  ${sylva_forest_root}/src/parallel/packed_forest.cpp
  ${sylva_forest_root}/src/parallel/problem_digests.cpp
  ${sylva_forest_root}/src/parallel/tallies.cpp
  ${sylva_forest_root}/src/parallel/task_runner.cpp
  ${sylva_forest_root}/src/parallel/training_progress.cpp
  ${sylva_forest_root}/src/parallel/tree_worker.cpp
  ${sylva_forest_root}/src/rfutils.cpp
  ${sylva_forest_root}/src/tree_stages.cpp
  ${sylva_forest_root}/src/twister.cpp)

set(SYLVA_CHECKS_SOURCES
  ${sylva_forest_root}/src/checks/argument_checks.cpp
  ${sylva_forest_root}/src/checks/available_memory.cpp
  ${sylva_forest_root}/src/checks/fit_arguments.cpp
  ${sylva_forest_root}/src/checks/vote_arguments.cpp
  ${sylva_forest_root}/src/checks/forest_checks.cpp
  ${sylva_forest_root}/src/checks/packed_forest_checks.cpp
  ${sylva_forest_root}/src/checks/parallel_command.cpp
  ${sylva_forest_root}/src/checks/parallel_fields.cpp
  ${sylva_forest_root}/src/checks/parallel_forest.cpp
  ${sylva_forest_root}/src/checks/parallel_packing.cpp
  ${sylva_forest_root}/src/checks/parallel_parts.cpp
  ${sylva_forest_root}/src/checks/parallel_prediction.cpp
  ${sylva_forest_root}/src/checks/parallel_results.cpp
  ${sylva_forest_root}/src/checks/parallel_training.cpp)

set(SYLVA_CALL_SOURCES ${sylva_forest_root}/src/checks/forest_calls.cpp)

set(SYLVA_CONSOLE_SOURCES ${sylva_forest_root}/src/host/stdout_console.cpp)
set(SYLVA_NATIVE_HOST_SOURCES ${sylva_forest_root}/src/host/host_native.cpp
    ${SYLVA_CONSOLE_SOURCES})

set(SYLVA_OCTAVE_HOST_SOURCES
  ${sylva_forest_root}/src/host/host_octave.cpp
  ${sylva_forest_root}/src/host/mex_bridge.cpp
  ${sylva_forest_root}/src/host/parallel_arrays.cpp
  ${sylva_forest_root}/src/host/struct_views.cpp
  ${sylva_forest_root}/src/host/unfilled_array.cpp)

set(SYLVA_ENGINE_INCLUDE_DIRS ${sylva_forest_root}/src ${sylva_forest_root}/src/parallel
    ${sylva_forest_root}/arborgrow)
set(SYLVA_CHECKS_INCLUDE_DIRS ${sylva_forest_root}/src/checks)
set(SYLVA_HOST_INCLUDE_DIRS ${sylva_forest_root}/src/host)
