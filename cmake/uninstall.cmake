# Removes every file that the last cmake --install of a build folder wrote,
# as its install_manifest.txt lists them (under DESTDIR when that is set),
# with the byte code Python left beside our modules and our own folders
# (include/trv, lib/cmake/trv, pillow_trv) once empty, then brings the desktop caches of that prefix up to date again.
# Run by the uninstall target with BUILD_DIR, the build folder.
set(manifest ${BUILD_DIR}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "Nothing to uninstall: ${manifest} is missing (cmake --install writes it)")
endif()
file(STRINGS ${manifest} files)
set(folders "")
foreach(file ${files})
  set(path "$ENV{DESTDIR}${file}")
  cmake_path(GET path PARENT_PATH folder)
  cmake_path(GET path STEM stem)
  if(path MATCHES "\\.py$")
    file(GLOB byte_code "${folder}/__pycache__/${stem}.*.pyc")
    file(REMOVE ${byte_code})
    list(APPEND folders "${folder}/__pycache__")
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
  list(APPEND folders "${folder}")
endforeach()

# Shared folders such as bin or share/man/man1 stay, empty or not.
list(REMOVE_DUPLICATES folders)
list(FILTER folders INCLUDE REGEX "/(trv|pillow_trv|pillow_trv/__pycache__)$")
foreach(folder ${folders})
  file(GLOB left "${folder}/*")
  if(IS_DIRECTORY "${folder}" AND NOT left)
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()

include(${BUILD_DIR}/desktop_caches.cmake OPTIONAL RESULT_VARIABLE caches)
if(caches)
  refresh_desktop_caches_after_removing("${files}")
endif()
