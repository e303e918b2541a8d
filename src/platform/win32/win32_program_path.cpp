// Where the Windows edition's music is installed: beside the .exe, whose path
// the system gives for the program's own module, in UTF-16 (any folder name
// survives) and kept here in UTF-8.
#include <windows.h>

#include <iterator>

#include "driver/module_path.h"
#include "platform/program_path.h"
#include "platform/win32/win32_text.h"

bool installedModulePathOfThisProgram(const char* fileName, char* out, size_t size) {
    wchar_t executable[32768];  // the longest path the wide calls allow
    const DWORD length = GetModuleFileNameW(nullptr, executable, std::size(executable));
    // A full buffer means the name was cut short.
    if (length == 0 || length >= std::size(executable)) return false;
    const std::string utf8 = utf8FromWide(executable);
    return !utf8.empty() && modulePathBesideExecutable(utf8.c_str(), fileName, out, size);
}
