# Builds the private loader cache and MIME database that the tests use, so
# that they never touch the system's. Run with cmake -P and:
#   QUERY_LOADERS  gdk-pixbuf-query-loaders
#   SYSTEM_CACHE   the system's loaders.cache
#   MODULE         our loader module
#   LOADER_CACHE   the cache to write: the system's entries followed by ours
#   FREEDESKTOP_XML, TRV_XML  the two MIME packages
#   MIME_DIR       the private mime/ folder (its parent goes into XDG_DATA_DIRS)
#   UPDATE_MIME    update-mime-database

# GDK_PIXBUF_MODULE_FILE replaces the system cache, so ours carries all of it.
execute_process(COMMAND ${QUERY_LOADERS} ${MODULE}
  OUTPUT_VARIABLE our_entry RESULT_VARIABLE failed ERROR_VARIABLE messages)
if(failed OR NOT our_entry MATCHES "\"image/x-derez-trv\"")
  message(FATAL_ERROR "gdk-pixbuf-query-loaders did not take ${MODULE}: ${messages}")
endif()
file(READ ${SYSTEM_CACHE} system_entries)
file(WRITE ${LOADER_CACHE} "${system_entries}\n${our_entry}")

file(REMOVE_RECURSE ${MIME_DIR})
file(COPY ${FREEDESKTOP_XML} ${TRV_XML} DESTINATION ${MIME_DIR}/packages)
execute_process(COMMAND ${UPDATE_MIME} ${MIME_DIR} RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "update-mime-database failed on ${MIME_DIR}")
endif()
