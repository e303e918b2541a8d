// Program entry of the Windows edition: the driver on DirectDraw, with GDI
// where the display has no 512 x 384 mode (or where --desktop asks for the
// desktop's own mode), and waveOut. A console program that behaves like a
// desktop one when it is alone on its console, as when started from Explorer.
#include <fcntl.h>
#include <io.h>
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <string>

#include "driver/intro.h"
#include "intro_version.h"
#include "platform/clock.h"
#include "platform/program_path.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_video_device.h"
#include "platform/win32/win32_wave_output.h"
#include "shared/program_name.h"

namespace {

constexpr const char* NAME = "tarvex2001";
constexpr const char* USAGE =
    "Usage: tarvex2001 [--desktop | --help | --version]\n"
    "The Tarvex2001 invitation intro by Orlith: the whole screen at 512 x 384 and\n"
    "its own music until Esc or a close request. Reads floop.xm from the working\n"
    "folder, else the one beside tarvex2001.exe.\n"
    "\n"
    "  --desktop  keep the desktop's own mode: the picture scaled to the whole\n"
    "             screen in a window, with no mode change (for party screens)\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "At its end it writes the exit line \"saatanan ikkuna\" on standard output.\n"
    "Exit status: 0 after Esc or a close request; 1 when it cannot start (one\n"
    "line on standard error, or in a message box when started from Explorer,\n"
    "names what failed); 2 for any other argument.\n";
constexpr int USAGE_ERROR_STATUS = 2;

// Started from Explorer or a shortcut, the program has a console of its own
// that nobody reads.
bool aloneOnConsole;

void showMessageBox(const char* line) {
    std::string text = line;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    MessageBoxW(nullptr, wideFromUtf8(text.c_str()).c_str(), L"Tarvex 2001",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// A line for the user: in a message box when nobody reads the console.
void tellUser(const char* line) {
    if (aloneOnConsole) {
        showMessageBox(line);
    } else {
        std::fputs(line, stderr);
    }
}

// Its console window would stand beside the intro (and could hold the keys).
void hideOwnConsole() {
    DWORD processes[2];
    aloneOnConsole = GetConsoleProcessList(processes, 2) == 1;
    if (!aloneOnConsole) return;
    const HWND console = GetConsoleWindow();
    if (console != nullptr) ShowWindow(console, SW_HIDE);
}

struct Choice {
    bool desktopMode;
    int exitNow;  // -1: run the intro
};

Choice readCommandLine() {
    const std::vector<std::string> line = utf8CommandLine();
    Choice choice{false, -1};
    for (size_t i = 1; i < line.size(); ++i) {
        const std::string& argument = line[i];
        if (argument == "--desktop") {
            choice.desktopMode = true;
        } else if (argument == "--help") {
            std::fputs(USAGE, stdout);
            return {false, 0};
        } else if (argument == "--version") {
            std::printf("%s %s\n", NAME, INTRO_VERSION);
            return {false, 0};
        } else {
            const std::string refusal = std::string(NAME) + ": unknown argument '" + argument +
                                        "' (" + NAME + " --help shows the usage)\n";
            tellUser(refusal.c_str());
            return {false, USAGE_ERROR_STATUS};
        }
    }
    return choice;
}

int runOnWindows(bool desktopMode) {
    IntroPlatform platform{win32DirectDrawDevice(), readClockMilliseconds, win32WaveOutput()};
    platform.fallbackVideo = win32GdiDevice();
    if (desktopMode) platform.video = win32GdiDevice();
    platform.programName = NAME;
    platform.findMusicFirst = true;
    platform.reportFailure = tellUser;
    char besideProgram[4 * MAX_PATH];
    if (installedModulePathOfThisProgram(MODULE_FILE_NAME, besideProgram, sizeof besideProgram)) {
        platform.installedModuleFile = besideProgram;
    }
    // The display and the system stay awake while it plays, however long it loops.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    const int status = runIntro(platform);
    SetThreadExecutionState(ES_CONTINUOUS);
    return status;
}

}  // namespace

int main() {
    // Out of memory anywhere ends the program with one line rather than an abort.
    setProgramName(NAME, NAME);
    exitOnOutOfMemory();
    // The exit line goes out as it is written, not with CRLF.
    _setmode(_fileno(stdout), _O_BINARY);
    // Names in messages are UTF-8 inside.
    writeConsoleAsUtf8();
    hideOwnConsole();
    const Choice choice = readCommandLine();
    if (choice.exitNow >= 0) return choice.exitNow;
    // Sleep and timeGetTime as fine as 1 ms, for the playback thread's 5 ms passes.
    timeBeginPeriod(1);
    const int status = runOnWindows(choice.desktopMode);
    timeEndPeriod(1);
    return status;
}
