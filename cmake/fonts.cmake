# Text on the screen, in the bitmap fonts of Debian's fonts-spleen and
# xfonts-base: a host tool (cmake/font-tables) reads the installed files at
# build time into C++ tables compiled into bmp2screen_text. Without the
# fonts, or zlib to read them, text is left out with a notice.
set(BMP2SCREEN_TEXT AUTO CACHE STRING "Build text on the screen, which needs Debian's bitmap fonts (ON, OFF or AUTO)")
set_property(CACHE BMP2SCREEN_TEXT PROPERTY STRINGS AUTO ON OFF)
set(BMP2SCREEN_FONT_DIR /usr/share/fonts/X11/misc CACHE PATH "Where the PCF fonts of fonts-spleen and xfonts-base are")

# NAME=PACKAGE=FILE: the faces that read well on 144 x 40, two to six lines,
# all with Latin-1 and more.
set(text_fonts fixed-4x6=xfonts-base=4x6.pcf.gz fixed-5x7=xfonts-base=5x7.pcf.gz
    fixed-6x10=xfonts-base=6x10.pcf.gz fixed-6x13=xfonts-base=6x13.pcf.gz spleen-5x8=fonts-spleen=spleen-5x8.pcf.gz
    spleen-6x12=fonts-spleen=spleen-6x12.pcf.gz spleen-8x16=fonts-spleen=spleen-8x16.pcf.gz)
# Each package's licence, beside ours wherever the programs go.
set(font_packages fonts-spleen xfonts-base)

set(spleen_sizes "")
set(fixed_sizes "")
set(text_found ON)
set(text_missing "")
set(text_missing_package "")
set(text_font_arguments "")
set(text_font_files "")
foreach(entry ${text_fonts})
  string(REPLACE "=" ";" fields ${entry})
  list(GET fields 0 name)
  list(GET fields 1 package)
  list(GET fields 2 file)
  if(text_found AND NOT EXISTS ${BMP2SCREEN_FONT_DIR}/${file})
    set(text_found OFF)
    set(text_missing "the font ${BMP2SCREEN_FONT_DIR}/${file}")
    set(text_missing_package ${package})
  endif()
  list(APPEND text_font_arguments ${name}=${package}=${BMP2SCREEN_FONT_DIR}/${file})
  string(REGEX REPLACE "^[a-z]+-" "" size ${name})
  if(package STREQUAL "fonts-spleen")
    list(APPEND spleen_sizes ${size})
  else()
    list(APPEND fixed_sizes ${size})
  endif()
  list(APPEND text_font_files ${BMP2SCREEN_FONT_DIR}/${file})
endforeach()
set(font_licences "")
foreach(package ${font_packages})
  if(text_found AND NOT EXISTS /usr/share/doc/${package}/copyright)
    set(text_found OFF)
    set(text_missing "the licence /usr/share/doc/${package}/copyright")
    set(text_missing_package ${package})
  endif()
  list(APPEND font_licences /usr/share/doc/${package}/copyright)
endforeach()
if(text_found AND NOT (BMP2SCREEN_TEXT STREQUAL "OFF"))
  if(CMAKE_CROSSCOMPILING)
    find_file(BMP2SCREEN_HOST_ZLIB_H zlib.h PATHS /usr/include /usr/local/include NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH)
    set(zlib_found ${BMP2SCREEN_HOST_ZLIB_H})
  else()
    find_package(ZLIB QUIET)
    set(zlib_found ${ZLIB_FOUND})
  endif()
  if(NOT zlib_found)
    set(text_found OFF)
    set(text_missing "zlib")
    set(text_missing_package zlib1g-dev)
  endif()
endif()
if(NOT text_found)
  set(text_found "")
endif()
part_option(BMP2SCREEN_TEXT "text on the screen" "${text_missing}" "${text_missing_package}" "${text_found}"
            text_wanted)
if(NOT text_wanted)
  set(font_licences "")
  set(font_copyright_paragraphs "")
  return()
endif()

# The fonts' paragraphs for the Debian copyright file, from their packages'
# own: Spleen's is machine-readable; misc-fixed's is the public-domain note
# of font-misc-misc in xfonts-base's.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${font_licences})
file(READ /usr/share/doc/fonts-spleen/copyright spleen_copyright)
if(NOT spleen_copyright MATCHES "\nFiles: \\*\n(Copyright: [^\n]*\nLicense: [^\n]*\n( [^\n]*\n)+)")
  message(FATAL_ERROR "/usr/share/doc/fonts-spleen/copyright has no Files: * paragraph")
endif()
list(JOIN spleen_sizes ", " spleen_sizes)
list(JOIN fixed_sizes ", " fixed_sizes)
string(CONCAT font_copyright_paragraphs "\nFiles: fonts/spleen-*\n${CMAKE_MATCH_1}"
       "Comment: Spleen ${spleen_sizes}, from Debian's fonts-spleen, compiled into the programs that set text.\n")
file(READ /usr/share/doc/xfonts-base/copyright xfonts_copyright)
if(NOT xfonts_copyright MATCHES "font-misc-misc/COPYING:\n +\"?([^\n\"]+)\"?\n")
  message(FATAL_ERROR "/usr/share/doc/xfonts-base/copyright has no font-misc-misc part")
endif()
string(APPEND font_copyright_paragraphs "\nFiles: fonts/fixed-*\nCopyright: none\nLicense: public-domain\n"
       " ${CMAKE_MATCH_1}\nComment: X11's misc-fixed ${fixed_sizes}, from Debian's xfonts-base, compiled into the "
       "programs that set text.\n")

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(font_tool_dir ${PROJECT_BINARY_DIR}/font-tables-tool)
  set(font_tool ${font_tool_dir}/make_font_tables)
  # A project of its own, so that none of the target's toolchain reaches it.
  ExternalProject_Add(font_tables_tool
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/font-tables
    BINARY_DIR ${font_tool_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBMP2SCREEN_SOURCE=${PROJECT_SOURCE_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${font_tool})
  set(font_tool_target font_tables_tool)
else()
  add_subdirectory(cmake/font-tables ${PROJECT_BINARY_DIR}/font-tables-tool)
  set(font_tool $<TARGET_FILE:make_font_tables>)
  set(font_tool_target make_font_tables)
endif()

set(font_tables ${PROJECT_BINARY_DIR}/generated/font/font_tables.cpp)
add_custom_command(OUTPUT ${font_tables}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated/font
                   COMMAND ${font_tool} ${font_tables} ${text_font_arguments}
                   DEPENDS ${font_tool_target} ${font_tool} ${text_font_files}
                   COMMENT "Font tables from ${BMP2SCREEN_FONT_DIR}" VERBATIM)

add_library(bmp2screen_text STATIC ${font_tables} src/font/font.cpp src/text/text.cpp)
target_link_libraries(bmp2screen_text PUBLIC bmp2screen_bitmap bmp2screen_fitter PRIVATE bmp2screen_warnings)
target_compile_definitions(bmp2screen_text PUBLIC BMP2SCREEN_TEXT)
