# cmake -P: the page as one file, so that it works opened from the file
# system, where a browser fetches no module and no .wasm: the style sheet
# and the scripts (the converter's module with its WebAssembly inside, its
# JavaScript layer, then the page's scripts, each after those it imports)
# go inline, joined as one module: the imports between them dropped and
# their exports made plain declarations.
# Needs TEMPLATE, CSS, CORE, LAYER, SCRIPTS (the page's, in order, between
# commas), VERSION and OUT.
file(READ ${TEMPLATE} page)
file(READ ${CSS} css)
file(READ ${CORE} core)

string(REPLACE "export default Module;" "const createCore = Module;" core "${core}")
string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
set(joined "")
foreach(path ${CORE} ${LAYER} ${SCRIPTS})
  if("${path}" STREQUAL "${CORE}")
    set(script "${core}")
  else()
    file(READ ${path} script)
    # Each import of one of the page's files, or of the core, is one line:
    # `import { a, b } from "./name.js";`.
    string(PREPEND script "\n")
    string(REGEX REPLACE "\nimport [^\n]* from \"\\./[a-z0-9-]+\\.m?js\";" "\n" script "${script}")
    string(REGEX REPLACE "\nexport (const|let|function|async function|class) " "\n\\1 " script "${script}")
    # Lines of comment and the indentation go: the page must stay small.
    string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" script "${script}")
    string(REGEX REPLACE "\n[ \t]+" "\n" script "${script}")
  endif()
  if("${script}" MATCHES "</script" OR "${script}" MATCHES "\nimport |\nexport ")
    message(FATAL_ERROR "inline-page: ${path} cannot be put inline as it is")
  endif()
  string(APPEND joined "${script}\n")
endforeach()

string(REPLACE "/* @PAGE_CSS@ */" "${css}" page "${page}")
string(REPLACE "// @PAGE_SCRIPT@" "${joined}" page "${page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
file(WRITE ${OUT} "${page}")
