// The painters of the embedded artwork, one per asset, each returning the
// asset's raw bytes in the format the program embeds.
#pragma once

#include <cstdint>
#include <vector>

#include "artwork/canvas.h"
#include "artwork/shapes.h"

using Bytes = std::vector<uint8_t>;

Bytes paintScroller();    // RGB24 512 x 384: the collage behind the invitation text
Bytes paintLitCell();     // RGB24 5 x 5: a lit banner lamp
Bytes paintUnlitCell();   // RGB24 5 x 5: a dark banner lamp
Bytes paintEndPicture();  // RGB24 512 x 384: the closing picture
Bytes paintTitle();       // grey 512 x 384: the title, tinted green by the program
Bytes paintDotMask();     // grey 512 x 384: the dot sizes of the dot field

// The title's logo (name, year, captions and rules) as one distance field,
// exact up to reach pixels outside it.
ShapeField titleLogoField(float reach);
