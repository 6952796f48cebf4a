# Installs the pixbuf component into a staging folder (DESTDIR) with the
# prefix /usr and checks that each file lands where Debian looks for it.
file(REMOVE_RECURSE ${STAGE})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --component pixbuf --prefix /usr
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(expected
    ${MODULEDIR}/libpixbufloader-trv.so
    /usr/share/mime/packages/derez-trv.xml
    /usr/share/thumbnailers/derez-trv.thumbnailer)
  if(NOT EXISTS ${STAGE}${expected})
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE ${STAGE} ${STAGE}/*)
list(LENGTH installed count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "expected three files, installed: ${installed}")
endif()
