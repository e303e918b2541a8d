// Module file hooks: the five file operations through which every byte of a
// module reaches the loader. The player never calls a file system itself; the
// host installs the hooks (stdio in the program, memory buffers in tests and
// the fuzz target). This file alone owns the installed set.
#pragma once

#include <cstdint>

// The largest module any host reads: far above any real one (whose samples
// and patterns rarely pass a few megabytes), low enough that an endless input
// (a FIFO, a device) ends in a clear refusal rather than exhausted memory.
constexpr int64_t MAX_MODULE_BYTES = int64_t{64} << 20;
constexpr int32_t MAX_MODULE_MEGABYTES = static_cast<int32_t>(MAX_MODULE_BYTES >> 20);

// Origins understood by the seek hook; the player uses only these two.
constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;

// Opens a file for binary reading positioned at its first byte; null on failure.
using FileOpenHook = void* (*)(const char* name);
// Releases the handle; the result is not examined.
using FileCloseHook = int32_t (*)(void* handle);
// Copies up to count bytes to destination and advances; gives the bytes copied.
using FileReadHook = int32_t (*)(void* destination, int32_t count, void* handle);
// Moves the position; gives 0 on success.
using FileSeekHook = int32_t (*)(void* handle, int32_t offset, int32_t origin);
// Gives the position from the start of the file, negative on failure.
using FileTellHook = int32_t (*)(void* handle);

struct FileHooks {
    FileOpenHook open;
    FileCloseHook close;
    FileReadHook read;
    FileSeekHook seek;
    FileTellHook tell;
};

// One open handle for the length of one load.
struct ModuleFile {
    void* handle;  // from the open hook; never null in a live ModuleFile
};

// Installs all five hooks; if any is null, no hooks are installed at all.
void setFileHooks(FileOpenHook open, FileCloseHook close, FileReadHook read, FileSeekHook seek,
                  FileTellHook tell);
// True while a complete set is installed (the audio side refuses to open otherwise).
bool fileHooksInstalled();

// Null when no hooks are installed or the open hook fails.
ModuleFile* openModuleFile(const char* name);
// A null file does nothing.
void closeModuleFile(ModuleFile* file);
// Gives the bytes read (0 for a null file or a negative count).
int32_t readModuleFile(ModuleFile* file, void* buffer, int32_t count);
// Gives true when the seek hook reports success; false for a null file.
bool seekModuleFile(ModuleFile* file, int32_t offset, int32_t origin);
// Gives the position, 0 for a null file.
int32_t tellModuleFile(ModuleFile* file);
