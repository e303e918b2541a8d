// Files by name on Windows: the UTF-8 name becomes UTF-16 for the wide calls
// of the C runtime.
#include <cerrno>
#include <cstdio>

#include "platform/file_names.h"
#include "platform/win32/win32_text.h"

std::FILE* openNamedFile(const char* name, const char* mode) {
    const std::wstring wideName = wideFromUtf8(name);
    const std::wstring wideMode = wideFromUtf8(mode);
    if (wideName.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(wideName.c_str(), wideMode.c_str());
}

int statNamedFile(const char* name, struct stat* status) {
    const std::wstring wideName = wideFromUtf8(name);
    if (wideName.empty()) {
        errno = ENOENT;
        return -1;
    }
    return wstat(wideName.c_str(), status);
}

int removeNamedFile(const char* name) {
    const std::wstring wideName = wideFromUtf8(name);
    return _wremove(wideName.c_str());
}
