// WaveOutput over waveOut: the caller's whole loop in one header flagged to
// loop endlessly, which the device re-reads on every pass, so blocks rewritten
// after they were played are heard on the next.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

#include "platform/win32/win32_wave_output.h"

namespace {

struct Wave {
    HWAVEOUT device;  // null when closed
    WAVEHDR header;
    bool prepared;
    PlayedBytes played;
    char error[256];
} wave;

void forgetPosition() {
    wave.played = PlayedBytes{};
}

bool open(int32_t rate) {
    wave.error[0] = '\0';
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WAVE_FRAME_BYTES;
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * WAVE_FRAME_BYTES;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&wave.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        wave.device = nullptr;
        char text[MAXERRORLENGTH] = "";
        waveOutGetErrorTextA(result, text, sizeof text);
        std::snprintf(wave.error, sizeof wave.error, "waveOutOpen failed with %u (%s)",
                      static_cast<unsigned>(result), text);
        return false;
    }
    forgetPosition();
    return true;
}

// The published end is not consulted: the device reads the buffer as it
// stands, and the ring is whole before it starts.
void play(const WaveLoop& loop) {
    if (wave.device == nullptr || loop.buffer == nullptr) return;
    wave.header = WAVEHDR{};
    wave.header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(loop.buffer));
    wave.header.dwBufferLength = loop.byteCount;
    wave.header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    wave.header.dwLoops = 0xFFFFFFFF;
    waveOutPrepareHeader(wave.device, &wave.header, sizeof wave.header);
    wave.prepared = true;
    waveOutWrite(wave.device, &wave.header, sizeof wave.header);
}

uint64_t position() {
    if (wave.device == nullptr) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    waveOutGetPosition(wave.device, &time, sizeof time);
    // A device that cannot count bytes answers in another unit.
    uint32_t bytes = time.u.cb;
    if (time.wType == TIME_SAMPLES) bytes = time.u.sample * WAVE_FRAME_BYTES;
    return widenPlayedBytes(wave.played, bytes);
}

void reset() {
    if (wave.device == nullptr) return;
    waveOutReset(wave.device);
    if (wave.prepared) waveOutUnprepareHeader(wave.device, &wave.header, sizeof wave.header);
    wave.prepared = false;
    forgetPosition();
}

void close() {
    if (wave.device == nullptr) return;
    reset();
    waveOutClose(wave.device);
    wave.device = nullptr;
}

const char* lastError() {
    return wave.error;
}

const WaveOutput WIN32_WAVE_OUTPUT = {open, play, position, reset, close, lastError, nullptr};

}  // namespace

const WaveOutput* win32WaveOutput() {
    return &WIN32_WAVE_OUTPUT;
}
