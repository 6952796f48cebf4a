# Writes example.js: a sample picture's bytes for the page's "Show an example"
# button, as hex (CMake reads files as hex, not as base64). Loading it takes
# its name off the page's line of missing files.
#   cmake -DPICTURE=... -DOUTPUT=... -P write_example.cmake
file(READ ${PICTURE} bytes HEX)
get_filename_component(name ${PICTURE} NAME)
file(WRITE ${OUTPUT} "// Made by write_example.cmake from samples/${name}.\nvar trvExample = { name: '${name}', hex: '${bytes}' };\n"
  "document.getElementById('missing-example.js')?.remove();\n")
