# Cross-build with Debian's MinGW-w64 g++ (x86_64) in its POSIX thread model, which
# GoogleTest needs (std::mutex): for the Windows unit tests.
set(MINGW_ARCH x86_64)
set(MINGW_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
