# Cross build for Windows with Debian's MinGW-w64 toolchains; the machine
# (i686 or x86_64) comes from the toolchain file that includes this one.
# The "win32" thread-model compilers: their run-time needs no winpthread DLL.
set(CMAKE_SYSTEM_NAME Windows)

set(IFTRV_MINGW_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${IFTRV_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${IFTRV_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${IFTRV_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${IFTRV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
