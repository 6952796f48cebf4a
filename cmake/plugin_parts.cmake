# The plug-in's parts, bottom first: the decoder's work memory, the platform
# layer (Linux only: on Windows it is Windows), the decoder over its work
# memory, the DIB output over the decoder's planes, and the plug-in's entry
# points over all of them. Each part's folder names its own sources with
# iftrv_add_part(); iftrv_add_variant() compiles a set of libraries once more
# into one static library with definitions or options of its own (the tests'
# allocation-failure hook, the fuzzers' instrumentation).
set(IFTRV_PARTS iftrv_work_memory iftrv_decoder iftrv_dib iftrv_plugin)
if(NOT WIN32 AND NOT EMSCRIPTEN)
  list(INSERT IFTRV_PARTS 1 iftrv_platform)
endif()

# iftrv_add_part(PART STATIC|OBJECT SOURCE...): the library iftrv_PART of the
# calling folder's sources.
function(iftrv_add_part part kind)
  add_library(iftrv_${part} ${kind} ${ARGN})
  target_include_directories(iftrv_${part} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# iftrv_add_variant(NAME [LIBRARIES LIBRARY...] [DEFINITIONS DEF...]
#                   [OPTIONS OPTION...]): the sources of the LIBRARYs (the
# plug-in's parts unless given) in the static library NAME, compiled with the
# DEFs (which its users see too) and the OPTIONs.
function(iftrv_add_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 VARIANT "" "" "LIBRARIES;DEFINITIONS;OPTIONS")
  if(NOT VARIANT_LIBRARIES)
    set(VARIANT_LIBRARIES ${IFTRV_PARTS})
  endif()
  set(sources "")
  foreach(library IN LISTS VARIANT_LIBRARIES)
    get_target_property(library_sources ${library} SOURCES)
    get_target_property(folder ${library} SOURCE_DIR)
    foreach(source IN LISTS library_sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(${name} PUBLIC ${VARIANT_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${VARIANT_OPTIONS})
endfunction()
