# Writes trv_worker.js: trv.js, zip_writer.js and worker.js as the body of
# one function, trvWorkerCode, which the page starts as a worker from its own
# source text (a worker of a file of its own cannot be started from file://).
# Loading it runs none of that code on the page's thread; it only takes its
# name off the page's line of missing files.
#   cmake -DOUTPUT=... -DSOURCES="trv.js|zip_writer.js|worker.js" -P write_worker.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(code "// Made by write_worker.cmake from trv.js, zip_writer.js and worker.js.\nfunction trvWorkerCode() {\n")
foreach(source IN LISTS SOURCES)
  file(READ ${source} text)
  string(APPEND code "${text}\n")
endforeach()
string(APPEND code "}\nif (typeof document !== 'undefined') document.getElementById('missing-trv_worker.js')?.remove();\n")
file(WRITE ${OUTPUT} "${code}")
