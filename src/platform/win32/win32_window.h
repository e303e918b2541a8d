// What the DirectDraw and GDI devices share: the intro's window class and
// window procedure, which turn the window's messages into WindowEvents, the
// pump that dispatches them, and the report of the path taken.
#pragma once

#include <windows.h>

#include "platform/video_device.h"

// Registers the class named title: procedure win32WindowProc, the program's
// module and its icon IDI_MAIN, no cursor, no background, no menu (the result
// is ignored: a class left from an earlier open serves as well).
void registerIntroWindowClass(const char* title);

// While the intro plays, the screensaver and the monitor's power-off are
// refused (the window procedure answers them without passing them on).
bool isRefusedSystemCommand(WPARAM command);

LRESULT CALLBACK win32WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the next event the procedure queued; when none is queued, first pumps
// the messages of window (PeekMessageA with PM_REMOVE, translate, dispatch).
bool pollWin32Event(HWND window, WindowEvent* event);

// Forgets queued events, when a window goes.
void clearWin32Events();

// Says which way the picture reaches the screen, once, on standard error, only
// when TARVEX2001_PRESENTATION is set and not empty: the screen itself never shows it.
void reportPresentationPath(const char* path);
