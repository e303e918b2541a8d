// The web edition's music, composed in the page by the composer the build
// runs natively (a visit downloads 40 KB of program instead of 1.2 MB of
// module), written where the intro reads its module, and checked against the
// native build's floop.xm byte for byte (its size and digest).
#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "compose/floop.h"
#include "platform/web/web_entry.h"
#include "shared/run_hashes.h"
#include "web/native_music.h"

namespace {
char digestText[17];
}

extern "C" {

// 0 when floop.xm is in place and equals the native one; 1 after a failure,
// reported on standard error.
EMSCRIPTEN_KEEPALIVE int webComposeMusic() {
    const std::vector<uint8_t> bytes = floop::floopFile();
    const uint64_t hash = hashBytes(FNV_OFFSET_BASIS, bytes.data(), bytes.size());
    std::snprintf(digestText, sizeof digestText, "%016llx", static_cast<unsigned long long>(hash));
    if (bytes.size() != NATIVE_MUSIC_BYTES || hash != NATIVE_MUSIC_HASH) {
        std::fprintf(stderr,
                     "the composed music differs from the native build's: %zu bytes, "
                     "digest %016llx, against %zu bytes, %016llx\n",
                     bytes.size(), static_cast<unsigned long long>(hash), NATIVE_MUSIC_BYTES,
                     static_cast<unsigned long long>(NATIVE_MUSIC_HASH));
        webStage = WebStage::Failed;
        return 1;
    }
    std::FILE* file = std::fopen(MODULE_FILE_NAME, "wb");
    const bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s into the page's files\n", MODULE_FILE_NAME);
        webStage = WebStage::Failed;
        return 1;
    }
    return 0;
}

// The FNV-1a digest of the music composed last, as 16 hex digits.
EMSCRIPTEN_KEEPALIVE const char* webMusicDigest() {
    return digestText;
}

}  // extern "C"
