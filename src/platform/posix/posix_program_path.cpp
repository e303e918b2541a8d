// The program's own path on Linux: the kernel's link to the running
// executable, which it keeps canonical (links resolved).
#include "platform/program_path.h"

#include <unistd.h>

#include <climits>

#include "driver/module_path.h"

bool installedModulePathOfThisProgram(const char* fileName, char* out, size_t size) {
    char executable[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
    if (length <= 0) return false;
    executable[length] = '\0';
    return installedModulePath(executable, fileName, out, size);
}
