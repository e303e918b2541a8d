// Colour operations on pictures: turning raw RGB24 and grey artwork into
// 0x00RRGGBB pixels, tinting a grey picture through an HSV colour, and the two
// fades the timeline runs on whole frames. Pure functions over caller-owned
// buffers; the prepared pictures themselves live in prepared_pictures.
#pragma once

#include <cstdint>

// Raw RGB24 (red, green, blue bytes) to 0x00RRGGBB, width x height pixels.
// A width or height of 0 or less does nothing.
void rgb24ToPixels(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height);

// A plain copy of width x height bytes.
void copyBytes(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);

// Hue in degrees (any value; negative hues wrap), saturation and value 0 to 1.
// Channels 0 to 255, truncated. A hue a hair below 360 can land in sector 6,
// which leaves the outputs as they were, as does an infinite or NaN hue.
void hsvToRgb(float hue, float saturation, float value, int32_t& red, int32_t& green,
              int32_t& blue);

// Grey levels to the colour of (hue x 1.40625 degrees, saturation / 256) scaled
// by brightness, plus a steep white highlight (255 x level^4) in the brightest
// parts. Grey 0 stays black and grey 255 becomes white for any colour.
void colourisePicture(const uint8_t* source, uint32_t* destination, int32_t width, int32_t height,
                      int32_t hue, int32_t saturation);

// Whole-frame fades: every channel becomes (channel x level) >> 8, so even
// level 255 darkens a shade (255 becomes 254). fadePicture writes a scaled copy
// of a full-screen picture into frame; fadeFramebuffer scales frame in place.
// Both clamp level to 0 to 255.
void fadePicture(const uint32_t* source, uint32_t* frame, int32_t level);
void fadeFramebuffer(uint32_t* frame, int32_t level);
