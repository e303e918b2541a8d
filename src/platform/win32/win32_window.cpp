// The intro's window procedure and its event queue. The procedure runs only
// inside the pump (and inside the system calls of opening), on the main
// thread, so the queue needs no lock.
#include "platform/win32/win32_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int QUEUE_SIZE = 64;

struct EventQueue {
    WindowEvent events[QUEUE_SIZE];
    int first, count;
} queue;

bool pathReported;

void pushEvent(WindowEventType type, uint32_t value) {
    if (queue.count == QUEUE_SIZE) return;  // a flood of keys; the rest are swallowed anyway
    queue.events[(queue.first + queue.count) % QUEUE_SIZE] = {type, value};
    ++queue.count;
}

}  // namespace

void registerIntroWindowClass(const char* title) {
    const HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.style = 0;
    windowClass.lpfnWndProc = win32WindowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, "IDI_MAIN");
    windowClass.lpszClassName = title;
    RegisterClassA(&windowClass);
}

bool isRefusedSystemCommand(WPARAM command) {
    // The low four bits are the system's own.
    const WPARAM which = command & 0xFFF0;
    return which == SC_SCREENSAVE || which == SC_MONITORPOWER;
}

LRESULT CALLBACK win32WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:  // not destroyed here: closing the display does that
            pushEvent(WindowEventType::CloseRequest, 0);
            return 0;
        case WM_ACTIVATEAPP:
            pushEvent(WindowEventType::Activation, wParam != 0 ? 1 : 0);
            return 0;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return 0;
        case WM_SYSCOMMAND:
            if (isRefusedSystemCommand(wParam)) return 0;
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_KEYDOWN:
            pushEvent(WindowEventType::KeyDown, static_cast<uint32_t>(wParam));
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool pollWin32Event(HWND window, WindowEvent* event) {
    if (queue.count == 0) {
        MSG message;
        while (PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (queue.count == 0) return false;
    *event = queue.events[queue.first];
    queue.first = (queue.first + 1) % QUEUE_SIZE;
    --queue.count;
    return true;
}

void clearWin32Events() {
    queue = EventQueue{};
}

void reportPresentationPath(const char* path) {
    const char* asked = std::getenv("TARVEX2001_PRESENTATION");
    if (pathReported || asked == nullptr || asked[0] == '\0') return;
    pathReported = true;
    std::fprintf(stderr, "tarvex2001: presenting through %s\n", path);
}
