// xm_examples: writes one of the example modules to a file, for the scripts
// that render them with xm2wav and other players.
#include <cstdio>
#include <cstring>
#include <vector>

#include "example_modules.h"
#include "xm_writer.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "rowmap") != 0 && std::strcmp(argv[1], "many") != 0)) {
        std::fprintf(stderr, "usage: xm_examples rowmap|many OUT.xm\n");
        return 2;
    }
    const bool rowMap = std::strcmp(argv[1], "rowmap") == 0;
    const std::vector<uint8_t> bytes =
        writeXm(rowMap ? example_modules::rowMapModule() : example_modules::manyChannelModule());
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "xm_examples: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
