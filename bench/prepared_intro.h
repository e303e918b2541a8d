// The start-up preparation the frame benchmarks need (line offsets, font, soft
// disc, pictures, scenes), done once per benchmark program.
#pragma once

#include "effects2d/prepared_pictures.h"
#include "effects2d/scroller.h"
#include "effects2d/soft_dots.h"
#include "effects2d/text.h"
#include "render3d/scenes.h"

inline void prepareOnce() {
    static bool prepared = false;
    if (prepared) return;
    initLineOffsets();
    prepareFont();
    buildSoftDisc();
    preparePictures();
    initScenes();
    prepared = true;
}
