# The documents installed beside the programs on Unix: manual pages that carry
# the project's version, and the Debian copyright file and changelog made from
# LICENSE and CHANGELOG.md. Compressed with gzip -9n (no name, no time stamp),
# as Debian wants them.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set(docs_dir ${PROJECT_BINARY_DIR}/docs)
find_program(GZIP gzip)

# Day of the week of an ISO date (Zeller's congruence), for Debian's RFC 2822 dates.
# `hour` orders releases of one day: Debian wants every entry newer than the next.
function(rfc2822_date iso hour out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${iso}")
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR mi "${m} - 1")
  list(GET months ${mi} month)
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR h "(${d} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(days Sat Sun Mon Tue Wed Thu Fri)
  list(GET days ${h} day)
  math(EXPR dd "${CMAKE_MATCH_3}")
  if(hour LESS 10)
    set(hour "0${hour}")
  endif()
  set(${out} "${day}, ${dd} ${month} ${CMAKE_MATCH_1} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

# CHANGELOG.md ("## VERSION - DATE" sections of "- " items) in Debian's format.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog_lines)
set(release_dates "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9.]+) - ([0-9-]+)$")
    list(APPEND release_dates ${CMAKE_MATCH_2})
  endif()
endforeach()
set(release_index 0)
set(debian_changelog "")
set(entry_open FALSE)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^## ([0-9.]+) - ([0-9-]+)$")
    set(version ${CMAKE_MATCH_1})
    set(release_date ${CMAKE_MATCH_2})
    # The hour: how many older releases share this one's day.
    set(hour 0)
    list(LENGTH release_dates releases)
    math(EXPR next "${release_index} + 1")
    foreach(older RANGE ${next} ${releases})
      if(older LESS releases)
        list(GET release_dates ${older} older_date)
        if(older_date STREQUAL release_date)
          math(EXPR hour "${hour} + 1")
        endif()
      endif()
    endforeach()
    math(EXPR release_index "${release_index} + 1")
    rfc2822_date(${release_date} ${hour} date)
    if(entry_open)
      string(APPEND debian_changelog "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n\n")
    endif()
    string(APPEND debian_changelog "bmp2screen (${version}) unstable; urgency=medium\n\n")
    set(entry_open TRUE)
    set(entry_date ${date})
  elseif(entry_open AND line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(entry_open AND line MATCHES "^  (.*)$")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND debian_changelog "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n")
file(WRITE ${docs_dir}/changelog "${debian_changelog}")

# LICENSE as the machine-readable copyright file (the MIT licence is "Expat" there).
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(license_body "")
set(in_body FALSE)
foreach(line IN LISTS license_lines)
  if(in_body)
    if(line STREQUAL "")
      string(APPEND license_body " .\n")
    else()
      string(APPEND license_body " ${line}\n")
    endif()
  elseif(line MATCHES "^Copyright \\(c\\) ")
    set(in_body TRUE)
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" license_body "${license_body}")
file(WRITE ${docs_dir}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: bmp2screen\n"
     "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n\n"
     "Files: *\n"
     "Copyright: 2026 the bmp2screen developers\n"
     "License: Expat\n${license_body}")

# FILE.gz beside FILE, at build time.
function(gzip_file file)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${file}.tmp
                     COMMAND ${GZIP} -9nf ${file}.tmp
                     COMMAND ${CMAKE_COMMAND} -E rename ${file}.tmp.gz ${file}.gz
                     DEPENDS ${file} VERBATIM)
endfunction()

# Installs each manual page (doc/NAME.1.in, with the version filled in), gzipped when gzip is there.
function(install_man_page name)
  set(MAN_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/doc/${name}.1.in ${docs_dir}/${name}.1 @ONLY)
  if(GZIP)
    gzip_file(${docs_dir}/${name}.1)
    add_custom_target(${name}_man ALL DEPENDS ${docs_dir}/${name}.1.gz)
    install(FILES ${docs_dir}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${docs_dir}/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

if(GZIP)
  gzip_file(${docs_dir}/changelog)
  add_custom_target(package_changelog ALL DEPENDS ${docs_dir}/changelog.gz)
  install(FILES ${docs_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${docs_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
