/* Preloaded into intro by the end-to-end tests: counts the frames it presents
 * (calls of SDL_RenderPresent) and keeps the count in the file named by
 * PRESENT_COUNT_FILE, replaced whole on every frame so a reader never sees
 * half a number. The screen alone cannot tell a program that stopped
 * presenting from one presenting into a window nobody can see. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef void (*PresentFunction)(void* renderer);

static void writeCount(unsigned long count) {
    const char* path = getenv("PRESENT_COUNT_FILE");
    if (path == NULL) return;
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.new", path) >= (int)sizeof temporary) return;
    FILE* file = fopen(temporary, "w");
    if (file == NULL) return;
    fprintf(file, "%lu\n", count);
    fclose(file);
    rename(temporary, path);
}

void SDL_RenderPresent(void* renderer) {
    static PresentFunction present;
    static unsigned long count;
    if (present == NULL) present = (PresentFunction)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (present != NULL) present(renderer);
    writeCount(++count);
}
