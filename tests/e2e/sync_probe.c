/* The instruments of the sync test (sound_sync_e2e.sh): when the screen showed
 * what, and when the recording of the sound grew by how much.
 *   sync_probe shoot RECORDING PREFIX COUNT INTERVAL_MS
 *       takes COUNT pictures of the root window's top left 512 x 384 pixels,
 *       INTERVAL_MS apart, to PREFIX-K.bgra (native 32-bit pixels); prints
 *       "shot K BEFORE AFTER" around each grab, and between grabs, each time
 *       the file RECORDING has grown, "grew TIME BYTES" (times in wall-clock
 *       nanoseconds since the epoch, polled every millisecond).
 *   sync_probe match FPS FROM LIST
 *       reads 512 x 384 RGB frames from standard input (introcapture --rgb -
 *       at FPS from FROM seconds) and finds, for each line "PICTURE LOW HIGH"
 *       of LIST, the frame between LOW and HIGH seconds that matches PICTURE
 *       in the most pixels (each channel within 2 levels); prints "PICTURE
 *       SECONDS SHARE" with the frame's start and the share of its pixels.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

enum { WIDTH = 512, HEIGHT = 384, PIXELS = WIDTH * HEIGHT, MAX_PICTURES = 256, CLOSE = 2 };

static long long wallNanoseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static long long fileSize(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 ? (long long)status.st_size : 0;
}

static int grab(Display* display, const char* path) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    if (image == NULL) return 0;
    static uint32_t pixels[PIXELS];
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x)
            pixels[y * WIDTH + x] = (uint32_t)XGetPixel(image, x, y);
    }
    XDestroyImage(image);
    FILE* file = fopen(path, "wb");
    if (file == NULL) return 0;
    const size_t written = fwrite(pixels, sizeof pixels, 1, file);
    return fclose(file) == 0 && written == 1;
}

/* Polls the recording until the time comes, noting each growth. */
static void watchRecording(const char* recording, long long until, long long* lastSize) {
    const struct timespec millisecond = {0, 1000000};
    for (long long now = wallNanoseconds(); now < until; now = wallNanoseconds()) {
        const long long size = fileSize(recording);
        if (size != *lastSize) printf("grew %lld %lld\n", now, size);
        *lastSize = size;
        nanosleep(&millisecond, NULL);
    }
}

static int shoot(const char* recording, const char* prefix, int count, int intervalMs) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) return 2;
    long long lastSize = -1, next = wallNanoseconds();
    for (int k = 0; k < count; ++k) {
        watchRecording(recording, next, &lastSize);
        char path[4096];
        snprintf(path, sizeof path, "%s-%d.bgra", prefix, k);
        const long long before = wallNanoseconds();
        if (!grab(display, path)) return 1;
        printf("shot %d %lld %lld\n", k, before, wallNanoseconds());
        next = before + intervalMs * 1000000LL;
    }
    watchRecording(recording, next, &lastSize);
    XCloseDisplay(display);
    return 0;
}

struct Picture {
    char path[4096];
    double low, high;
    uint32_t* pixels;
    long bestCount;
    double bestSeconds;
};

static struct Picture pictures[MAX_PICTURES];

static int readPictures(const char* list) {
    FILE* file = fopen(list, "r");
    if (file == NULL) return -1;
    int count = 0;
    while (count < MAX_PICTURES && fscanf(file, "%4095s %lf %lf", pictures[count].path,
                                          &pictures[count].low, &pictures[count].high) == 3) {
        struct Picture* p = &pictures[count];
        p->pixels = malloc(sizeof(uint32_t) * PIXELS);
        FILE* data = fopen(p->path, "rb");
        if (p->pixels == NULL || data == NULL ||
            fread(p->pixels, sizeof(uint32_t) * PIXELS, 1, data) != 1) {
            return -1;
        }
        fclose(data);
        p->bestCount = -1;
        ++count;
    }
    fclose(file);
    return count;
}

static int near(int a, int b) {
    return a - b <= CLOSE && b - a <= CLOSE;
}

static long matchingPixels(const uint8_t* rgb, const uint32_t* picture) {
    long count = 0;
    for (int i = 0; i < PIXELS; ++i, rgb += 3) {
        const uint32_t p = picture[i];
        count += near(rgb[0], (int)(p >> 16 & 0xFF)) && near(rgb[1], (int)(p >> 8 & 0xFF)) &&
                 near(rgb[2], (int)(p & 0xFF));
    }
    return count;
}

static int match(double fps, double from, const char* list) {
    const int count = readPictures(list);
    if (count < 0) return 2;
    static uint8_t frame[PIXELS * 3];
    for (long index = 0; fread(frame, sizeof frame, 1, stdin) == 1; ++index) {
        const double seconds = from + index / fps;
        for (int k = 0; k < count; ++k) {
            struct Picture* p = &pictures[k];
            if (seconds < p->low || seconds > p->high) continue;
            const long matching = matchingPixels(frame, p->pixels);
            if (matching > p->bestCount) {
                p->bestCount = matching;
                p->bestSeconds = seconds;
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        printf("%s %.4f %.4f\n", pictures[k].path, pictures[k].bestSeconds,
               pictures[k].bestCount / (double)PIXELS);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "shoot") == 0) {
        const int status = shoot(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]));
        fflush(stdout);
        return status;
    }
    if (argc == 5 && strcmp(argv[1], "match") == 0) {
        return match(atof(argv[2]), atof(argv[3]), argv[4]);
    }
    fprintf(stderr,
            "usage: sync_probe shoot RECORDING PREFIX COUNT INTERVAL_MS\n"
            "       sync_probe match FPS FROM LIST < frames.rgb\n");
    return 2;
}
