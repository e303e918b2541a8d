// The VideoDevices of the Windows edition: exclusive full screen through
// DirectDraw (its first interfaces, loaded from ddraw.dll at run time), and
// the fallback for machines without a 512 x 384 mode: a borderless top-most
// window the size of the monitor, drawn with GDI, the picture scaled into the
// largest 4:3 box between black bars as the Linux edition shows it.
#pragma once

#include "platform/video_device.h"

const VideoDevice* win32DirectDrawDevice();
const VideoDevice* win32GdiDevice();
