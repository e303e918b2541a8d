// Plays silence through the SDL wave output on the sound server PULSE_SERVER
// names (unix:PATH), then makes every stat() of that socket hang, as on a
// stuck file system, and checks that the device goes on being fed while the
// output's watcher is inside such a call. Exits 0 when it does, 1 when the
// feeding stood still (or the device would not play), with one line saying
// which.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/sdl/sdl_wave_output.h"

namespace {

constexpr int32_t RATE = 44100;
constexpr uint64_t HALF_SECOND_FRAMES = RATE / 2;
// Generous: the watcher looks once a second, and the machine may be busy.
constexpr auto PATIENCE = std::chrono::seconds(10);

const char* socketPath = nullptr;
std::atomic<bool> hanging{false};      // stat() of the socket hangs from now on
std::atomic<bool> stuckInside{false};  // a call is hanging right now
std::mutex releaseLock;
std::condition_variable released;
bool releasedAll = false;

int16_t silence[RATE * 2];  // one second of stereo frames

template <class Condition>
bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void releaseStuckCalls() {
    {
        std::lock_guard<std::mutex> guard(releaseLock);
        releasedAll = true;
    }
    released.notify_all();
}

int failWith(const WaveOutput& output, const char* why) {
    std::printf("stuck stat: %s\n", why);
    releaseStuckCalls();
    output.close();
    return 1;
}

}  // namespace

// Takes the place of the C library's stat() for this program; the others go
// through fstatat, which does the same.
extern "C" int stat(const char* path, struct stat* status) {
    if (hanging.load() && socketPath != nullptr && std::strcmp(path, socketPath) == 0) {
        std::unique_lock<std::mutex> guard(releaseLock);
        stuckInside.store(true);
        released.wait(guard, [] { return releasedAll; });
    }
    return fstatat(AT_FDCWD, path, status, 0);
}

int main() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server == nullptr || std::strncmp(server, "unix:", 5) != 0) {
        std::printf("stuck stat: PULSE_SERVER must name unix:PATH\n");
        return 2;
    }
    socketPath = server + 5;
    const WaveOutput& output = *sdlWaveOutput();
    if (!output.open(RATE)) {
        std::printf("stuck stat: no sound device: %s\n", output.lastError());
        return 1;
    }
    output.play(WaveLoop{silence, sizeof silence, nullptr});
    if (!waitFor([&] { return sdlWaveFramesHanded() > 0; })) {
        return failWith(output, "the device never started");
    }
    hanging.store(true);
    if (!waitFor([] { return stuckInside.load(); })) {
        return failWith(output, "the watcher never looked at the socket");
    }
    const uint64_t before = sdlWaveFramesHanded();
    if (!waitFor([&] { return sdlWaveFramesHanded() >= before + HALF_SECOND_FRAMES; })) {
        return failWith(output, "the device stood still while the watcher was stuck");
    }
    releaseStuckCalls();
    output.close();
    std::printf("stuck stat: ok (the device played on while the watcher was stuck)\n");
    return 0;
}
