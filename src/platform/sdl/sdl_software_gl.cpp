// Whether OpenGL is drawn on the processor here, asked of a renderer that
// exists or, more cheaply, of the system before any renderer is made.
#include "platform/sdl/sdl_software_gl.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

// Mesa's software rasterizers draw OpenGL on the processor, running a
// compiled shader for every pixel of every textured rectangle.
bool drawsThroughSoftwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name =
        getString != nullptr ? reinterpret_cast<const char*>(getString(GL_RENDERER_NAME)) : nullptr;
    return name != nullptr &&
           (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
            std::strstr(name, "Software Rasterizer") != nullptr);
}

// The cheap answer to the same question, before any renderer exists: on
// Linux a graphics card's OpenGL needs a device node (DRI's or NVIDIA's), so
// without one OpenGL can only be drawn on the processor; so also when Mesa is
// told to draw in software. Making and dropping an OpenGL renderer to find
// out costs a tenth of a second and tens of megabytes.
bool openGlCanOnlyDrawOnProcessor() {
#if defined(__linux__)
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced != nullptr && forced[0] != '\0' && std::strcmp(forced, "0") != 0) return true;
    if (access("/dev/nvidiactl", F_OK) == 0) return false;
    DIR* nodes = opendir("/dev/dri");
    if (nodes == nullptr) return true;
    bool found = false;
    while (const dirent* node = readdir(nodes)) {
        found = found || std::strncmp(node->d_name, "card", 4) == 0 ||
                std::strncmp(node->d_name, "renderD", 7) == 0;
    }
    closedir(nodes);
    return !found;
#else
    return false;
#endif
}
