# Cross-build the Windows console program with Debian's MinGW-w64 g++ (i686).
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
