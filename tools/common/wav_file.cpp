// The WAV file layout: RIFF chunk, "fmt " chunk for integer PCM, "data" chunk;
// and the buffer that turns many small blocks of frames into a few large writes.
#include "wav_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint16_t PCM_FORMAT = 1;
constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS_PER_SAMPLE = 16;
constexpr uint32_t FMT_CHUNK_BYTES = 16;
constexpr uint32_t BUFFER_CAPACITY_BYTES = WAV_BUFFER_BYTES + WAV_MAX_ROOM_FRAMES * WAV_FRAME_BYTES;

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint8_t* bufferBytes(WavWriter& wav) {
    return reinterpret_cast<uint8_t*>(wav.buffer.get());
}

void fail(WavWriter& wav) {
    if (!wav.failed) wav.error = errno;
    wav.failed = true;
}

bool writeBytes(WavWriter& wav, const void* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, wav.output.file) != count) fail(wav);
    return !wav.failed;
}

// The final header over the provisional one; a stream keeps its own.
bool rewriteHeader(WavWriter& wav) {
    if (wav.output.stream) return true;
    uint8_t header[WAV_HEADER_BYTES];
    makeWavHeader(header, wav.rate, wav.frames);
    if (std::fseek(wav.output.file, 0, SEEK_SET) != 0) fail(wav);
    return !wav.failed && writeBytes(wav, header, sizeof header);
}

// Writes pieces that end on WAV_BUFFER_BYTES boundaries of the file (so every
// write after the first starts on a page boundary) and keeps the rest at the
// front.
bool writeFullPieces(WavWriter& wav) {
    uint8_t* bytes = bufferBytes(wav);
    for (;;) {
        const uint64_t filePosition =
            WAV_HEADER_BYTES + wav.frames * WAV_FRAME_BYTES - wav.bufferedBytes;
        const uint32_t piece =
            WAV_BUFFER_BYTES - static_cast<uint32_t>(filePosition % WAV_BUFFER_BYTES);
        if (wav.bufferedBytes < piece) return true;
        if (!writeBytes(wav, bytes, piece)) return false;
        wav.bufferedBytes -= piece;
        std::memmove(bytes, bytes + piece, wav.bufferedBytes);
    }
}

}  // namespace

void makeWavHeader(uint8_t* header, uint32_t rate, uint64_t frameCount) {
    const uint32_t dataBytes = static_cast<uint32_t>(frameCount * WAV_FRAME_BYTES);
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, WAV_HEADER_BYTES - 8 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, FMT_CHUNK_BYTES);
    put16(header + 20, PCM_FORMAT);
    put16(header + 22, CHANNELS);
    put32(header + 24, rate);
    put32(header + 28, rate * WAV_FRAME_BYTES);  // bytes per second
    put16(header + 32, WAV_FRAME_BYTES);         // block align
    put16(header + 34, BITS_PER_SAMPLE);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
}

namespace {

// The header of a stream, whose length is not known.
void makeStreamedWavHeader(uint8_t* header, uint32_t rate) {
    makeWavHeader(header, rate, 0);
    put32(header + 4, WAV_HEADER_BYTES - 8 + WAV_UNKNOWN_DATA_BYTES);
    put32(header + 40, WAV_UNKNOWN_DATA_BYTES);
}

}  // namespace

bool openWav(WavWriter& wav, const char* path, uint32_t rate, bool live, uint64_t frameCount) {
    wav = WavWriter{OutputFile{}, rate, 0, false, 0, nullptr, 0};
    if (!openOutputFile(wav.output, path, live)) return false;
    // The writer buffers itself; stdio's own buffer would only add a copy.
    std::setvbuf(wav.output.file, nullptr, _IONBF, 0);
    wav.buffer = std::make_unique<int16_t[]>(BUFFER_CAPACITY_BYTES / sizeof(int16_t));
    uint8_t header[WAV_HEADER_BYTES];
    if (wav.output.stream) {
        makeStreamedWavHeader(header, rate);
    } else {
        makeWavHeader(header, rate, std::min(frameCount, MAX_WAV_FRAMES));
    }
    if (writeBytes(wav, header, sizeof header)) return true;
    errno = wav.error;
    return false;
}

int16_t* wavFrameRoom(WavWriter& wav, uint32_t frameCount) {
    if (wav.failed || wav.buffer == nullptr || frameCount > WAV_MAX_ROOM_FRAMES) return nullptr;
    // Below WAV_BUFFER_BYTES are buffered after every commit, so the room fits.
    return reinterpret_cast<int16_t*>(bufferBytes(wav) + wav.bufferedBytes);
}

bool commitWavFrames(WavWriter& wav, uint32_t frameCount) {
    if (wav.failed || wav.buffer == nullptr || frameCount > WAV_MAX_ROOM_FRAMES ||
        wav.frames + frameCount > MAX_WAV_FRAMES) {
        errno = EFBIG;  // the only one of these a correct caller can meet
        fail(wav);
        return false;
    }
    uint8_t* values = bufferBytes(wav) + wav.bufferedBytes;
    if constexpr (std::endian::native != std::endian::little) {
        for (uint32_t i = 0; i < 2 * frameCount; ++i) {
            uint16_t value;
            std::memcpy(&value, values + 2 * i, sizeof value);
            put16(values + 2 * i, value);
        }
    }
    wav.frames += frameCount;
    wav.bufferedBytes += frameCount * WAV_FRAME_BYTES;
    return writeFullPieces(wav);
}

bool writeWavFrames(WavWriter& wav, const int16_t* samples, uint32_t frameCount) {
    for (uint32_t done = 0; done < frameCount; done += WAV_MAX_ROOM_FRAMES) {
        const uint32_t n = std::min(frameCount - done, WAV_MAX_ROOM_FRAMES);
        int16_t* room = wavFrameRoom(wav, n);
        if (room == nullptr) return false;
        std::memcpy(room, samples + 2 * static_cast<size_t>(done), size_t{n} * WAV_FRAME_BYTES);
        if (!commitWavFrames(wav, n)) return false;
    }
    return !wav.failed;
}

bool flushWav(WavWriter& wav) {
    if (wav.failed || wav.output.file == nullptr) return false;
    if (!writeBytes(wav, bufferBytes(wav), wav.bufferedBytes)) return false;
    wav.bufferedBytes = 0;
    return true;
}

bool finishWav(WavWriter& wav) {
    if (wav.output.file == nullptr) return false;
    if (flushWav(wav)) rewriteHeader(wav);
    if (!closeOutputFile(wav.output)) fail(wav);
    wav.buffer.reset();
    wav.bufferedBytes = 0;
    return !wav.failed;
}

bool keepWav(WavWriter& wav) {
    if (keepOutputFile(wav.output)) return true;
    fail(wav);
    return false;
}

void discardWav(WavWriter& wav) {
    discardOutputFile(wav.output);
    wav.buffer.reset();
    wav.bufferedBytes = 0;
}
