// Silent error handlers for ALSA and the Wayland client library, set
// through the dynamic loader: neither library's headers are needed, and a
// system without one of them simply has nothing to silence.
#include "platform/sdl/sdl_library_chatter.h"

#include <dlfcn.h>

#include <cstdarg>

namespace {

// libasound's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
// libwayland-client's wl_log_func_t.
using WaylandLogHandler = void (*)(const char* format, va_list arguments);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void ignoreWaylandLog(const char*, va_list) {}

// The library's function, with the library kept loaded for good.
void* functionOf(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

}  // namespace

void quietLibraryChatter() {
    using SetAlsaHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetAlsaHandler>(
            functionOf("libasound.so.2", "snd_lib_error_set_handler"))) {
        set(ignoreAlsaError);
    }
    using SetWaylandHandler = void (*)(WaylandLogHandler);
    if (auto set = reinterpret_cast<SetWaylandHandler>(
            functionOf("libwayland-client.so.0", "wl_log_set_handler_client"))) {
        set(ignoreWaylandLog);
    }
}
