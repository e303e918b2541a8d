// The desktop icon and the window's icon: at the large sizes a square cut
// from the title as the program shows it; at 16 and 32 pixels, where such a
// cut is a smudge, a mark drawn pixel by pixel for its size.
#pragma once

#include <vector>

#include "artwork/artwork.h"

// Side of the square taken from the title; the cut sizes are whole boxes of it.
constexpr int ICON_CROP_SIZE = 256;
// The desktop's sizes, then the web page's, which a phone's home screen and
// install prompt ask for (each a whole multiple of a desktop size).
constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128, 256, 192, 512};

// RGB24 size x size pixels: the drawn mark at 16 and 32; else the cut from
// the tinted 512 x 384 title, averaged down in whole boxes of at least two
// pixels (a size that does not divide ICON_CROP_SIZE, as 48, takes the
// largest whole-box square in its middle); else a whole-multiple enlargement
// of the largest size that divides ICON_CROP_SIZE and it (192 is 64 tripled,
// 512 is 256 doubled). Empty for a size below 1.
Bytes paintIcon(const Bytes& tintedTitle, int size);
