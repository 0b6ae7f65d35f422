# The Octave modules sylvafit.mex, sylvavote.mex and sylvaparallel.mex, side by side in
# ${CMAKE_BINARY_DIR}/mex. Each compiles the engine objects into itself and
# exports only mexFunction (hidden visibility, a version script and
# -Bsymbolic), so each keeps its own random stream even though Octave loads
# modules into the global symbol scope. The argument checks are an object
# library of their own, so that native tests link them without Octave.
add_library(sylva_arguments OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/argumentChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fitArguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/voteArguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forestChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parallelArguments.cpp)
target_include_directories(sylva_arguments PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(sylva_arguments PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

find_program(SYLVA_MKOCTFILE mkoctfile)
if(NOT SYLVA_MKOCTFILE)
  message(STATUS "mkoctfile not found: the Octave modules are not built "
                 "(install liboctave-dev, see scripts/setup.sh)")
  return()
endif()

# Compile and link flags as mkoctfile reports them.
function(sylva_mkoctfile_value variable output)
  execute_process(COMMAND ${SYLVA_MKOCTFILE} -p ${variable}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(value UNIX_COMMAND "${value}")
  set(${output} ${value} PARENT_SCOPE)
endfunction()
sylva_mkoctfile_value(INCFLAGS SYLVA_OCTAVE_INCFLAGS)
sylva_mkoctfile_value(OCTLIBDIR SYLVA_OCTAVE_LIBDIR)
sylva_mkoctfile_value(OCTAVE_LIBS SYLVA_OCTAVE_LIBS)

set(SYLVA_MEX_DIR ${CMAKE_BINARY_DIR}/mex CACHE INTERNAL "Folder of the built Octave modules")

foreach(module sylvafit sylvavote sylvaparallel)
  add_library(${module} MODULE
    ${CMAKE_CURRENT_LIST_DIR}/${module}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mexBridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_octave.cpp
    $<TARGET_OBJECTS:sylva_arguments>
    $<TARGET_OBJECTS:sylva_engine>
    $<TARGET_OBJECTS:arborgrow>)
  target_include_directories(${module} PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${PROJECT_SOURCE_DIR}/arborgrow)
  target_compile_options(${module} PRIVATE ${SYLVA_OCTAVE_INCFLAGS})
  target_link_directories(${module} PRIVATE ${SYLVA_OCTAVE_LIBDIR})
  target_link_options(${module} PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/moduleExports.map
    -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${module} PRIVATE ${SYLVA_OCTAVE_LIBS} Threads::Threads)
  set_target_properties(${module} PROPERTIES
    PREFIX "" SUFFIX ".mex"
    LIBRARY_OUTPUT_DIRECTORY ${SYLVA_MEX_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/moduleExports.map)
endforeach()
