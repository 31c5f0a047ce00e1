# expat compiled from the sources of Debian's package, Debian's patches
# applied, for the targets that Debian builds no expat library for (MinGW,
# WebAssembly). Configuring fetches them (scripts/fetch-sources.sh) into
# .third-party/ of the source tree, once for every build folder, unless
# BMP2SCREEN_EXPAT_SOURCE names a folder that already holds them. They are
# never committed.
set(BMP2SCREEN_EXPAT_SOURCE "" CACHE PATH "expat's sources, a folder holding lib/xmlparse.c (empty: fetch Debian's)")
if(BMP2SCREEN_EXPAT_SOURCE)
  set(expat_source ${BMP2SCREEN_EXPAT_SOURCE})
else()
  # Debian's source package holds the library's own tree in expat/.
  set(expat_source ${PROJECT_SOURCE_DIR}/.third-party/expat/expat)
  if(NOT EXISTS ${expat_source}/lib/xmlparse.c)
    message(STATUS "Fetching expat's sources from Debian")
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-sources.sh ${PROJECT_SOURCE_DIR}/.third-party expat
                    RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "expat's sources could not be fetched; give them with -DBMP2SCREEN_EXPAT_SOURCE=DIR")
    endif()
  endif()
endif()
if(NOT EXISTS ${expat_source}/lib/xmlparse.c)
  message(FATAL_ERROR "${expat_source} holds no lib/xmlparse.c")
endif()
if(EXISTS ${expat_source}/../debian-version)
  file(STRINGS ${expat_source}/../debian-version expat_debian_version LIMIT_COUNT 1)
  message(STATUS "expat from Debian's sources, ${expat_debian_version}")
endif()

# The configuration of Debian's own build, less what these targets lack:
# Windows takes its entropy from rand_s, Emscripten's runtime has no
# /dev/urandom to read.
enable_language(C)
set(expat_config_dir ${PROJECT_BINARY_DIR}/expat-config)
set(expat_config "#define BYTEORDER 1234\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n#define XML_NS 1\n")
string(APPEND expat_config "#define HAVE_STDINT_H 1\n#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n")
if(EMSCRIPTEN)
  string(APPEND expat_config "#define XML_POOR_ENTROPY 1\n")
elseif(NOT WIN32)
  string(APPEND expat_config "#define XML_DEV_URANDOM 1\n")
endif()
file(CONFIGURE OUTPUT ${expat_config_dir}/expat_config.h CONTENT "${expat_config}")
add_library(expat_from_source STATIC ${expat_source}/lib/xmlparse.c ${expat_source}/lib/xmlrole.c
            ${expat_source}/lib/xmltok.c)
target_include_directories(expat_from_source PRIVATE ${expat_config_dir})
target_include_directories(expat_from_source SYSTEM PUBLIC ${expat_source}/lib)
target_compile_definitions(expat_from_source PUBLIC XML_STATIC)
add_library(EXPAT::EXPAT ALIAS expat_from_source)

# Its licence, beside ours in the ZIPs.
set(expat_licence ${expat_source}/COPYING)
