# Everything that goes out: what `cmake --install` puts where, the Windows ZIP
# (cpack -G ZIP) and the Debian package (cpack -G DEB) with its documents.
include(GNUInstallDirs)

if(WIN32)
  # The programs, a README for Windows users and the licence as Windows text
  # files, the example screen and, when given, the page.
  set(zip_dir ${PROJECT_BINARY_DIR}/zip)
  configure_file(doc/README-windows.txt ${zip_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${zip_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${zip_dir}/README.txt ${zip_dir}/LICENSE.txt DESTINATION .)
  if(screen2bmp_wanted)  # expat is compiled into screen2bmp.exe
    configure_file(${expat_licence} ${zip_dir}/LICENSE-expat.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${zip_dir}/LICENSE-expat.txt DESTINATION .)
  endif()
  # The fonts compiled into img2screen.exe and the page, their terms beside
  # ours as in the page's ZIP (Spleen's BSD notice must go with the binary).
  foreach(licence ${font_licences})
    get_filename_component(package ${licence} DIRECTORY)
    get_filename_component(package ${package} NAME)
    file(READ ${licence} font_terms)
    string(REPLACE "\r\n" "\n" font_terms "${font_terms}")
    string(REPLACE "\n" "\r\n" font_terms "${font_terms}")
    file(WRITE ${zip_dir}/LICENSE-${package}.txt "${font_terms}")
    install(FILES ${zip_dir}/LICENSE-${package}.txt DESTINATION .)
  endforeach()
  # The decoders compiled into img2screen.exe: each one's Debian copyright file.
  if(img2screen_wanted)
    foreach(copyright ${decoder_copyrights})
      get_filename_component(source ${copyright} NAME)
      file(READ ${copyright} terms)
      string(REPLACE "\r\n" "\n" terms "${terms}")
      string(REPLACE "\n" "\r\n" terms "${terms}")
      file(WRITE ${zip_dir}/LICENSE-${source}.txt "${terms}")
      install(FILES ${zip_dir}/LICENSE-${source}.txt DESTINATION .)
    endforeach()
  endif()
  install(FILES examples/screen.bmp DESTINATION examples)
  set(BMP2SCREEN_PAGE "" CACHE FILEPATH "The page (build-wasm/web/index.html) for page/ in the ZIP")
  if(BMP2SCREEN_PAGE AND EXISTS ${BMP2SCREEN_PAGE})
    install(FILES ${BMP2SCREEN_PAGE} DESTINATION page)
  else()
    message(NOTICE "The ZIP will not carry the page, which its README names: "
                   "give -DBMP2SCREEN_PAGE=build-wasm/web/index.html from the WebAssembly build.")
  endif()
  set(bin_dir .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME bmp2screen-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME bmp2screen-${PROJECT_VERSION}-win64)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  set(bin_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS bmp2screen RUNTIME DESTINATION ${bin_dir})
if(screen2bmp_wanted)
  install(TARGETS screen2bmp RUNTIME DESTINATION ${bin_dir})
endif()
if(img2screen_wanted)
  install(TARGETS img2screen RUNTIME DESTINATION ${bin_dir})
endif()

set(CPACK_PACKAGE_NAME bmp2screen)
set(CPACK_PACKAGE_VENDOR "bmp2screen developers")
set(CPACK_PACKAGE_CONTACT "bmp2screen developers <bmp2screen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert monochrome bitmaps to Kivrel IP phone image screens")
set(CPACK_PACKAGE_DESCRIPTION "bmp2screen reads a one-bit-per-pixel Windows bitmap and prints the XML
image screen object that Kivrel IP phones display, the picture packed
column by column as hexadecimal text. It warns when the phone would show
the picture wrongly: larger than the 144 x 40 screen, inverted by its
colour table, or cut short.
.
screen2bmp is the way back: it reads such a document and writes the
picture it shows as a bitmap or a PBM, or draws it in the terminal.
.
img2screen takes any picture (PNG, JPEG, GIF, WebP, or a BMP of any
depth) and fits it to the 144 x 40 screen, writing the document, a
bitmap, a PBM or a preview.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  if(img2screen_wanted)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libpng16-16, libjpeg62-turbo, libgif7, libwebp7")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

if(WIN32 OR EMSCRIPTEN)
  return()
endif()

# On Unix, the documents Debian wants beside the programs: the manual pages
# with the version filled in, the copyright file and the changelog, the files
# compressed with gzip -9n (no name, no time stamp).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(docs_dir ${PROJECT_BINARY_DIR}/docs)
find_program(GZIP gzip)

# FILE.gz beside FILE, at build time, installed into DESTINATION; FILE itself
# when there is no gzip.
function(install_compressed file destination)
  if(NOT GZIP)
    install(FILES ${file} DESTINATION ${destination})
    return()
  endif()
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${file}.tmp
                     COMMAND ${GZIP} -9nf ${file}.tmp
                     COMMAND ${CMAKE_COMMAND} -E rename ${file}.tmp.gz ${file}.gz
                     DEPENDS ${file} VERBATIM)
  add_custom_target(${name}_gz ALL DEPENDS ${file}.gz)
  install(FILES ${file}.gz DESTINATION ${destination})
endfunction()

set(MAN_VERSION ${PROJECT_VERSION})
foreach(program bmp2screen screen2bmp img2screen)
  if(TARGET ${program})
    configure_file(doc/${program}.1.in ${docs_dir}/${program}.1 @ONLY)
    install_compressed(${docs_dir}/${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# CHANGELOG.md ("## VERSION - DATE" sections of "- " items, the date as
# Debian writes it) in Debian's format.
file(STRINGS CHANGELOG.md changelog_lines)
set(debian_changelog "")
set(entry_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9.]+) - (.+)$")
    if(entry_date)
      string(APPEND debian_changelog "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n\n")
    endif()
    string(APPEND debian_changelog "bmp2screen (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
    set(entry_date "${CMAKE_MATCH_2}")
  elseif(entry_date AND line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_date AND line MATCHES "^  (.*)$")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND debian_changelog "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n")
file(WRITE ${docs_dir}/changelog "${debian_changelog}")
install_compressed(${docs_dir}/changelog ${CMAKE_INSTALL_DOCDIR})

# LICENSE as the machine-readable copyright file (the MIT licence is "Expat" there).
file(READ LICENSE license)
string(REGEX REPLACE "^.*\nCopyright \\(c\\) [^\n]*\n\n?" "" license_body "${license}")
string(REGEX REPLACE "\n+$" "" license_body "${license_body}")
string(REGEX REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REGEX REPLACE "\n" "\n " license_body " ${license_body}")
file(WRITE ${docs_dir}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: bmp2screen\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
     "Files: *\n"
     "Copyright: 2026 the bmp2screen developers\n"
     "License: Expat\n${license_body}\n"
     "${font_copyright_paragraphs}")
install(FILES ${docs_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
