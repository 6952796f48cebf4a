# The 32-bit Windows build: the plug-in file users install, and the Windows
# test host that loads it under Wine.

# No exception may cross the host interface: built without exceptions and
# RTTI, the plug-in carries no C++ exception support at all.
target_compile_options(iftrv_objects PRIVATE -fno-exceptions -fno-rtti)

# build/win32/iftrv.spi: the six exports with their ordinals from the
# module-definition file; imports only KERNEL32.dll and msvcrt.dll, so the
# one file works when copied beside a viewer's other plug-ins.
add_library(iftrv MODULE $<TARGET_OBJECTS:iftrv_objects> ${CMAKE_SOURCE_DIR}/plugin/iftrv.def)
set_target_properties(iftrv PROPERTIES
  PREFIX ""
  SUFFIX ".spi"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/iftrv.def)
target_link_options(iftrv PRIVATE
  -static-libgcc -static-libstdc++ -Wl,--disable-stdcall-fixup -Wl,--no-undefined
  $<$<CONFIG:Release>:-s>)

# The Windows test host: a console program, linked statically so that Wine
# needs no MinGW run-time DLL either. It loads iftrv.spi at run time.
add_executable(wine_host ${CMAKE_SOURCE_DIR}/tests/win32/wine_host.cpp)
target_include_directories(wine_host PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_link_options(wine_host PRIVATE -static)
set_target_properties(wine_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(wine_host iftrv)
