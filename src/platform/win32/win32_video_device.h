// The VideoDevices of the Windows edition: exclusive full screen through
// DirectDraw (its first interfaces, loaded from ddraw.dll at run time), and
// the fallback for machines without a 512 x 384 mode: a borderless top-most
// window the size of the monitor, drawn with GDI, the picture scaled into the
// largest 4:3 box between black bars as the Linux edition shows it.
#pragma once

#include <windows.h>

#include <ddraw.h>

#include "platform/video_device.h"

const VideoDevice* win32DirectDrawDevice();
const VideoDevice* win32GdiDevice();

// For the unit tests: a DirectDrawCreate of their own (a fake object behind
// the same calls) in place of ddraw.dll's; null goes back to the library.
using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
void useDirectDrawCreateForTests(DirectDrawCreateFunction create);
// Whether the DirectDraw device has handed the rest of the run to the GDI window.
bool presentsThroughGdiAfterLoss();
