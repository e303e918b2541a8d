// Triangle scan conversion and the span writers; owns the depth buffer and the
// clip rows. Edges step x and intensity in 16.16 fixed point and depth in
// floats, one row at a time; spans step one pixel at a time. The divisions are
// per edge and per span, never per pixel.
//
// Every kernel is a template over shading (flat or gouraud) and blending
// (opaque or additive), so the per-row and per-pixel loops carry no choices.
#include "render3d/rasterizer.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Flat opaque spans four columns at a time, with SSE2 or WebAssembly SIMD.
#if defined(__SSE2__) || defined(__wasm_simd128__)
#define RASTER_FLAT_FOURS 1
#else
#define RASTER_FLAT_FOURS 0
#endif

DepthBuffer depthBuffer;
int32_t clipTop = 0;
int32_t clipBottom = SCREEN_HEIGHT;

namespace {

constexpr int32_t FIXED_ONE = 65536;  // 16.16

// Where opaque drawing may have written depths since the last clear: columns
// left .. right - 1 of rows top .. bottom - 1, empty when left >= right.
struct DepthBox {
    int32_t left, right, top, bottom;
};

DepthBox writtenDepths{0, SCREEN_WIDTH, 0, SCREEN_HEIGHT};

// Widens the box by columns left .. right - 1 of rows top .. bottom - 1,
// limited to the buffer.
void noteDepthWrites(int32_t left, int32_t right, int32_t top, int32_t bottom) {
    left = std::max(left, 0);
    right = std::min(right, SCREEN_WIDTH);
    top = std::max(top, 0);
    bottom = std::min(bottom, SCREEN_HEIGHT);
    if (left >= right || top >= bottom) return;
    DepthBox& box = writtenDepths;
    if (box.left >= box.right) {
        box = DepthBox{left, right, top, bottom};
        return;
    }
    box = DepthBox{std::min(box.left, left), std::max(box.right, right), std::min(box.top, top),
                   std::max(box.bottom, bottom)};
}

struct Colour {
    int32_t red, green, blue;
};

inline int32_t channel(uint32_t pixel, int shift) {
    return static_cast<int32_t>((pixel >> shift) & 0xFF);
}

inline uint32_t packPixel(int32_t red, int32_t green, int32_t blue) {
    return static_cast<uint32_t>((red << 16) | (green << 8) | blue);
}

// Adds a colour onto a pixel (additive faces light what lies behind them),
// each channel stopping at 255.
inline uint32_t addLight(uint32_t pixel, int32_t red, int32_t green, int32_t blue) {
    return packPixel(std::min(255, channel(pixel, 16) + red),
                     std::min(255, channel(pixel, 8) + green),
                     std::min(255, channel(pixel, 0) + blue));
}

// A span after ordering and clipping: columns begin .. end - 1, with the
// values at column begin and the steps from the unclipped ends.
struct Span {
    int32_t begin, end;
    float z, zStep;
    int32_t i, iStep;  // 16.16, gouraud only
};

// Orders the ends left to right and clips them to the row; false when nothing
// is left. A clipped left end carries its depth (and light) to column 0.
template <bool Gouraud>
inline bool clipSpan(int32_t xa, int32_t xb, float za, float zb, int32_t ia, int32_t ib,
                     Span& span) {
    if (xa == xb) return false;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(za, zb);
        std::swap(ia, ib);
    }
    span.zStep = (zb - za) / static_cast<float>(xb - xa);
    span.iStep = Gouraud ? (ib - ia) / (xb - xa) : 0;
    if (xa > SCREEN_WIDTH || xb < 0) return false;
    if (xb > SCREEN_WIDTH) xb = SCREEN_WIDTH;
    if (xa < 0) {
        za = za - static_cast<float>(xa) * span.zStep;
        if constexpr (Gouraud) ia = ia - xa * span.iStep;
        xa = 0;
    }
    span.begin = xa;
    span.end = xb;
    span.z = za;
    span.i = ia;
    return true;
}

// Adds packed channels (each 0..255) onto a pixel, each channel stopping at
// 255; the same as addLight for such channels.
inline uint32_t addLightPacked(uint32_t pixel, uint32_t amounts) {
#if defined(__SSE2__)
    const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(pixel)),
                                      _mm_cvtsi32_si128(static_cast<int>(amounts)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum)) & 0x00FFFFFF;
#else
    return addLight(pixel, channel(amounts, 16), channel(amounts, 8), channel(amounts, 0));
#endif
}

// Gouraud colours by light level, for the colour drawn last: what an opaque
// pixel becomes, which is also what an additive pixel receives, since a sum
// stops at 255 per channel anyway. The pixel loop then does one lookup in
// place of three multiplies and three limits. Built when the colour changes;
// colours outside 0..255 and levels beyond the table take the arithmetic.
constexpr int32_t SHADE_LEVELS = 512;  // unit normals light up to level 383

struct ShadeTable {
    Colour colour;
    int32_t levels;  // SHADE_LEVELS when built for colour, else 0
    uint32_t pixel[SHADE_LEVELS];
};

ShadeTable shadeTable;

inline uint32_t shadeLevel(int32_t light, const Colour& c) {
    return packPixel(std::min(255, (light * c.red) >> 8), std::min(255, (light * c.green) >> 8),
                     std::min(255, (light * c.blue) >> 8));
}

bool isByte(int32_t value) {
    return value >= 0 && value <= 255;
}

// Out of line: rare, and keeps the table loop out of every triangle's setup.
[[gnu::noinline]] const ShadeTable& rebuildShades(Colour c) {
    ShadeTable& t = shadeTable;
    t.colour = c;
    t.levels = 0;
    if (!isByte(c.red) || !isByte(c.green) || !isByte(c.blue)) return t;
    for (int32_t light = 0; light < SHADE_LEVELS; ++light)
        t.pixel[light] = shadeLevel(light, c);
    t.levels = SHADE_LEVELS;
    return t;
}

// The colour travels by value: a copy through memory made every triangle
// wait for the three channel stores to be read back as one wider load.
inline const ShadeTable& shadesFor(Colour c) {
    const ShadeTable& t = shadeTable;
    const bool same = t.colour.red == c.red && t.colour.green == c.green && t.colour.blue == c.blue;
    if (same && t.levels != 0) return t;
    return rebuildShades(c);
}

// What a span paints: a flat colour (already lit by the face) or a colour lit
// per pixel through its shade table.
struct Paint {
    Colour colour;
    uint32_t packed;           // the flat colour as a pixel
    const ShadeTable* shades;  // gouraud only
};

// The new value of one pixel.
template <bool Gouraud, bool Additive>
inline uint32_t shadePixel(uint32_t old, int32_t i, const Paint& paint) {
    const Colour& c = paint.colour;
    if constexpr (Gouraud) {
        const int32_t light = i >> 16;
        if (static_cast<uint32_t>(light) < static_cast<uint32_t>(paint.shades->levels)) {
            const uint32_t lit = paint.shades->pixel[light];
            if constexpr (Additive) return addLightPacked(old, lit);
            return lit;
        }
        const int32_t r = (light * c.red) >> 8;
        const int32_t g = (light * c.green) >> 8;
        const int32_t b = (light * c.blue) >> 8;
        if constexpr (Additive) return addLight(old, r, g, b);
        return packPixel(std::min(255, r), std::min(255, g), std::min(255, b));
    } else {
        if constexpr (Additive) return addLight(old, c.red, c.green, c.blue);
        return paint.packed;
    }
}

inline Paint paintOf(Colour c, bool gouraud) {
    return Paint{c, packPixel(c.red, c.green, c.blue), gouraud ? &shadesFor(c) : nullptr};
}

#if defined(__SSE2__)
// Flat opaque spans, four columns at a time with no branch per pixel: their
// depth tests are the least predictable (the dark halo mostly lies behind the
// face just drawn). Exact: the four depths come from the same chain of
// additions as in the pixel loop, the ordered compare fails on NaN as `>`
// does, and the columns that are not written, including those past the span's
// end (always inside the row), get back their own bits. Returns the first
// column left for the pixel loop, with z stepped to it.
inline int32_t writeFlatOpaqueFours(uint32_t* pixels, float* depths, const Span& span, float& z,
                                    uint32_t colour) {
    const __m128i paint = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
    int32_t x = span.begin;
    for (; x < span.end && x <= SCREEN_WIDTH - 4; x += 4) {
        const float z0 = z, z1 = z0 + span.zStep, z2 = z1 + span.zStep, z3 = z2 + span.zStep;
        z = z3 + span.zStep;
        const __m128 zNew = _mm_set_ps(z3, z2, z1, z0);
        const __m128 zOld = _mm_loadu_ps(depths + x);
        const __m128i inSpan = _mm_cmplt_epi32(lane, _mm_set1_epi32(span.end - x));
        const __m128i nearer = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(zOld, zNew)), inSpan);
        auto* out = reinterpret_cast<__m128i*>(pixels + x);
        const __m128i old = _mm_loadu_si128(out);
        _mm_storeu_si128(out,
                         _mm_or_si128(_mm_and_si128(nearer, paint), _mm_andnot_si128(nearer, old)));
        const __m128 keep = _mm_castsi128_ps(nearer);
        _mm_storeu_ps(depths + x, _mm_or_ps(_mm_and_ps(keep, zNew), _mm_andnot_ps(keep, zOld)));
    }
    return x;
}
#elif defined(__wasm_simd128__)
// The same four columns at a time in WebAssembly SIMD: its ordered compare
// fails on NaN as SSE2's does, and the bit select keeps the same columns.
inline int32_t writeFlatOpaqueFours(uint32_t* pixels, float* depths, const Span& span, float& z,
                                    uint32_t colour) {
    const v128_t paint = wasm_u32x4_splat(colour);
    const v128_t lane = wasm_i32x4_make(0, 1, 2, 3);
    int32_t x = span.begin;
    for (; x < span.end && x <= SCREEN_WIDTH - 4; x += 4) {
        const float z0 = z, z1 = z0 + span.zStep, z2 = z1 + span.zStep, z3 = z2 + span.zStep;
        z = z3 + span.zStep;
        const v128_t zNew = wasm_f32x4_make(z0, z1, z2, z3);
        const v128_t zOld = wasm_v128_load(depths + x);
        const v128_t inSpan = wasm_i32x4_lt(lane, wasm_i32x4_splat(span.end - x));
        const v128_t nearer = wasm_v128_and(wasm_f32x4_gt(zOld, zNew), inSpan);
        const v128_t old = wasm_v128_load(pixels + x);
        wasm_v128_store(pixels + x, wasm_v128_bitselect(paint, old, nearer));
        wasm_v128_store(depths + x, wasm_v128_bitselect(zNew, zOld, nearer));
    }
    return x;
}

// Gouraud opaque spans four columns at a time, for the groups that lie wholly
// in the span and whose lights are all in the shade table: the depth test as
// above, the four lights from the same integer steps as in the pixel loop,
// each looked up on its own. Stops at the first other group, leaving it to
// the pixel loop with z and i stepped to it.
inline int32_t writeGouraudOpaqueFours(uint32_t* pixels, float* depths, const Span& span, float& z,
                                       int32_t& i, const ShadeTable& shades) {
    const uint32_t levels = static_cast<uint32_t>(shades.levels);
    int32_t x = span.begin;
    for (; x + 4 <= span.end; x += 4) {
        const int32_t i1 = i + span.iStep, i2 = i1 + span.iStep, i3 = i2 + span.iStep;
        const int32_t l0 = i >> 16, l1 = i1 >> 16, l2 = i2 >> 16, l3 = i3 >> 16;
        if ((static_cast<uint32_t>(l0) >= levels) | (static_cast<uint32_t>(l1) >= levels) |
            (static_cast<uint32_t>(l2) >= levels) | (static_cast<uint32_t>(l3) >= levels))
            break;
        const float z0 = z, z1 = z0 + span.zStep, z2 = z1 + span.zStep, z3 = z2 + span.zStep;
        const v128_t zNew = wasm_f32x4_make(z0, z1, z2, z3);
        const v128_t zOld = wasm_v128_load(depths + x);
        const v128_t nearer = wasm_f32x4_gt(zOld, zNew);
        const v128_t lit =
            wasm_u32x4_make(shades.pixel[l0], shades.pixel[l1], shades.pixel[l2], shades.pixel[l3]);
        const v128_t old = wasm_v128_load(pixels + x);
        wasm_v128_store(pixels + x, wasm_v128_bitselect(lit, old, nearer));
        wasm_v128_store(depths + x, wasm_v128_bitselect(zNew, zOld, nearer));
        z = z3 + span.zStep;
        i = i3 + span.iStep;
    }
    return x;
}
#endif

// One row: a pixel is written where the stored depth is strictly greater;
// only opaque pixels store their depth.
template <bool Gouraud, bool Additive>
inline void writeSpan(uint32_t* framebuffer, int32_t y, int32_t xa, int32_t xb, float za, float zb,
                      int32_t ia, int32_t ib, const Paint& paint) {
    Span span;
    if (!clipSpan<Gouraud>(xa, xb, za, zb, ia, ib, span)) return;
    uint32_t* pixels = framebuffer + y * SCREEN_WIDTH;
    float* depths = depthBuffer + y * SCREEN_WIDTH;
    float z = span.z;
    int32_t i = span.i;
    int32_t x = span.begin;
#if RASTER_FLAT_FOURS
    if constexpr (!Gouraud && !Additive)
        x = writeFlatOpaqueFours(pixels, depths, span, z, paint.packed);
#endif
#if defined(__wasm_simd128__)
    if constexpr (Gouraud && !Additive)
        x = writeGouraudOpaqueFours(pixels, depths, span, z, i, *paint.shades);
#endif
    for (; x < span.end; ++x) {
        if (depths[x] > z) {
            pixels[x] = shadePixel<Gouraud, Additive>(pixels[x], i, paint);
            if constexpr (!Additive) depths[x] = z;
        }
        z += span.zStep;
        if constexpr (Gouraud) i += span.iStep;
    }
}

// One triangle edge from an upper to a lower corner, stepped once per row.
struct Edge {
    int32_t x, xStep;  // 16.16
    float z, zStep;
    int32_t i, iStep;  // 16.16, gouraud only
};

template <bool Gouraud>
inline Edge edgeBetween(const MeshVertex& upper, const MeshVertex& lower) {
    const int32_t rows = lower.screenY - upper.screenY;
    Edge edge{};
    edge.x = upper.screenX << 16;
    edge.xStep = ((lower.screenX - upper.screenX) << 16) / rows;
    edge.z = upper.depth;
    edge.zStep = (lower.depth - upper.depth) / static_cast<float>(rows);
    if constexpr (Gouraud) {
        edge.i = upper.intensity << 16;
        edge.iStep = ((lower.intensity - upper.intensity) << 16) / rows;
    }
    return edge;
}

// Puts an edge `rows` rows below its upper corner in one step. The values are
// recomputed, not accumulated, as the lower half of a triangle begins there.
template <bool Gouraud>
inline void restartEdge(Edge& edge, const MeshVertex& upper, int32_t rows) {
    edge.x = (upper.screenX << 16) + rows * edge.xStep;
    edge.z = upper.depth + static_cast<float>(rows) * edge.zStep;
    if constexpr (Gouraud) edge.i = (upper.intensity << 16) + rows * edge.iStep;
}

inline void stepEdge(Edge& edge) {
    edge.x += edge.xStep;
    edge.z += edge.zStep;
    edge.i += edge.iStep;
}

// Rows yBegin .. yEnd - 1 between the long and a short edge. Rows outside the
// clip rows are not drawn but still step the edges; nothing below clipBottom
// is needed again, so the walk stops there.
template <bool Gouraud, bool Additive>
inline void fillRows(uint32_t* framebuffer, int32_t yBegin, int32_t yEnd, Edge& longEdge,
                     Edge& shortEdge, const Paint& paint) {
    const int32_t yStop = std::min(yEnd, clipBottom);
    for (int32_t y = yBegin; y < yStop; ++y) {
        if (y >= clipTop) {
            writeSpan<Gouraud, Additive>(framebuffer, y, longEdge.x / FIXED_ONE,
                                         shortEdge.x / FIXED_ONE, longEdge.z, shortEdge.z,
                                         longEdge.i, shortEdge.i, paint);
        }
        stepEdge(longEdge);
        stepEdge(shortEdge);
    }
}

// False when no pixel of the triangle can land inside the clip rows and the
// row, so the edges need not be set up. Rows: nothing is drawn below the
// bottom corner. Columns: an edge's 16.16 x stays between its corners' x (each
// step is at most the whole difference over the rows, truncated toward zero),
// and so does its truncation to a column; a span ending at column 0 or
// beginning at SCREEN_WIDTH or beyond draws nothing.
inline bool mayReachClipArea(const MeshVertex& top, const MeshVertex& middle,
                             const MeshVertex& bottom) {
    if (bottom.screenY < clipTop) return false;
    const int32_t left = std::min({top.screenX, middle.screenX, bottom.screenX});
    const int32_t right = std::max({top.screenX, middle.screenX, bottom.screenX});
    return right > 0 && left < SCREEN_WIDTH;
}

template <bool Gouraud, bool Additive>
void fillTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                  const MeshVertex& third, const Paint& paint) {
    // Three compare-and-swaps; corners on one row keep their order.
    const MeshVertex* top = &first;
    const MeshVertex* middle = &second;
    const MeshVertex* bottom = &third;
    if (middle->screenY > bottom->screenY) std::swap(middle, bottom);
    if (top->screenY > bottom->screenY) std::swap(top, bottom);
    if (top->screenY > middle->screenY) std::swap(top, middle);
    if (top->screenY == bottom->screenY) return;
    if (top->screenY >= clipBottom) return;  // would step every row without drawing
    if (!mayReachClipArea(*top, *middle, *bottom)) return;
    if constexpr (!Additive) {
        // Every span lies between the corners' columns (see mayReachClipArea).
        noteDepthWrites(std::min({top->screenX, middle->screenX, bottom->screenX}),
                        std::max({top->screenX, middle->screenX, bottom->screenX}), top->screenY,
                        bottom->screenY + 1);
    }

    Edge longEdge = edgeBetween<Gouraud>(*top, *bottom);
    // The middle corner's row belongs to the lower half.
    if (middle->screenY != top->screenY) {
        Edge upperEdge = edgeBetween<Gouraud>(*top, *middle);
        fillRows<Gouraud, Additive>(framebuffer, top->screenY, middle->screenY, longEdge, upperEdge,
                                    paint);
    }
    // A flat-bottomed triangle ends one row above its lower corners.
    if (bottom->screenY == middle->screenY) return;
    restartEdge<Gouraud>(longEdge, *top, middle->screenY - top->screenY);
    Edge lowerEdge = edgeBetween<Gouraud>(*middle, *bottom);
    fillRows<Gouraud, Additive>(framebuffer, middle->screenY, bottom->screenY + 1, longEdge,
                                lowerEdge, paint);
}

template <bool Gouraud>
void fillTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                  const MeshVertex& third, int32_t additive, Colour c) {
    const Paint paint = paintOf(c, Gouraud);
    if (additive != 0) {
        fillTriangle<Gouraud, true>(framebuffer, first, second, third, paint);
    } else {
        fillTriangle<Gouraud, false>(framebuffer, first, second, third, paint);
    }
}

template <bool Gouraud>
void drawSpan(uint32_t* framebuffer, int32_t xa, int32_t xb, int32_t y, int32_t ia, int32_t ib,
              float za, float zb, int32_t additive, Colour c) {
    // The triangles keep to the clip rows themselves; a direct call must not
    // write outside the Framebuffer either.
    if (framebuffer == nullptr || y < 0 || y >= SCREEN_HEIGHT) return;
    const Paint paint = paintOf(c, Gouraud);
    if (additive != 0) {
        writeSpan<Gouraud, true>(framebuffer, y, xa, xb, za, zb, ia, ib, paint);
    } else {
        noteDepthWrites(std::min(xa, xb), std::max(xa, xb), y, y + 1);
        writeSpan<Gouraud, false>(framebuffer, y, xa, xb, za, zb, ia, ib, paint);
    }
}

// The face light: a colour channel scaled by the mean corner intensity / 256.
int32_t lightChannel(int32_t component, int32_t meanIntensity) {
    return std::min(255, (component * meanIntensity) >> 8);
}

}  // namespace

void clearDepthBuffer() {
    std::fill_n(depthBuffer, PIXEL_COUNT, DEPTH_CLEAR);
    writtenDepths = DepthBox{0, 0, 0, 0};
}

void clearDrawnDepths() {
    const DepthBox box = writtenDepths;
    for (int32_t y = box.top; y < box.bottom; ++y)
        std::fill(depthBuffer + y * SCREEN_WIDTH + box.left,
                  depthBuffer + y * SCREEN_WIDTH + box.right, DEPTH_CLEAR);
    writtenDepths = DepthBox{0, 0, 0, 0};
}

void drawFlatTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                      const MeshVertex& third, int32_t additive, int32_t red, int32_t green,
                      int32_t blue) {
    if (framebuffer == nullptr) return;
    const int32_t mean = (first.intensity + second.intensity + third.intensity) / 3;
    const Colour lit{lightChannel(red, mean), lightChannel(green, mean), lightChannel(blue, mean)};
    fillTriangle<false>(framebuffer, first, second, third, additive, lit);
}

void drawGouraudTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                         const MeshVertex& third, int32_t additive, int32_t red, int32_t green,
                         int32_t blue) {
    if (framebuffer == nullptr) return;
    fillTriangle<true>(framebuffer, first, second, third, additive, Colour{red, green, blue});
}

void drawFlatSpan(uint32_t* framebuffer, int32_t xa, int32_t xb, int32_t y, float za, float zb,
                  int32_t additive, int32_t red, int32_t green, int32_t blue) {
    drawSpan<false>(framebuffer, xa, xb, y, 0, 0, za, zb, additive, Colour{red, green, blue});
}

void drawGouraudSpan(uint32_t* framebuffer, int32_t xa, int32_t xb, int32_t y, int32_t ia,
                     int32_t ib, float za, float zb, int32_t additive, int32_t red, int32_t green,
                     int32_t blue) {
    drawSpan<true>(framebuffer, xa, xb, y, ia, ib, za, zb, additive, Colour{red, green, blue});
}
