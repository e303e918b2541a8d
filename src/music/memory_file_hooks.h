// File hooks over byte buffers held in memory: a module registered under a name
// opens like a file. Used by the tests, the fuzz target and offline tools. The
// bytes stay owned by the caller and must outlive every load that reads them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_MEMORY_FILES = 8;
constexpr size_t MAX_MEMORY_FILE_NAME = 63;

// Installs the memory hooks through setFileHooks.
void installMemoryFileHooks();
// Registers (or replaces) the buffer that the name opens. False when the table
// is full, the name is too long or the buffer exceeds what 32-bit positions reach.
bool addMemoryFile(const char* name, const void* data, size_t size);
// Forgets every registered buffer (open handles keep reading theirs).
void clearMemoryFiles();
// Handles opened and not yet closed: lets tests check that a load closes its file.
int32_t openMemoryFileCount();

// The hooks themselves, for hosts that install them alongside others.
void* openMemoryFile(const char* name);
int32_t closeMemoryFile(void* handle);
int32_t readMemoryFile(void* destination, int32_t count, void* handle);
int32_t seekMemoryFile(void* handle, int32_t offset, int32_t origin);
int32_t tellMemoryFile(void* handle);
