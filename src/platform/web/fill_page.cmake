# Writes the page script with the byte counts of the program's two parts, in
# both its forms (with SIMD, and the portable one where it is built), so the
# progress bar knows the whole before the server says it (a compressing host
# sends no length of what it unpacks to).
file(SIZE ${SITE}/intro.wasm WASM_BYTES)
file(SIZE ${SITE}/intro.js SCRIPT_BYTES)
set(PORTABLE_WASM_BYTES 0)
set(PORTABLE_SCRIPT_BYTES 0)
if(EXISTS ${SITE}/intro-portable.wasm AND EXISTS ${SITE}/intro-portable.js)
  file(SIZE ${SITE}/intro-portable.wasm PORTABLE_WASM_BYTES)
  file(SIZE ${SITE}/intro-portable.js PORTABLE_SCRIPT_BYTES)
endif()
configure_file(${PAGE} ${SITE}/intro_page.js @ONLY)
