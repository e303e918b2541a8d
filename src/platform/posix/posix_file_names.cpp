// Files by name on POSIX systems, which take UTF-8 names as they are.
#include "platform/file_names.h"

std::FILE* openNamedFile(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

int statNamedFile(const char* name, struct stat* status) {
    return stat(name, status);
}

int removeNamedFile(const char* name) {
    return std::remove(name);
}
