# Removes every file that the last cmake --install of a build folder wrote
# (and the last of each component), as its install manifests list them
# (under DESTDIR when that is set), with the byte code Python left beside our modules and the folders under
# PREFIX (the configured prefix) that the install made and left empty, then
# brings the library cache and the desktop caches of that prefix up to date
# again. Run by the uninstall target with BUILD_DIR and PREFIX.
# A whole install writes install_manifest.txt, one of a component
# install_manifest_COMPONENT.txt: every one of them counts.
file(GLOB manifests ${BUILD_DIR}/install_manifest*.txt)
if(NOT manifests)
  message(FATAL_ERROR "Nothing to uninstall: ${BUILD_DIR} has no install_manifest.txt (cmake --install writes it)")
endif()
set(files "")
foreach(manifest ${manifests})
  file(STRINGS ${manifest} listed)
  list(APPEND files ${listed})
endforeach()
set(folders "")
foreach(file ${files})
  set(path "$ENV{DESTDIR}${file}")
  cmake_path(GET path PARENT_PATH folder)
  cmake_path(GET path STEM stem)
  if(path MATCHES "\\.py$")
    file(GLOB byte_code "${folder}/__pycache__/${stem}.*.pyc")
    if(byte_code)
      file(REMOVE ${byte_code})
    endif()
    list(APPEND folders "${folder}/__pycache__")
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
  list(APPEND folders "${folder}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/system_install.cmake)
foreach(file ${files})
  if(file MATCHES "^(/usr(/local)?)/.*/libtrv\\.so\\.1$")
    iftrv_refresh_library_cache("${CMAKE_MATCH_1}")
  endif()
endforeach()
include(${BUILD_DIR}/desktop_caches.cmake OPTIONAL RESULT_VARIABLE caches)
if(caches)
  refresh_desktop_caches_after_removing("${files}")
endif()

# Then a folder left empty goes (a cache with it), and so does its parent
# when that is left empty, up to the folders that every prefix has.
set(kept "bin|sbin|etc|games|include|lib|libexec|share|share/man|src|lib/python3[^/]*|lib/python3[^/]*/dist-packages")
set(root "$ENV{DESTDIR}${PREFIX}")
list(REMOVE_DUPLICATES folders)
foreach(folder ${folders})
  cmake_path(IS_PREFIX root "${folder}" NORMALIZE inside)
  while(inside AND IS_DIRECTORY "${folder}")
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${root}" OUTPUT_VARIABLE relative)
    file(GLOB left "${folder}/*")
    if(left OR relative MATCHES "^(${kept}|\\.)/?$")
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
endforeach()

file(REMOVE ${manifests})
