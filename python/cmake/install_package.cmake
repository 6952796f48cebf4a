# Installs pillow_trv where the prefix's Python finds packages, with the path
# of the prefix's libtrv.so.1 recorded beside it. Run by cmake --install, with
# the PILLOW_TRV_* variables set by python/CMakeLists.txt.
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
set(site_dir "${PILLOW_TRV_SITEDIR}")
if(site_dir STREQUAL "")
  # Debian's Python reads /usr/lib/python3/dist-packages for the system's own
  # packages and lib/python3.X/dist-packages under /usr/local.
  if(prefix STREQUAL "/usr")
    set(site_dir lib/python3/dist-packages)
  else()
    set(site_dir lib/python${PILLOW_TRV_PYTHON_VERSION}/dist-packages)
  endif()
endif()
cmake_path(ABSOLUTE_PATH site_dir BASE_DIRECTORY "${prefix}" NORMALIZE)
set(library_dir "${PILLOW_TRV_LIBRARY_DIR}")
cmake_path(ABSOLUTE_PATH library_dir BASE_DIRECTORY "${prefix}" NORMALIZE)

# The path as the installed system will see it, without DESTDIR.
file(WRITE "${PILLOW_TRV_STAGING}/libtrv_path.txt" "${library_dir}/${PILLOW_TRV_LIBRARY_NAME}\n")
file(INSTALL ${PILLOW_TRV_FILES} "${PILLOW_TRV_STAGING}/libtrv_path.txt" DESTINATION "${site_dir}/pillow_trv"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
