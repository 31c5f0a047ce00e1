# The front ends' suites, each registered in the build its preset makes and
# run by that preset's test step (doc/development.md): the npm package and
# the page in the WebAssembly build, the programs and their unit tests under
# Wine in each Windows build. Each compares with the native programs of the
# default preset's build.
set(BMP2SCREEN_NATIVE_BUILD ${PROJECT_SOURCE_DIR}/build CACHE PATH
    "The native build whose programs the front ends are compared with")
enable_testing()
set(front_end_environment NATIVE_BUILD=${BMP2SCREEN_NATIVE_BUILD})

if(EMSCRIPTEN)
  add_test(NAME npm COMMAND bash ${PROJECT_SOURCE_DIR}/tests/npm/run.sh ${PROJECT_BINARY_DIR})
  add_test(NAME page COMMAND bash ${PROJECT_SOURCE_DIR}/tests/web/run.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(npm PROPERTIES LABELS npm)
  set_tests_properties(page PROPERTIES LABELS page)
  set_tests_properties(npm page PROPERTIES ENVIRONMENT "${front_end_environment}" TIMEOUT 1800)
  return()
endif()

# Windows: the unit tests need GoogleTest, built from its sources with the
# -posix MinGW-w64 toolchain of the same width (GoogleTest 1.12 does not
# compile with the default win32 thread model), so they are a build of their
# own inside this one, made when this one is built.
include(ExternalProject)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
ExternalProject_Add(windows_unit_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/unit-tests
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-${MINGW_ARCH}-posix.cmake
             -DCMAKE_BUILD_TYPE=Release -DBMP2SCREEN_WINDOWS_TESTS=ON -DBMP2SCREEN_WERROR=${BMP2SCREEN_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${cores}
                --target bmp2screen_tests screen2bmp_tests wine_probe
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# A width the machine cannot run is skipped (NOT RUN), never passed.
math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
add_test(NAME windows_${bits} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/run.sh ${MINGW_ARCH} ${PROJECT_BINARY_DIR})
set_tests_properties(windows_${bits} PROPERTIES LABELS windows SKIP_RETURN_CODE 77 TIMEOUT 1800
                     ENVIRONMENT "${front_end_environment}")
