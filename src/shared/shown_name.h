// How a name (a file's, the program's) is shown inside a message: each
// control character escaped (\n, \r, \t, else \xHH; the C1 controls of UTF-8
// as \u0080 to \u009f), so that a message stays one line and nothing in it
// steers the terminal. Every other byte is shown as it is.
#pragma once

#include <cstddef>

// name as shown, into out: cut to size bytes (whole escapes only) and always
// terminated.
void showName(const char* name, char* out, size_t size);
