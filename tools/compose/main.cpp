// compose: writes the intro's music, floop.xm, to the path given as its
// argument. Run by the build; the same program always writes the same bytes.
#include <cstdio>
#include <vector>

#include "compose/floop.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose OUTPUT.xm\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = floop::floopFile();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "compose: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
