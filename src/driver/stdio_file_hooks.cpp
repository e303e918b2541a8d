// The stdio FileHooks. Mode "rb" keeps the bytes unchanged; the seek origin is
// taken from its low 8 bits as a signed value with the stream's own meaning
// (0 from the start, 1 from the current position, 2 from the end).
#include "driver/stdio_file_hooks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "music/file_hooks.h"
#include "platform/file_names.h"

void installStdioFileHooks() {
    setFileHooks(openStdioFile, closeStdioFile, readStdioFile, seekStdioFile, tellStdioFile);
}

void* openStdioFile(const char* name) {
    std::FILE* file = openNamedFile(name, "rb");
    if (file != nullptr && isLargerThanAnyModule(file)) {
        std::fclose(file);
        errno = EFBIG;
        return nullptr;
    }
    return file;
}

bool isLargerThanAnyModule(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size > MAX_MODULE_BYTES;
}

int32_t closeStdioFile(void* handle) {
    return std::fclose(static_cast<std::FILE*>(handle));
}

int32_t readStdioFile(void* destination, int32_t count, void* handle) {
    if (count <= 0) return 0;
    return static_cast<int32_t>(
        std::fread(destination, 1, static_cast<size_t>(count), static_cast<std::FILE*>(handle)));
}

int32_t seekStdioFile(void* handle, int32_t offset, int32_t origin) {
    const int whence = static_cast<int8_t>(origin & 0xFF);
    return std::fseek(static_cast<std::FILE*>(handle), offset, whence);
}

int32_t tellStdioFile(void* handle) {
    const long position = std::ftell(static_cast<std::FILE*>(handle));
    // Positions beyond 32 bits cannot be reported: say so as a failure.
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}
