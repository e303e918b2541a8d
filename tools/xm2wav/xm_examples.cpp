// xm_examples: writes one of the example modules to a file, for the scripts
// that render them with xm2wav and other players.
#include <cstdio>
#include <cstring>
#include <vector>

#include "compose/example_modules.h"
#include "compose/xm_writer.h"

namespace {

struct Example {
    const char* name;
    XmModule (*module)();
};

// main matches the first argument against these names, but its usage text lists them by hand, so a
// new entry must be added there too.
constexpr Example EXAMPLES[] = {
    {"rowmap", example_modules::rowMapModule},
    {"selfbreak", example_modules::selfBreakModule},
    {"many", example_modules::manyChannelModule},
};

}  // namespace

int main(int argc, char** argv) {
    const Example* chosen = nullptr;
    for (const Example& example : EXAMPLES) {
        // Checking argc first keeps argv[1] from being read when it is absent; a wrong count then
        // ends in the usage exit, just like an unknown name.
        if (argc == 3 && std::strcmp(argv[1], example.name) == 0) chosen = &example;
    }
    if (chosen == nullptr) {
        std::fprintf(stderr, "usage: xm_examples rowmap|selfbreak|many OUT.xm\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = writeXm(chosen->module());
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may only fail when flushed here.
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "xm_examples: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
