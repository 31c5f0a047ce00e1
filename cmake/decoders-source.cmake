# zlib, libpng, libjpeg-turbo, giflib and libwebp's decoder compiled from
# the sources of Debian's packages, Debian's patches applied, as static
# libraries for the targets Debian builds them not for (MinGW, WebAssembly).
# Configuring fetches the sources (scripts/fetch-sources.sh) into
# .third-party/ of the source tree and builds them (scripts/build-decoders.sh)
# once per toolchain and set of versions: under $BMP2SCREEN_CACHE when it is
# set (CI sets it, outside the clone), so that a warm run builds nothing,
# else beside the sources, for every build folder of the clone. Afterwards PNG::PNG, JPEG::JPEG, GIF::GIF,
# WEBP_LIBRARY and WEBP_INCLUDE_DIR are what the native build finds, and
# decoder_copyrights lists each library's Debian copyright file.
set(decoder_sources zlib libpng1.6 libjpeg-turbo giflib libwebp)
set(decoder_source_dir ${PROJECT_SOURCE_DIR}/.third-party)
set(decoder_missing "")
foreach(source ${decoder_sources})
  if(NOT EXISTS ${decoder_source_dir}/${source}/debian-version)
    list(APPEND decoder_missing ${source})
  endif()
endforeach()
if(decoder_missing)
  message(STATUS "Fetching the sources of ${decoder_missing} from Debian")
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-sources.sh ${decoder_source_dir} ${decoder_missing}
                  RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "The decoders' sources could not be fetched (scripts/fetch-sources.sh)")
  endif()
endif()

# The key: the toolchain, each source's Debian version and the build script
# itself, so that a changed recipe builds anew.
if(EMSCRIPTEN)
  set(decoder_key "emscripten-${EMSCRIPTEN_VERSION}")
else()
  # The thread model's compilers (-posix) build the same C libraries.
  get_filename_component(decoder_key "${CMAKE_TOOLCHAIN_FILE}" NAME_WE)
  string(REGEX REPLACE "-posix$" "" decoder_key "${decoder_key}")
  string(APPEND decoder_key "-gcc-${CMAKE_CXX_COMPILER_VERSION}")
endif()
set(decoder_versions "")
foreach(source ${decoder_sources})
  file(STRINGS ${decoder_source_dir}/${source}/debian-version version LIMIT_COUNT 1)
  string(APPEND decoder_versions "${source} ${version}\n")
endforeach()
file(SHA256 ${PROJECT_SOURCE_DIR}/scripts/build-decoders.sh decoder_recipe)
string(SHA256 decoder_hash "${decoder_key}\n${decoder_versions}${decoder_recipe}")
string(SUBSTRING ${decoder_hash} 0 16 decoder_hash)
if(DEFINED ENV{BMP2SCREEN_CACHE} AND NOT "$ENV{BMP2SCREEN_CACHE}" STREQUAL "")
  set(decoder_prefix $ENV{BMP2SCREEN_CACHE}/decoders/${decoder_key}-${decoder_hash})
else()
  set(decoder_prefix ${decoder_source_dir}/decoders/${decoder_key}-${decoder_hash})
endif()
if(NOT EXISTS ${decoder_prefix}/versions)
  message(STATUS "Building the decoders from Debian's sources for ${decoder_key} in ${decoder_prefix}")
  get_filename_component(toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/build-decoders.sh ${decoder_source_dir}
                          ${toolchain} ${decoder_prefix}
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "The decoders could not be built (scripts/build-decoders.sh)")
  endif()
endif()
string(REPLACE "\n" ", " decoder_shown "${decoder_versions}")
message(STATUS "Decoders from Debian's sources: ${decoder_shown}in ${decoder_prefix}")

# The find modules take these as found, so nothing of the toolchain's own
# (Emscripten's ports, say) is taken instead.
set(lib ${decoder_prefix}/lib)
set(include ${decoder_prefix}/include)
set(ZLIB_LIBRARY ${lib}/libz.a CACHE FILEPATH "zlib, built from Debian's sources" FORCE)
set(ZLIB_INCLUDE_DIR ${include} CACHE PATH "zlib's headers" FORCE)
set(PNG_LIBRARY ${lib}/libpng16.a CACHE FILEPATH "libpng, built from Debian's sources" FORCE)
set(PNG_PNG_INCLUDE_DIR ${include} CACHE PATH "libpng's headers" FORCE)
set(JPEG_LIBRARY ${lib}/libjpeg.a CACHE FILEPATH "libjpeg-turbo, built from Debian's sources" FORCE)
set(JPEG_INCLUDE_DIR ${include} CACHE PATH "libjpeg-turbo's headers" FORCE)
set(GIF_LIBRARY ${lib}/libgif.a CACHE FILEPATH "giflib, built from Debian's sources" FORCE)
set(GIF_INCLUDE_DIR ${include} CACHE PATH "giflib's headers" FORCE)
set(WEBP_LIBRARY ${lib}/libwebpdecoder.a CACHE FILEPATH "libwebp's decoder, built from Debian's sources" FORCE)
set(WEBP_INCLUDE_DIR ${include} CACHE PATH "libwebp's headers" FORCE)
unset(lib)
unset(include)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

set(decoder_copyrights "")
foreach(source ${decoder_sources})
  list(APPEND decoder_copyrights ${decoder_prefix}/copyright/${source})
endforeach()
