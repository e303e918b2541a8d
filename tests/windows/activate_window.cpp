// Test helper for the Windows edition under wine: brings the window titled
// argv[1] back as a click on its taskbar button would (restored from the
// icon and made the foreground window), where no window manager can.
// Status 1 when no such window exists.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: activate_window TITLE\n", stderr);
        return 2;
    }
    const HWND window = FindWindowA(nullptr, argv[1]);
    if (window == nullptr) return 1;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return 0;
}
