// The program's own place: where the edition keeps its installed music,
// found from the path the system reports for the running executable (the
// share folder beside the executable's own on Linux, beside the .exe on
// Windows).
#pragma once

#include <cstddef>

// The installed copy of fileName for the running program; false when the
// program's own path is unknown or the result does not fit in size bytes.
bool installedModulePathOfThisProgram(const char* fileName, char* out, size_t size);
