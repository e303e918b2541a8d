// artgen: paints every piece of artwork the intro carries, deterministically.
//
//   artgen --cpp FILE   writes the C++ source that embeds the assets
//   artgen --png DIR    writes each asset as a PNG (the title also as tinted)
//   artgen --icons DIR  writes the desktop icon as DIR/NxN/tarvex2001.png
//   artgen --window-icon FILE  writes the C++ source of the window's icon
//   artgen --raw FILE   writes the embedded block as bytes (its digest is
//                       what the web page's own painting must give)
//
// Any of them may be given at once.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "artwork/artwork.h"
#include "artwork/asset_order.h"
#include "artwork/glyphs.h"
#include "assets/embedded_assets.h"
#include "assets/window_icon.h"
#include "effects2d/pictures.h"
#include "effects2d/prepared_pictures.h"
#include "embed_writer.h"
#include "icon.h"
#include "png_file.h"

namespace {

// One painted picture together with the byte count the program's constants demand, so that
// sizesMatch can compare the two.
struct Asset {
    const char* name;  // also the PNG's file name
    Bytes bytes;
    size_t expectedBytes;
    int width, height, channels;
};

struct Options {
    std::string cppPath;
    std::string pngDirectory;
    std::string iconDirectory;
    std::string windowIconPath;
    std::string rawPath;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cpp") == 0) {
            options.cppPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--png") == 0) {
            options.pngDirectory = argv[i + 1];
        } else if (std::strcmp(argv[i], "--icons") == 0) {
            options.iconDirectory = argv[i + 1];
        } else if (std::strcmp(argv[i], "--window-icon") == 0) {
            options.windowIconPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            options.rawPath = argv[i + 1];
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && (!options.cppPath.empty() || !options.pngDirectory.empty() ||
                             !options.iconDirectory.empty() || !options.windowIconPath.empty() ||
                             !options.rawPath.empty());
}

// In the order the program stores them.
std::vector<Asset> paintAssets() {
    std::vector<Asset> assets;
    for (const AssetPainter& painter : ASSET_PAINTERS) {
        assets.push_back({painter.name, painter.paint(), painter.bytes, painter.width,
                          painter.height, painter.channels});
    }
    return assets;
}

// Must pass before anything is written: the embedded block holds no sizes or separators, so one
// asset of the wrong length would shift all those after it. Reports the first mismatch only.
bool sizesMatch(const std::vector<Asset>& assets) {
    for (const Asset& asset : assets) {
        if (asset.bytes.size() != asset.expectedBytes) {
            std::fprintf(stderr, "artgen: %s has %zu bytes, the program expects %zu\n", asset.name,
                         asset.bytes.size(), asset.expectedBytes);
            return false;
        }
    }
    return true;
}

// The title as the program shows it, through the program's own tint.
Bytes tintedTitle(const Bytes& grey) {
    std::vector<uint32_t> pixels(PIXEL_COUNT);
    colourisePicture(grey.data(), pixels.data(), SCREEN_WIDTH, SCREEN_HEIGHT, TITLE_HUE,
                     TITLE_SATURATION);
    Bytes rgb;
    rgb.reserve(size_t{PIXEL_COUNT} * 3);
    for (const uint32_t pixel : pixels) {
        // Pixels hold red, green and blue from bit 16 down, and each cast keeps the low 8 bits:
        // 0x123456 gives 0x12, 0x34, 0x56.
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}

// One PNG file, with a message when it cannot be written.
bool writeAssetPng(const std::string& path, const uint8_t* pixels, int width, int height,
                   int channels) {
    if (writePngBytes(path.c_str(), pixels, width, height, channels)) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
}

// Keeps going after a failed file, so one run reports each file that cannot be written; the result
// is true only if all of them were.
bool writePngs(const std::string& directory, const std::vector<Asset>& assets) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);  // a failure shows when writing
    bool ok = true;
    for (const Asset& asset : assets) {
        // The call stands to the left of && ok so that it still runs after an earlier failure; the
        // other way round, the short circuit would skip the remaining files.
        ok = writeAssetPng(directory + "/" + asset.name + ".png", asset.bytes.data(), asset.width,
                           asset.height, asset.channels) &&
             ok;
        // The title is stored grey, so it gets a second PNG in the program's colours, with three
        // channels instead of one.
        if (std::strcmp(asset.name, "title") == 0) {
            const Bytes tinted = tintedTitle(asset.bytes);
            ok = writeAssetPng(directory + "/title_tinted.png", tinted.data(), SCREEN_WIDTH,
                               SCREEN_HEIGHT, 3) &&
                 ok;
        }
    }
    return ok;
}

// Tints the title once and cuts every size from that copy. As in writePngs, a failure does not
// stop the later sizes.
bool writeIcons(const std::string& directory, const Bytes& title) {
    const Bytes tinted = tintedTitle(title);
    bool ok = true;
    for (const int size : ICON_SIZES) {
        const std::string folder =
            directory + "/" + std::to_string(size) + "x" + std::to_string(size);
        std::error_code error;
        std::filesystem::create_directories(folder, error);  // a failure shows when writing
        // The result is empty for a size that does not divide ICON_CROP_SIZE, while the PNG writer
        // is told to expect size x size x 3 bytes. A new entry in ICON_SIZES must therefore divide
        // it, as 16 does with boxes of 16 pixels.
        const Bytes icon = paintIcon(tinted, size);
        ok = writeAssetPng(folder + "/tarvex2001.png", icon.data(), size, size, 3) && ok;
    }
    return ok;
}

// Returns a reference into assets, so the vector must outlive it and stay unchanged while it is
// used.
const Bytes& titleOf(const std::vector<Asset>& assets) {
    for (const Asset& asset : assets) {
        if (std::strcmp(asset.name, "title") == 0) return asset.bytes;
    }
    return assets.front().bytes;  // not reached: paintAssets always paints the title
}

// Joins the bytes with nothing between them, so the order in paintAssets fixes each asset's
// offset: the scroller takes 512 x 384 x 3 = 589824 bytes, the lit cell starts there and the unlit
// cell 75 bytes later.
Bytes concatenate(const std::vector<Asset>& assets) {
    Bytes block;
    for (const Asset& asset : assets)
        block.insert(block.end(), asset.bytes.begin(), asset.bytes.end());
    return block;
}

// The block as bytes in a file, with a message when it cannot be written.
bool writeBlock(const std::string& path, const Bytes& block) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written =
        file != nullptr && std::fwrite(block.data(), 1, block.size(), file) == block.size();
    if (file != nullptr && std::fclose(file) == 0 && written) return true;
    std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: artgen [--cpp FILE] [--png DIRECTORY] [--icons DIRECTORY]"
                     " [--window-icon FILE] [--raw FILE]\n");
        return 2;
    }
    const std::vector<Asset> assets = paintAssets();
    if (!sizesMatch(assets)) return 1;
    if (!options.pngDirectory.empty() && !writePngs(options.pngDirectory, assets)) return 1;
    if (!options.iconDirectory.empty() && !writeIcons(options.iconDirectory, titleOf(assets))) {
        return 1;
    }
    const Bytes block = concatenate(assets);
    if (!options.cppPath.empty() && !writeEmbeddedSource(options.cppPath, block, ASSETS_TABLE)) {
        return 1;
    }
    if (!options.rawPath.empty() && !writeBlock(options.rawPath, block)) return 1;
    if (!options.windowIconPath.empty() &&
        !writeEmbeddedSource(options.windowIconPath,
                             paintIcon(tintedTitle(titleOf(assets)), WINDOW_ICON_SIZE),
                             WINDOW_ICON_TABLE)) {
        return 1;
    }
    return 0;
}
