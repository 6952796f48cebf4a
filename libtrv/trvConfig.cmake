# find_package(trv CONFIG): the imported target trv::trv (libtrv.so.1 and <trv/trv.h>).
include(${CMAKE_CURRENT_LIST_DIR}/trvTargets.cmake)
