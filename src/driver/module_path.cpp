// The executable's path is canonical (the system resolves links), so its
// parent folder is found by cutting names off the text.
#include "driver/module_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_names.h"

namespace {

// Length of the folder part of the first length bytes of an absolute path,
// without its trailing '/' (0 for the root).
size_t folderLength(const char* path, size_t length) {
    while (length > 1 && path[length - 1] != '/')
        --length;
    return length - 1;
}

}  // namespace

bool installedModulePath(const char* executablePath, const char* fileName, char* out, size_t size) {
    if (executablePath[0] != '/') return false;
    const size_t binLength = folderLength(executablePath, std::strlen(executablePath));
    // The parent of the executable's folder; the root is its own parent.
    const size_t prefixLength = binLength == 0 ? 0 : folderLength(executablePath, binLength);
    const int length = std::snprintf(out, size, "%.*s/share/tarvex2001/%s",
                                     static_cast<int>(prefixLength), executablePath, fileName);
    return length > 0 && static_cast<size_t>(length) < size;
}

bool modulePathBesideExecutable(const char* executablePath, const char* fileName, char* out,
                                size_t size) {
    const char* lastSlash = std::strrchr(executablePath, '/');
    const char* lastBackslash = std::strrchr(executablePath, '\\');
    if (lastSlash == nullptr || (lastBackslash != nullptr && lastBackslash > lastSlash)) {
        lastSlash = lastBackslash;
    }
    if (lastSlash == nullptr) return false;
    const int length =
        std::snprintf(out, size, "%.*s%s", static_cast<int>(lastSlash + 1 - executablePath),
                      executablePath, fileName);
    return length > 0 && static_cast<size_t>(length) < size;
}

bool moduleFileMissing(const char* fileName) {
    std::FILE* file = openNamedFile(fileName, "rb");
    if (file != nullptr) {
        std::fclose(file);
        return false;
    }
    return errno == ENOENT;
}
