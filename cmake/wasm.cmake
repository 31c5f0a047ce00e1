# The WebAssembly build (emcmake): the npm package in npm/ of the build
# folder, ready for npm pack. The converter is the same C++ as the native
# programs:
#  - bmp2screen-core.mjs, an ES module with the WebAssembly inside it
#    (SINGLE_FILE), for Node and browsers alike: the entry points of
#    src/wasm/*_calls.cpp behind index.js;
#  - cli/bmp2screen.cjs and cli/screen2bmp.cjs, the two programs' own
#    drivers for Node, reaching files through Node (NODERAWFS).
set(wasm_memory -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sABORTING_MALLOC=0)

set(wasm_load_pre ${PROJECT_SOURCE_DIR}/src/wasm/load-pre.js)
set(wasm_values_pre ${PROJECT_SOURCE_DIR}/src/wasm/values-pre.js)

add_executable(bmp2screen_core_wasm src/wasm/js_values.cpp src/wasm/screen_values.cpp src/wasm/converter_calls.cpp
               src/wasm/fitter_calls.cpp src/wasm/memory_reserve.cpp)
target_link_libraries(bmp2screen_core_wasm PRIVATE bmp2screen_compose bmp2screen_document bmp2screen_warnings)
if(TARGET bmp2screen_text)  # text on the screen, in the fonts compiled in
  target_link_libraries(bmp2screen_core_wasm PRIVATE bmp2screen_text)
endif()
if(TARGET bmp2screen_decode)  # fitFile: img2screen's decoders, built from Debian's sources
  target_sources(bmp2screen_core_wasm PRIVATE src/wasm/file_calls.cpp)
endif()
# The calls only move values across: made small, which the page needs; the
# work they call is built for speed.
set_source_files_properties(src/wasm/converter_calls.cpp src/wasm/file_calls.cpp src/wasm/fitter_calls.cpp
                            src/wasm/js_values.cpp src/wasm/screen_values.cpp PROPERTIES COMPILE_OPTIONS -Os)
set_target_properties(bmp2screen_core_wasm PROPERTIES OUTPUT_NAME bmp2screen-core SUFFIX .mjs)
target_link_options(bmp2screen_core_wasm PRIVATE ${wasm_memory} -lembind -sMODULARIZE=1 -sEXPORT_ES6=1 -sSINGLE_FILE=1
                    -sENVIRONMENT=web,worker -sFILESYSTEM=0 -Oz
                    -sDYNAMIC_EXECUTION=0 "SHELL:--pre-js ${wasm_load_pre}" "SHELL:--pre-js ${wasm_values_pre}")
set_property(TARGET bmp2screen_core_wasm APPEND PROPERTY LINK_DEPENDS ${wasm_load_pre} ${wasm_values_pre})

# The drivers as programs for Node: the usage message names the program as
# run through npm, not the script's path.
set(npm_programs bmp2screen screen2bmp)
if(TARGET img2screen)  # the decoders built from Debian's sources
  list(APPEND npm_programs img2screen)
endif()
foreach(program ${npm_programs})
  target_link_options(${program} PRIVATE ${wasm_memory} -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sSINGLE_FILE=1
                      "SHELL:--pre-js ${wasm_load_pre}"
                      "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/src/wasm/cli-pre.js")
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${wasm_load_pre} ${PROJECT_SOURCE_DIR}/src/wasm/cli-pre.js)
endforeach()

set(npm_dir ${PROJECT_BINARY_DIR}/npm)
# The fonts' licences, when text is in: LICENSE-PACKAGE in the npm package,
# LICENSE-PACKAGE.txt in the page's ZIP.
set(NPM_FONT_FILES "")
set(npm_font_copies "")
set(npm_font_outputs "")
set(web_font_copies "")
foreach(licence ${font_licences})
  get_filename_component(package ${licence} DIRECTORY)
  get_filename_component(package ${package} NAME)
  string(APPEND NPM_FONT_FILES ", \"LICENSE-${package}\"")
  list(APPEND npm_font_outputs ${npm_dir}/LICENSE-${package})
  list(APPEND npm_font_copies COMMAND ${CMAKE_COMMAND} -E copy ${licence} ${npm_dir}/LICENSE-${package})
  list(APPEND web_font_copies COMMAND ${CMAKE_COMMAND} -E copy ${licence}
       ${PROJECT_BINARY_DIR}/web-zip/bmp2screen-${PROJECT_VERSION}-web/LICENSE-${package}.txt)
endforeach()
# The decoders' Debian copyright files, when the module has them:
# LICENSE-SOURCE in the npm package, LICENSE-SOURCE.txt in the page's ZIP.
foreach(copyright ${decoder_copyrights})
  get_filename_component(source ${copyright} NAME)
  string(APPEND NPM_FONT_FILES ", \"LICENSE-${source}\"")
  list(APPEND npm_font_outputs ${npm_dir}/LICENSE-${source})
  list(APPEND npm_font_copies COMMAND ${CMAKE_COMMAND} -E copy ${copyright} ${npm_dir}/LICENSE-${source})
  list(APPEND web_font_copies COMMAND ${CMAKE_COMMAND} -E copy ${copyright}
       ${PROJECT_BINARY_DIR}/web-zip/bmp2screen-${PROJECT_VERSION}-web/LICENSE-${source}.txt)
endforeach()
set(NPM_BINS "")
set(npm_sources index.js index.d.ts README.md bin/launch.cjs)
set(npm_outputs ${npm_dir}/LICENSE ${npm_dir}/LICENSE-expat ${npm_dir}/bmp2screen-core.mjs ${npm_font_outputs})
set(npm_program_copies)
foreach(program ${npm_programs})
  string(APPEND NPM_BINS ",\n    \"${program}\": \"bin/${program}.cjs\"")
  list(APPEND npm_sources bin/${program}.cjs)
  list(APPEND npm_outputs ${npm_dir}/cli/${program}.cjs)
  list(APPEND npm_program_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${npm_dir}/cli/${program}.cjs)
endforeach()
string(SUBSTRING "${NPM_BINS}" 1 -1 NPM_BINS)
configure_file(src/wasm/npm/package.json.in ${npm_dir}/package.json @ONLY)
set(npm_copies)
list(TRANSFORM npm_sources PREPEND ${PROJECT_SOURCE_DIR}/src/wasm/npm/ OUTPUT_VARIABLE npm_sources_full)
foreach(file ${npm_sources})
  list(APPEND npm_outputs ${npm_dir}/${file})
  list(APPEND npm_copies COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/wasm/npm/${file} ${npm_dir}/${file})
endforeach()
add_custom_command(
  OUTPUT ${npm_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${npm_dir}/bin ${npm_dir}/cli
  ${npm_copies}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${npm_dir}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy ${expat_licence} ${npm_dir}/LICENSE-expat
  ${npm_font_copies}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:bmp2screen_core_wasm> ${npm_dir}/bmp2screen-core.mjs
  ${npm_program_copies}
  DEPENDS bmp2screen_core_wasm ${npm_programs} ${PROJECT_SOURCE_DIR}/LICENSE ${expat_licence}
          ${npm_sources_full} ${font_licences} ${decoder_copyrights}
  COMMENT "The npm package in ${npm_dir}")
add_custom_target(npm_package ALL DEPENDS ${npm_outputs})

# The page, in web/ of the build folder, one file with everything inside it;
# and bmp2screen-VERSION-web.zip with the page and the licence.
set(web_dir ${PROJECT_BINARY_DIR}/web)
# The page's scripts, each after those it imports.
set(web_scripts elements screen touch controls read page)
list(TRANSFORM web_scripts PREPEND ${PROJECT_SOURCE_DIR}/src/web/)
list(TRANSFORM web_scripts APPEND .js)
# For inline-page.cmake, which takes the list with commas: a semicolon would end a shell command.
string(REPLACE ";" "," web_scripts_argument "${web_scripts}")
set(web_sources ${PROJECT_SOURCE_DIR}/src/web/index.html ${PROJECT_SOURCE_DIR}/src/web/page.css
                ${web_scripts} ${PROJECT_SOURCE_DIR}/src/wasm/npm/index.js)
add_custom_command(
  OUTPUT ${web_dir}/index.html
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/src/web/index.html
          -DCSS=${PROJECT_SOURCE_DIR}/src/web/page.css -DCORE=$<TARGET_FILE:bmp2screen_core_wasm>
          -DLAYER=${PROJECT_SOURCE_DIR}/src/wasm/npm/index.js "-DSCRIPTS=${web_scripts_argument}"
          -DVERSION=${PROJECT_VERSION} -DOUT=${web_dir}/index.html -P ${PROJECT_SOURCE_DIR}/cmake/inline-page.cmake
  DEPENDS bmp2screen_core_wasm ${web_sources} ${PROJECT_SOURCE_DIR}/cmake/inline-page.cmake
  COMMENT "The page in ${web_dir}")
set(web_zip_top bmp2screen-${PROJECT_VERSION}-web)
set(web_zip ${PROJECT_BINARY_DIR}/${web_zip_top}.zip)
add_custom_command(
  OUTPUT ${web_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/web-zip
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/web-zip/${web_zip_top}
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/index.html ${PROJECT_BINARY_DIR}/web-zip/${web_zip_top}/index.html
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/web-zip/${web_zip_top}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${expat_licence} ${PROJECT_BINARY_DIR}/web-zip/${web_zip_top}/LICENSE-expat.txt
  ${web_font_copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/web-zip
          ${CMAKE_COMMAND} -E tar cf ${web_zip} --format=zip ${web_zip_top}
  DEPENDS ${web_dir}/index.html ${PROJECT_SOURCE_DIR}/LICENSE ${expat_licence} ${font_licences} ${decoder_copyrights}
  COMMENT "The page's ZIP, ${web_zip}")
add_custom_target(web_page ALL DEPENDS ${web_dir}/index.html ${web_zip})
