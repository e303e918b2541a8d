// The video device of the web edition: the frame goes to the page's canvas
// (the element with id "screen"), and the page's keys, visibility and closing
// arrive as window events.
#pragma once

#include "platform/video_device.h"

const VideoDevice* webVideoDevice();
