// Where the Windows edition's music is installed: beside the .exe, whose path
// the system gives for the program's own module.
#include <windows.h>

#include "driver/module_path.h"
#include "platform/program_path.h"

bool installedModulePathOfThisProgram(const char* fileName, char* out, size_t size) {
    char executable[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, executable, sizeof executable);
    // A full buffer means the name was cut short.
    if (length == 0 || length >= sizeof executable) return false;
    return modulePathBesideExecutable(executable, fileName, out, size);
}
