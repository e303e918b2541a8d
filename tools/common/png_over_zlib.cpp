// The PNG file as chunks: the signature, IHDR, the filtered rows deflated into
// IDAT chunks, IEND; zlib gives the deflate and the CRCs. Every choice is the
// one libpng makes by default for the level asked, so that a build without
// libpng writes the same bytes as one with it: the left-neighbour filter at
// level 1 and the adaptive choice among all five filters above it (the least
// sum of bytes read as signed, the first filter on a tie), deflate with the
// filtered strategy and a window cut down for small pictures, the rows fed
// one at a time, and the stream cut into IDAT chunks of 8192 bytes.
#include "png_over_zlib.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/file_names.h"

namespace {

constexpr size_t IDAT_BYTES = 8192;  // libpng's compression buffer, one chunk each
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 8;
// Pictures of at most this many filtered bytes get a smaller window.
constexpr size_t SMALL_PICTURE_BYTES = 16384;
constexpr size_t DEFLATE_LOOKAHEAD_BYTES = 262;  // what deflate needs beyond the data

enum Filter : uint8_t { NONE, SUB, UP, AVERAGE, PAETH, FILTER_COUNT };

// Most significant byte first, the order PNG uses for its integers: 640 (0x00000280) is appended
// as 00 00 02 80.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data and the CRC over type and data.
void appendChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    appendBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4 + size));
    appendBigEndian(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> headerChunk(int width, int height, int channels) {
    std::vector<uint8_t> header;
    appendBigEndian(header, static_cast<uint32_t>(width));
    appendBigEndian(header, static_cast<uint32_t>(height));
    // Any count but 1 becomes truecolour here; encodePngOverZlib has already refused all but 1 and
    // 3.
    const uint8_t colourType = channels == 1 ? 0 : 2;  // grey, truecolour
    header.insert(header.end(),
                  {8, colourType, 0, 0, 0});  // depth, type, deflate, filter, no interlace
    return header;
}

uint8_t paethPredictor(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(pb <= pc ? up : upLeft);
}

// One row through one filter into out (the filter's byte first); the sum of
// its bytes read as signed, which the adaptive choice keeps the least of.
size_t filterRow(Filter filter, const uint8_t* row, const uint8_t* previous, size_t bytes,
                 int pixelBytes, uint8_t* out) {
    out[0] = filter;
    size_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const int left = i >= static_cast<size_t>(pixelBytes) ? row[i - pixelBytes] : 0;
        const int upLeft = i >= static_cast<size_t>(pixelBytes) ? previous[i - pixelBytes] : 0;
        int predicted = 0;
        switch (filter) {
            case NONE:
                break;
            case SUB:
                predicted = left;
                break;
            case UP:
                predicted = previous[i];
                break;
            case AVERAGE:
                predicted = (left + previous[i]) / 2;
                break;
            default:
                predicted = paethPredictor(left, previous[i], upLeft);
                break;
        }
        const uint8_t value = static_cast<uint8_t>(row[i] - predicted);
        out[i + 1] = value;
        sum += value < 128 ? value : 256 - value;
    }
    return sum;
}

// The row as the level filters it (out holds 1 + bytes).
void filterForLevel(int level, const uint8_t* row, const uint8_t* previous, size_t bytes,
                    int pixelBytes, std::vector<uint8_t>& out, std::vector<uint8_t>& trial) {
    if (level <= 1) {
        filterRow(SUB, row, previous, bytes, pixelBytes, out.data());
        return;
    }
    size_t least = filterRow(NONE, row, previous, bytes, pixelBytes, out.data());
    for (int f = SUB; f < FILTER_COUNT; ++f) {
        const size_t sum =
            filterRow(static_cast<Filter>(f), row, previous, bytes, pixelBytes, trial.data());
        if (sum < least) {
            least = sum;
            out.swap(trial);
        }
    }
}

// The window a picture of dataBytes filtered bytes is deflated with.
int windowBitsFor(size_t dataBytes) {
    int bits = WINDOW_BITS;
    if (dataBytes > SMALL_PICTURE_BYTES) return bits;
    for (size_t half = size_t{1} << (bits - 1); dataBytes + DEFLATE_LOOKAHEAD_BYTES <= half;
         half >>= 1)
        --bits;
    return bits;
}

// The zlib header of a small picture names the smallest window that holds
// it, whatever window deflate itself needed.
void narrowStreamHeader(uint8_t* stream, size_t dataBytes) {
    unsigned cmf = stream[0];
    if (dataBytes > SMALL_PICTURE_BYTES || (cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) return;
    unsigned info = cmf >> 4;
    unsigned half = 1u << (info + 7);
    if (dataBytes > half) return;
    do {
        half >>= 1;
        --info;
    } while (info > 0 && dataBytes <= half);
    cmf = (cmf & 0x0f) | (info << 4);
    stream[0] = static_cast<uint8_t>(cmf);
    unsigned flags = stream[1] & 0xe0;
    flags += 0x1f - ((cmf << 8) + flags) % 0x1f;  // the check bits
    stream[1] = static_cast<uint8_t>(flags);
}

// Deflate's output as IDAT chunks appended to png; zlib's result.
class IdatWriter {
public:
    IdatWriter(std::vector<uint8_t>& png, size_t dataBytes) : png(png), dataBytes(dataBytes) {}

    int write(z_stream& stream, const uint8_t* bytes, size_t count, int flush) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        for (;;) {
            stream.next_out = buffer + used;
            stream.avail_out = static_cast<uInt>(IDAT_BYTES - used);
            const int result = deflate(&stream, flush);
            used = IDAT_BYTES - stream.avail_out;
            if (result != Z_OK && result != Z_STREAM_END) return result;
            if (used == IDAT_BYTES) {
                emit();
                continue;
            }
            if (flush == Z_FINISH && result != Z_STREAM_END) continue;
            if (result == Z_STREAM_END && used > 0) emit();
            return result;
        }
    }

private:
    void emit() {
        if (first) narrowStreamHeader(buffer, dataBytes);
        first = false;
        appendChunk(png, "IDAT", buffer, used);
        used = 0;
    }

    std::vector<uint8_t>& png;
    size_t dataBytes;
    uint8_t buffer[IDAT_BYTES];
    size_t used = 0;
    bool first = true;
};

bool deflateRows(const uint8_t* pixels, int width, int height, int channels, int level,
                 std::vector<uint8_t>& png) {
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    const size_t dataBytes = (rowBytes + 1) * height;
    // A filter that looks up reads zeros above the first row, as libpng's does.
    std::vector<uint8_t> zeros(rowBytes, 0), out(rowBytes + 1), trial(rowBytes + 1);
    z_stream stream{};
    // Above level 1 one filter of five is chosen per row; libpng deflates
    // filtered rows with the filtered strategy either way.
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBitsFor(dataBytes), MEMORY_LEVEL,
                     Z_FILTERED) != Z_OK) {
        return false;
    }
    IdatWriter idat(png, dataBytes);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        const uint8_t* previous = y == 0 ? zeros.data() : row - rowBytes;
        filterForLevel(level, row, previous, rowBytes, channels, out, trial);
        written = idat.write(stream, out.data(), out.size(), Z_NO_FLUSH) == Z_OK;
    }
    written = written && idat.write(stream, nullptr, 0, Z_FINISH) == Z_STREAM_END;
    deflateEnd(&stream);
    return written;
}

}  // namespace

bool encodePngOverZlib(const uint8_t* pixels, int width, int height, int channels, int level,
                       std::vector<uint8_t>& png) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    if (channels != 1 && channels != 3) return false;
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> header = headerChunk(width, height, channels);
    appendChunk(png, "IHDR", header.data(), header.size());
    if (!deflateRows(pixels, width, height, channels, level, png)) return false;
    appendChunk(png, "IEND", nullptr, 0);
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
