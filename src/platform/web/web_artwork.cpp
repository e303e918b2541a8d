// The web edition's artwork: painted in the page by the painters the build
// runs natively (a visit downloads about 30 KB of painters instead of 400 KB
// of pictures), one asset per call so the page can breathe between them, into
// the block start-up reads, then checked against the native build's block
// byte for byte (its size and digest).
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "artwork/asset_order.h"
#include "assets/embedded_assets.h"
#include "platform/web/web_entry.h"
#include "shared/run_hashes.h"
#include "web/native_artwork.h"

// The block start-up reads, zero until the page has it painted.
uint8_t EMBEDDED_ASSETS[EMBEDDED_ASSETS_BYTES + 1];

static_assert(NATIVE_ARTWORK_BYTES == EMBEDDED_ASSETS_BYTES,
              "the native build's artwork has the size this program expects");

namespace {

constexpr int ASSET_COUNT = static_cast<int>(std::size(ASSET_PAINTERS));

size_t offsetOf(int asset) {
    size_t offset = 0;
    for (int i = 0; i < asset; ++i)
        offset += ASSET_PAINTERS[i].bytes;
    return offset;
}

int failArtwork() {
    std::memset(EMBEDDED_ASSETS, 0, sizeof EMBEDDED_ASSETS);
    webStage = WebStage::Failed;
    return 1;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int webArtworkAssets() {
    return ASSET_COUNT;
}

// The asset the loading frame is drawn with, painted before the others.
EMSCRIPTEN_KEEPALIVE int webFontAsset() {
    for (int i = 0; i < ASSET_COUNT; ++i) {
        if (std::strcmp(ASSET_PAINTERS[i].name, "font") == 0) return i;
    }
    return 0;
}

// Paints one asset into its place; 0, or 1 after a failure reported on
// standard error.
EMSCRIPTEN_KEEPALIVE int webPaintAsset(int asset) {
    if (asset < 0 || asset >= ASSET_COUNT) return 1;
    const AssetPainter& painter = ASSET_PAINTERS[asset];
    const Bytes bytes = painter.paint();
    if (bytes.size() != painter.bytes) {
        std::fprintf(stderr, "the %s painted %zu bytes, not %zu\n", painter.name, bytes.size(),
                     painter.bytes);
        return failArtwork();
    }
    std::memcpy(EMBEDDED_ASSETS + offsetOf(asset), bytes.data(), bytes.size());
    return 0;
}

// The whole block, for a later instance to be handed instead of painting.
EMSCRIPTEN_KEEPALIVE uint8_t* webArtworkBlock() {
    return EMBEDDED_ASSETS;
}

// 0 when the block is the native artwork; 1 after a failure (the block is
// then cleared), reported on standard error.
EMSCRIPTEN_KEEPALIVE int webCheckArtwork() {
    const uint64_t hash = hashBytes(FNV_OFFSET_BASIS, EMBEDDED_ASSETS, EMBEDDED_ASSETS_BYTES);
    if (hash == NATIVE_ARTWORK_HASH) return 0;
    std::fprintf(stderr,
                 "the painted artwork differs from the native build's: digest %016llx, against "
                 "%016llx\n",
                 static_cast<unsigned long long>(hash),
                 static_cast<unsigned long long>(NATIVE_ARTWORK_HASH));
    return failArtwork();
}

}  // extern "C"
