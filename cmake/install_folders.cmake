# Folders where other software looks for our files (gdk-pixbuf's loaders,
# Qt's plug-ins). Each is asked of that software at every configure and kept
# out of the cache, so that configuring again with another prefix moves
# every file.

# Sets `variable` to `folder` relative to `owner_prefix`, the prefix of the
# software that reads the folder: installed under that prefix, our file lands
# in the folder itself; under any other prefix, in the same layout beneath it.
function(iftrv_rerooted_folder variable folder owner_prefix)
  cmake_path(IS_PREFIX owner_prefix "${folder}" NORMALIZE inside)
  if(NOT inside)
    message(FATAL_ERROR "${folder} does not lie under its software's prefix ${owner_prefix}")
  endif()
  cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${owner_prefix}" OUTPUT_VARIABLE relative)
  set(${variable} "${relative}" PARENT_SCOPE)
endfunction()
