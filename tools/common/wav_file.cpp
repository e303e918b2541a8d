// The WAV file layout: RIFF chunk, "fmt " chunk for integer PCM, "data" chunk.
#include "wav_file.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint16_t PCM_FORMAT = 1;
constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS_PER_SAMPLE = 16;
constexpr uint32_t FMT_CHUNK_BYTES = 16;
// Frames converted to little-endian at a time on hosts that need it.
constexpr uint32_t SWAP_FRAMES = 1024;

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool writeBytes(WavWriter& wav, const void* bytes, size_t count) {
    if (std::fwrite(bytes, 1, count, wav.file) != count) wav.failed = true;
    return !wav.failed;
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

bool openWav(WavWriter& wav, const char* path, uint32_t rate) {
    wav = WavWriter{std::fopen(path, "wb"), rate, 0, false};
    if (wav.file == nullptr) return false;
    uint8_t header[WAV_HEADER_BYTES];
    makeWavHeader(header, rate, 0);
    return writeBytes(wav, header, sizeof header);
}

bool writeWavFrames(WavWriter& wav, const int16_t* samples, uint32_t frameCount) {
    if (wav.failed || wav.frames + frameCount > MAX_WAV_FRAMES) {
        wav.failed = true;
        return false;
    }
    wav.frames += frameCount;
    if constexpr (std::endian::native == std::endian::little) {
        return writeBytes(wav, samples, size_t{frameCount} * WAV_FRAME_BYTES);
    }
    uint8_t bytes[SWAP_FRAMES * WAV_FRAME_BYTES];
    for (uint32_t done = 0; done < frameCount; done += SWAP_FRAMES) {
        const uint32_t n = frameCount - done < SWAP_FRAMES ? frameCount - done : SWAP_FRAMES;
        for (uint32_t i = 0; i < 2 * n; ++i) {
            put16(bytes + 2 * i, static_cast<uint16_t>(samples[2 * done + i]));
        }
        if (!writeBytes(wav, bytes, size_t{n} * WAV_FRAME_BYTES)) return false;
    }
    return true;
}

bool finishWav(WavWriter& wav) {
    if (wav.file == nullptr) return false;
    uint8_t header[WAV_HEADER_BYTES];
    makeWavHeader(header, wav.rate, wav.frames);
    if (!wav.failed && std::fseek(wav.file, 0, SEEK_SET) == 0) {
        writeBytes(wav, header, sizeof header);
    } else {
        wav.failed = true;
    }
    if (std::fclose(wav.file) != 0) wav.failed = true;
    wav.file = nullptr;
    return !wav.failed;
}
