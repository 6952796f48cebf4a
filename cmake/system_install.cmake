# Included by the install and uninstall scripts. An install under /usr or
# /usr/local without DESTDIR is one for everyone on this machine, and brings
# the system's caches up to date itself, as a package's triggers do; a
# staged install (DESTDIR) is a package's, whose triggers do it where the
# package is unpacked.

# Sets `result` to whether files under `prefix` are such an install.
function(iftrv_is_system_install prefix result)
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
  if("$ENV{DESTDIR}" STREQUAL "" AND prefix MATCHES "^/usr(/local)?$")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The dynamic loader's cache, so that programs find libtrv.so.1 at once.
function(iftrv_refresh_library_cache prefix)
  iftrv_is_system_install("${prefix}" system)
  if(system)
    message(STATUS "Refreshing the library cache: ldconfig")
    execute_process(COMMAND ldconfig RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "ldconfig failed")
    endif()
  endif()
endfunction()
