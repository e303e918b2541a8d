// The PNG file as chunks: the signature, IHDR, the rows deflated in one IDAT
// (each row led by filter type 0), IEND; zlib gives the deflate and the CRCs.
#include "png_over_zlib.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/file_names.h"

namespace {

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC over type and data.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> headerChunk(int width, int height, int channels) {
    std::vector<uint8_t> header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    const uint8_t colourType = channels == 1 ? 0 : 2;  // grey, truecolour
    header.insert(header.end(),
                  {8, colourType, 0, 0, 0});  // depth, type, deflate, filter, no interlace
    return header;
}

bool deflateRows(const uint8_t* pixels, int width, int height, int channels, int level,
                 std::vector<uint8_t>& compressed) {
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        const uint8_t* row = pixels + rowBytes * y;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    compressed.resize(size);
    if (compress2(compressed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) !=
        Z_OK)
        return false;
    compressed.resize(size);
    return true;
}

}  // namespace

bool encodePngOverZlib(const uint8_t* pixels, int width, int height, int channels, int level,
                       std::vector<uint8_t>& png) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    if (channels != 1 && channels != 3) return false;
    std::vector<uint8_t> compressed;
    if (!deflateRows(pixels, width, height, channels, level, compressed)) return false;
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", headerChunk(width, height, channels));
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return true;
}

bool writePngOverZlib(const char* path, const uint8_t* pixels, int width, int height,
                      int channels) {
    std::vector<uint8_t> png;
    if (path == nullptr || !encodePngOverZlib(pixels, width, height, channels, 6, png))
        return false;
    std::FILE* out = openNamedFile(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    return std::fclose(out) == 0 && written;
}
