# The manual pages from doc/NAME.1.in, with the version and the folder of
# the copyright file filled in: configured for the build's copies with the
# configured prefix, and made again by the install step for the prefix it
# installs into (`cmake --install --prefix`, /usr in the Debian package), so
# that a page names the file where it is.

# SOURCE configured into OUTPUT; DOC_DIR, an absolute path, escaped for roff.
function(make_manual_page source output version doc_dir)
  string(REPLACE "\\" "\\e" doc_dir "${doc_dir}")
  string(REPLACE "-" "\\-" doc_dir "${doc_dir}")
  set(MAN_VERSION "${version}")
  set(MAN_DOC_DIR "${doc_dir}")
  configure_file("${source}" "${output}" @ONLY)
endfunction()

# At install time (the variables given by install(CODE)): the page of
# `page_source` for CMAKE_INSTALL_PREFIX, compressed with gzip -9n where
# `gzip` names it, into `man_dir`/man1.
function(install_manual_page page_source page_output version doc_dir man_dir gzip)
  foreach(dir doc_dir man_dir)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
    endif()
  endforeach()
  make_manual_page("${page_source}" "${page_output}" "${version}" "${doc_dir}")
  set(page "${page_output}")
  if(gzip)
    execute_process(COMMAND "${gzip}" -9nc "${page_output}" OUTPUT_FILE "${page_output}.gz" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip could not compress ${page_output}")
    endif()
    set(page "${page_output}.gz")
  endif()
  file(INSTALL DESTINATION "${man_dir}/man1" TYPE FILE FILES "${page}")
endfunction()
