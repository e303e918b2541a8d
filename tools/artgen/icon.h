// The desktop icon, cut from the title as the program shows it.
#pragma once

#include <vector>

#include "artwork/artwork.h"

// Side of the square taken from the title; every desktop size divides it.
constexpr int ICON_CROP_SIZE = 256;
// The desktop's sizes, then the web page's, which a phone's home screen and
// install prompt ask for (each a whole multiple of a desktop size).
constexpr int ICON_SIZES[] = {16, 32, 64, 128, 256, 192, 512};

// RGB24 size x size pixels from the tinted 512 x 384 title: averaged down in
// whole boxes when size divides ICON_CROP_SIZE, else a whole-multiple
// enlargement of the largest such size that divides it (192 is 64 tripled,
// 512 is 256 doubled); empty for a size below 1.
Bytes paintIcon(const Bytes& tintedTitle, int size);
