# Writes the page script with the byte counts of the program's two parts, so
# the progress bar knows the whole before the server says it (a compressing
# host sends no length of what it unpacks to).
file(SIZE ${SITE}/intro.wasm WASM_BYTES)
file(SIZE ${SITE}/intro.js SCRIPT_BYTES)
configure_file(${PAGE} ${SITE}/intro_page.js @ONLY)
