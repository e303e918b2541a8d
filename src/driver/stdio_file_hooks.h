// The program's FileHooks: thin wrappers over the standard library's buffered
// binary file streams, so the player reads modules from disk.
#pragma once

#include <cstdint>
#include <cstdio>

// Installs the five stdio hooks through setFileHooks.
void installStdioFileHooks();

// The hooks themselves (a FILE* behind each handle). The open hook refuses a
// regular file larger than MAX_MODULE_BYTES (null, errno EFBIG); anything
// else that is not a regular file fails the loader's seeks.
void* openStdioFile(const char* name);
int32_t closeStdioFile(void* handle);
int32_t readStdioFile(void* destination, int32_t count, void* handle);
int32_t seekStdioFile(void* handle, int32_t offset, int32_t origin);
int32_t tellStdioFile(void* handle);

// True for a regular file larger than MAX_MODULE_BYTES, which no host reads.
bool isLargerThanAnyModule(std::FILE* file);
