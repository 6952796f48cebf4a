# Installs the pixbuf component into a staging folder (DESTDIR) with the
# prefix /usr and checks that each file lands where Debian looks for it, and
# that the thumbnailer entry runs the tool where it was installed.
file(REMOVE_RECURSE ${STAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component pixbuf --prefix /usr
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected
  ${MODULEDIR}/libpixbufloader-trv.so
  /usr/bin/trv-thumbnailer
  /usr/share/mime/packages/derez-trv.xml
  /usr/share/thumbnailers/derez-trv.thumbnailer)
foreach(file ${expected})
  if(NOT EXISTS ${STAGE}${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${STAGE} ${STAGE}/*)
list(LENGTH installed count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected four files, installed: ${installed}")
endif()
file(STRINGS ${STAGE}/usr/share/thumbnailers/derez-trv.thumbnailer exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=/usr/bin/trv-thumbnailer -s %s %i %o")
  message(FATAL_ERROR "the thumbnailer entry runs: ${exec}")
endif()
