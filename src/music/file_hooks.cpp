// The installed FileHooks and the ModuleFile forwarding operations. They hold
// no state beyond the handle and do no buffering: every read goes straight to
// the read hook.
#include "music/file_hooks.h"

#include <cstdlib>

namespace {

FileHooks installedHooks;  // all five set, or all null

}  // namespace

void setFileHooks(FileOpenHook open, FileCloseHook close, FileReadHook read, FileSeekHook seek,
                  FileTellHook tell) {
    if (open && close && read && seek && tell) {
        installedHooks = FileHooks{open, close, read, seek, tell};
    } else {
        installedHooks = FileHooks{};
    }
}

bool fileHooksInstalled() {
    return installedHooks.open != nullptr;
}

ModuleFile* openModuleFile(const char* name) {
    if (!fileHooksInstalled()) return nullptr;
    auto* file = static_cast<ModuleFile*>(std::calloc(1, sizeof(ModuleFile)));
    if (!file) return nullptr;
    file->handle = installedHooks.open(name);
    if (!file->handle) {
        std::free(file);
        return nullptr;
    }
    return file;
}

void closeModuleFile(ModuleFile* file) {
    if (!file) return;
    // The hooks may have been removed while the file was open; the record still goes.
    if (installedHooks.close) installedHooks.close(file->handle);
    std::free(file);
}

int32_t readModuleFile(ModuleFile* file, void* buffer, int32_t count) {
    if (!file || count <= 0 || !installedHooks.read) return 0;
    return installedHooks.read(buffer, count, file->handle);
}

bool seekModuleFile(ModuleFile* file, int32_t offset, int32_t origin) {
    if (!file || !installedHooks.seek) return false;
    return installedHooks.seek(file->handle, offset, origin) == 0;
}

int32_t tellModuleFile(ModuleFile* file) {
    if (!file || !installedHooks.tell) return 0;
    return installedHooks.tell(file->handle);
}
