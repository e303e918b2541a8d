// The desktop icon and the window's icon: at the large sizes a square cut
// from the title as the program shows it; at 16 and 32 pixels, where such a
// cut is a smudge, a mark drawn pixel by pixel for its size.
#pragma once

#include <vector>

#include "artwork.h"

// Side of the square taken from the title; the cut sizes are whole boxes of it.
constexpr int ICON_CROP_SIZE = 256;
constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
// Up to this size the icon is the drawn mark.
constexpr int ICON_LARGEST_MARK = 32;

// RGB24 size x size pixels: the mark, or the cut from the tinted 512 x 384
// title; empty for a size of 0 or below, or above ICON_CROP_SIZE.
Bytes paintIcon(const Bytes& tintedTitle, int size);
