# Cross-build with Debian's MinGW-w64 g++ (i686) in its POSIX thread model, which
# GoogleTest needs (std::mutex): for the Windows unit tests.
set(MINGW_ARCH i686)
set(MINGW_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
