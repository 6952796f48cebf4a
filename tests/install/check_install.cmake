# Installs the whole project into a scratch prefix and checks that every file
# it writes lands under that prefix. Run with cmake -P and:
#   BUILD_DIR  the build tree to install
#   SCRATCH    a folder of this test's own, emptied first
#   EXPECTED   paths relative to the prefix that must be installed
# DESTDIR keeps a destination outside the prefix from reaching the real
# system: such a file lands in the stage beside the prefix, and fails here.
set(stage ${SCRATCH}/stage)
set(prefix ${SCRATCH}/prefix)
set(installed_prefix ${stage}${prefix})
file(REMOVE_RECURSE ${SCRATCH})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

# What the install says it wrote (its manifest names the paths without
# DESTDIR) and what is really in the stage, both relative to the prefix.
file(STRINGS ${BUILD_DIR}/install_manifest.txt listed)
file(GLOB_RECURSE present LIST_DIRECTORIES false ${stage}/*)
set(written "")
set(outside "")
foreach(file ${listed} ${present})
  string(FIND "${file}" "${installed_prefix}/" in_stage)
  string(FIND "${file}" "${prefix}/" in_prefix)
  if(in_stage EQUAL 0)
    string(LENGTH "${installed_prefix}/" skip)
  elseif(in_prefix EQUAL 0)
    string(LENGTH "${prefix}/" skip)
  else()
    list(APPEND outside ${file})
    continue()
  endif()
  string(SUBSTRING "${file}" ${skip} -1 relative)
  list(APPEND written ${relative})
endforeach()
list(REMOVE_DUPLICATES written)
list(SORT written)
list(LENGTH written count)
message(STATUS "cmake --install wrote ${count} files under the prefix:")
foreach(file ${written})
  message(STATUS "  ${file}")
endforeach()
if(outside)
  message(FATAL_ERROR "written outside the prefix ${prefix}: ${outside}")
endif()

foreach(file ${EXPECTED})
  if(NOT EXISTS ${installed_prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The thumbnailer entry runs the tool where this install put it.
set(entry ${installed_prefix}/share/thumbnailers/derez-trv.thumbnailer)
if(EXISTS ${entry})
  file(STRINGS ${entry} exec REGEX "^Exec=")
  if(NOT exec STREQUAL "Exec=${prefix}/bin/trv-thumbnailer -s %s %i %o")
    message(FATAL_ERROR "the thumbnailer entry runs: ${exec}")
  endif()
endif()
