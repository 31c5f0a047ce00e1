# cmake -P: the page as one file, so that it works opened from the file
# system, where a browser fetches no module and no .wasm: the style sheet
# and the scripts (the converter's module with its WebAssembly inside, its
# JavaScript layer, the page's script) go inline, joined as one module.
# Needs TEMPLATE, CSS, CORE, LAYER, SCRIPT, VERSION and OUT.
file(READ ${TEMPLATE} page)
file(READ ${CSS} css)
file(READ ${CORE} core)
file(READ ${LAYER} layer)
file(READ ${SCRIPT} script)

string(REPLACE "export default Module;" "const createCore = Module;" core "${core}")
string(REPLACE "import createCore from \"./bmp2screen-core.mjs\";" "" layer "${layer}")
string(REPLACE "export class " "class " layer "${layer}")
string(REPLACE "export async function " "async function " layer "${layer}")
string(REPLACE "import { load } from \"./index.js\";" "" script "${script}")
foreach(part core layer script)
  if("${${part}}" MATCHES "</script" OR "${${part}}" MATCHES "^import |\nimport |export ")
    message(FATAL_ERROR "inline-page: the ${part} script cannot be put inline as it is")
  endif()
endforeach()

string(REPLACE "/* @PAGE_CSS@ */" "${css}" page "${page}")
string(REPLACE "// @PAGE_SCRIPT@" "${core}\n${layer}\n${script}" page "${page}")
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" page "${page}")
file(WRITE ${OUT} "${page}")
