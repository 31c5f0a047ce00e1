# Cross-build the Windows console program with Debian's MinGW-w64 g++ (x86_64).
set(MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
