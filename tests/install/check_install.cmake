# Installs the whole project and checks that every file it writes lands
# under the prefix. Run with cmake -P and:
#   BUILD_DIR  the build tree to install
#   SCRATCH    a folder of this test's own, emptied first
#   EXPECTED   paths relative to the prefix that must be installed
# or, to configure a build folder of its own (BUILD_DIR, under SCRATCH)
# first with the prefix /usr/local, then again with the prefix /usr, build
# it and install it as configured (under DESTDIR, like any prefix here),
# and at the end uninstall it again:
#   SOURCE_DIR, GENERATOR, C_COMPILER, CXX_COMPILER
#   QMAKES     each Qt's qmake, which tells where that Qt reads plug-ins
# DESTDIR keeps a destination outside the prefix from reaching the real
# system: such a file lands in the stage beside the prefix, and fails here.
set(stage ${SCRATCH}/stage)
if(SOURCE_DIR)
  set(prefix /usr)
else()
  set(prefix ${SCRATCH}/prefix)
endif()
set(installed_prefix ${stage}${prefix})
file(REMOVE_RECURSE ${SCRATCH})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed:\n${output}")
  endif()
endfunction()

if(SOURCE_DIR)
  foreach(configured_prefix /usr/local ${prefix})
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=${configured_prefix})
  endforeach()
  run(${CMAKE_COMMAND} --build ${BUILD_DIR} -j 4)
  run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR})
else()
  run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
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

# The loader and the Qt plug-ins lie in the very folders that the system's
# gdk-pixbuf and each Qt read.
if(SOURCE_DIR)
  execute_process(COMMAND pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0
    OUTPUT_VARIABLE loader_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(wanted ${loader_dir}/libpixbufloader-trv.so)
  foreach(qmake ${QMAKES})
    execute_process(COMMAND ${qmake} -query QT_INSTALL_PLUGINS OUTPUT_VARIABLE qt_plugins OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND wanted ${qt_plugins}/imageformats/libqtrv.so)
  endforeach()
  foreach(file ${wanted})
    if(NOT EXISTS ${stage}${file})
      message(FATAL_ERROR "not installed where its reader looks: ${file}")
    endif()
  endforeach()
endif()

# The uninstall target takes every file away again, and the folders it made,
# also those of a component installed into another prefix beside them (the
# thumbnailer into /usr/local, as for one user).
if(SOURCE_DIR)
  run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local
    --component pixbuf)
  run(${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --build ${BUILD_DIR} --target uninstall)
  file(GLOB_RECURSE left LIST_DIRECTORIES false ${stage}/*)
  if(left OR EXISTS ${installed_prefix}/include/trv OR EXISTS ${stage}${loader_dir})
    message(FATAL_ERROR "left after uninstalling: ${left}")
  endif()
endif()
