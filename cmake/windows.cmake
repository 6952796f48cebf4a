# The Windows builds: the plug-in file users install (iftrv.spi for 32-bit
# viewers, iftrv.sph for 64-bit ones), and the Windows test host that loads
# it under Wine. scripts/package-windows.sh puts both files in the zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(IFTRV_MODULE_SUFFIX .sph)
  set(IFTRV_EXPORTS_FILE ${CMAKE_SOURCE_DIR}/plugin/iftrv64.def)
else()
  set(IFTRV_MODULE_SUFFIX .spi)
  set(IFTRV_EXPORTS_FILE ${CMAKE_SOURCE_DIR}/plugin/iftrv.def)
endif()
set(IFTRV_MODULE_NAME iftrv${IFTRV_MODULE_SUFFIX})

# No exception may cross the host interface: built without exceptions and
# RTTI, the plug-in carries no C++ exception support at all. Reproducible: no
# build folder's path ends up in the binary (source names in debug
# information or assertion texts).
foreach(part IN LISTS IFTRV_PARTS)
  target_compile_options(${part} PRIVATE -fno-exceptions -fno-rtti
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
endforeach()

# build/win32/iftrv.spi, build/win64/iftrv.sph: the exports from the
# module-definition file (in 32 bits with their ordinals); imports only
# KERNEL32.dll and msvcrt.dll, so the one file works when copied beside a
# viewer's other plug-ins. Its version resource carries the project's
# version and the licence's copyright line.
enable_language(RC)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE IFTRV_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
configure_file(${CMAKE_SOURCE_DIR}/plugin/iftrv.rc.in ${CMAKE_BINARY_DIR}/iftrv.rc @ONLY)
add_library(iftrv MODULE ${IFTRV_EXPORTS_FILE} ${CMAKE_BINARY_DIR}/iftrv.rc)
target_link_libraries(iftrv PRIVATE iftrv_plugin)
set_target_properties(iftrv PROPERTIES
  PREFIX ""
  SUFFIX ${IFTRV_MODULE_SUFFIX}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LINK_DEPENDS ${IFTRV_EXPORTS_FILE})
# No link time in the headers either: two builds of one commit give the same
# bytes.
target_link_options(iftrv PRIVATE
  -static-libgcc -static-libstdc++ -Wl,--no-undefined -Wl,--no-insert-timestamp
  $<$<CONFIG:Release>:-s>)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Each export name is bound to its decorated symbol by the definition file.
  target_link_options(iftrv PRIVATE -Wl,--disable-stdcall-fixup)
endif()

# The Windows test host: a console program, linked statically so that Wine
# needs no MinGW run-time DLL either. It loads the plug-in at run time and
# reads its version resource through version.dll, as Explorer does.
add_executable(wine_host ${CMAKE_SOURCE_DIR}/tests/windows/wine_host.cpp)
target_include_directories(wine_host PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(wine_host PRIVATE IFTRV_VERSION="${PROJECT_VERSION}")
target_link_libraries(wine_host PRIVATE version)
target_link_options(wine_host PRIVATE -static)
set_target_properties(wine_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(wine_host iftrv)

# WIC's decoder for both machines, Explorer's thumbnails for 64 bits.
add_subdirectory(windows)
