// The VideoDevice on SDL2: a desktop-full-screen window showing the picture
// with its aspect ratio kept, scaled by the largest whole multiple with
// nearest neighbour and then smoothly to the letterbox.
#pragma once

#include "platform/video_device.h"

const VideoDevice* sdlVideoDevice();
