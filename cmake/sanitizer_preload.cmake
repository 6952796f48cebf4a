# What a program built without the sanitizers (Python, gdk-pixbuf's tools)
# needs in its environment to load a sanitized library of ours: the
# sanitizer's run-time preloaded, and leak checks off, since that program's
# own leaks are none of ours. Sets <runtime_var> to the run-time's path and
# <environment_var> to the NAME=VALUE list; both empty in other builds.
function(iftrv_sanitizer_preload environment_var runtime_var)
  set(runtime "")
  set(environment "")
  if(IFTRV_SANITIZED)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment LD_PRELOAD=${runtime} ASAN_OPTIONS=detect_leaks=0)
  endif()
  set(${environment_var} ${environment} PARENT_SCOPE)
  set(${runtime_var} ${runtime} PARENT_SCOPE)
endfunction()
