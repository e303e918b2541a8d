// The memory-backed FileHooks: a small table of named caller-owned buffers and
// one heap record per open handle. Behaves like a binary stdio stream: seeking
// past the end is allowed and reads there give 0 bytes.
#include "music/memory_file_hooks.h"

#include <cstdlib>
#include <cstring>

#include "music/file_hooks.h"

namespace {

struct MemoryFile {
    char name[MAX_MEMORY_FILE_NAME + 1];
    const uint8_t* data;
    size_t size;
};

struct MemoryHandle {
    const uint8_t* data;
    int64_t size;
    int64_t position;  // may lie beyond size, as a stream's may
};

// Positions go through 32-bit hook results, so larger buffers are refused.
constexpr size_t MAX_MEMORY_FILE_BYTES = INT32_MAX;
constexpr int32_t SEEK_FROM_END = 2;

MemoryFile files[MAX_MEMORY_FILES];
int fileCount;
int32_t openHandles;

MemoryFile* findMemoryFile(const char* name) {
    for (int i = 0; i < fileCount; ++i) {
        if (std::strcmp(files[i].name, name) == 0) return &files[i];
    }
    return nullptr;
}

}  // namespace

void installMemoryFileHooks() {
    setFileHooks(openMemoryFile, closeMemoryFile, readMemoryFile, seekMemoryFile, tellMemoryFile);
}

bool addMemoryFile(const char* name, const void* data, size_t size) {
    if (!name || std::strlen(name) > MAX_MEMORY_FILE_NAME) return false;
    if (size > MAX_MEMORY_FILE_BYTES || (!data && size != 0)) return false;
    MemoryFile* file = findMemoryFile(name);
    if (!file) {
        if (fileCount == MAX_MEMORY_FILES) return false;
        file = &files[fileCount++];
        std::strcpy(file->name, name);
    }
    file->data = static_cast<const uint8_t*>(data);
    file->size = size;
    return true;
}

void clearMemoryFiles() {
    fileCount = 0;
}

int32_t openMemoryFileCount() {
    return openHandles;
}

void* openMemoryFile(const char* name) {
    if (!name) return nullptr;
    const MemoryFile* file = findMemoryFile(name);
    if (!file) return nullptr;
    auto* handle = static_cast<MemoryHandle*>(std::calloc(1, sizeof(MemoryHandle)));
    if (!handle) return nullptr;
    handle->data = file->data;
    handle->size = static_cast<int64_t>(file->size);
    ++openHandles;
    return handle;
}

int32_t closeMemoryFile(void* handle) {
    if (!handle) return -1;
    std::free(handle);
    --openHandles;
    return 0;
}

int32_t readMemoryFile(void* destination, int32_t count, void* handle) {
    auto* file = static_cast<MemoryHandle*>(handle);
    if (!file || count <= 0 || file->position >= file->size) return 0;
    const int64_t available = file->size - file->position;
    const int32_t copied = count < available ? count : static_cast<int32_t>(available);
    std::memcpy(destination, file->data + file->position, static_cast<size_t>(copied));
    file->position += copied;
    return copied;
}

int32_t seekMemoryFile(void* handle, int32_t offset, int32_t origin) {
    auto* file = static_cast<MemoryHandle*>(handle);
    if (!file) return -1;
    int64_t base;
    switch (origin) {
        case SEEK_FROM_START:
            base = 0;
            break;
        case SEEK_FROM_CURRENT:
            base = file->position;
            break;
        case SEEK_FROM_END:
            base = file->size;
            break;
        default:
            return -1;
    }
    const int64_t target = base + offset;
    // A position that tell could not report is refused like a negative one.
    if (target < 0 || target > INT32_MAX) return -1;
    file->position = target;
    return 0;
}

int32_t tellMemoryFile(void* handle) {
    const auto* file = static_cast<const MemoryHandle*>(handle);
    if (!file) return -1;
    return static_cast<int32_t>(file->position);
}
