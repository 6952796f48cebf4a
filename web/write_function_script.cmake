# Writes OUTPUT: the SOURCES, in order, as the body of one function named
# FUNCTION, and, with RUN, a call of it as the script loads. The viewer
# starts its workers from such functions' own text, since from file:// a
# worker can neither be started from a script file nor load one. Loaded on
# the viewer's page, the script takes its name off the line of missing files.
#   cmake -DOUTPUT=... -DFUNCTION=name -DSOURCES="a.js|b.js" [-DRUN=ON] -P write_function_script.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
get_filename_component(name ${OUTPUT} NAME)
set(made_from "")
foreach(source IN LISTS SOURCES)
  get_filename_component(source_name ${source} NAME)
  list(APPEND made_from ${source_name})
endforeach()
list(JOIN made_from ", " made_from)
set(code "// Made by write_function_script.cmake from ${made_from}.\nfunction ${FUNCTION}() {\n")
foreach(source IN LISTS SOURCES)
  file(READ ${source} text)
  string(APPEND code "${text}\n")
endforeach()
string(APPEND code "}\n")
if(RUN)
  string(APPEND code "${FUNCTION}();\n")
endif()
string(APPEND code "if (typeof document !== 'undefined') document.getElementById('missing-${name}')?.remove();\n")
file(WRITE ${OUTPUT} "${code}")
