// The web edition's sinf and cosf: those of the desktop's C library, to the
// bit, in place of the web library's own, so that the 3D scenes (which turn
// by these) draw the very frames the desktop draws. Desktops with FMA are the
// ones to match; the rare older processor differs from them as well.
#include "shared/float_sincos.h"

extern "C" float sinf(float x) {
    return sineSingle(x, SinCosRounding::Fused);
}

extern "C" float cosf(float x) {
    return cosineSingle(x, SinCosRounding::Fused);
}
