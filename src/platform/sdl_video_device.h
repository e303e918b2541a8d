// The VideoDevice on SDL2: a desktop-full-screen window showing the picture
// scaled with its aspect ratio kept and nearest-neighbour filtering.
#pragma once

#include "platform/video_device.h"

const VideoDevice* sdlVideoDevice();
