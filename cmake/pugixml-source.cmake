# pugixml compiled from the sources of Debian's package, for the targets that
# Debian builds no pugixml library for (MinGW, WebAssembly). Configuring
# fetches them (scripts/fetch-pugixml.sh) into .third-party/ of the source
# tree, once for every build folder, unless BMP2SCREEN_PUGIXML_SOURCE names a
# folder that already holds them. They are never committed.
set(BMP2SCREEN_PUGIXML_SOURCE "" CACHE PATH "pugixml's sources, a folder holding src/pugixml.cpp (empty: fetch Debian's)")
if(BMP2SCREEN_PUGIXML_SOURCE)
  set(pugixml_source ${BMP2SCREEN_PUGIXML_SOURCE})
else()
  set(pugixml_source ${PROJECT_SOURCE_DIR}/.third-party/pugixml)
  if(NOT EXISTS ${pugixml_source}/src/pugixml.cpp)
    message(STATUS "Fetching pugixml's sources from Debian")
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-pugixml.sh ${PROJECT_SOURCE_DIR}/.third-party
                    RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0)
      message(FATAL_ERROR "pugixml's sources could not be fetched; give them with -DBMP2SCREEN_PUGIXML_SOURCE=DIR")
    endif()
  endif()
endif()
if(NOT EXISTS ${pugixml_source}/src/pugixml.cpp)
  message(FATAL_ERROR "${pugixml_source} holds no src/pugixml.cpp")
endif()
# XPath and exceptions are never used; leaving them out keeps the program small.
add_library(pugixml_from_source STATIC ${pugixml_source}/src/pugixml.cpp)
target_include_directories(pugixml_from_source SYSTEM PUBLIC ${pugixml_source}/src)
target_compile_definitions(pugixml_from_source PUBLIC PUGIXML_NO_XPATH PUGIXML_NO_EXCEPTIONS)
add_library(pugixml::static ALIAS pugixml_from_source)
