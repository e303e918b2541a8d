// The desktop icon, cut from the title as the program shows it.
#pragma once

#include <vector>

#include "artwork.h"

// Side of the square taken from the title; every icon size divides it.
constexpr int ICON_CROP_SIZE = 256;
constexpr int ICON_SIZES[] = {16, 32, 64, 128, 256};

// RGB24 size x size pixels from the tinted 512 x 384 title; empty when size
// does not divide ICON_CROP_SIZE.
Bytes paintIcon(const Bytes& tintedTitle, int size);
