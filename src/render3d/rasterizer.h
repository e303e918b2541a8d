// Depth-buffered triangle filling: drawMesh projects, selects, culls and fills
// a mesh's faces; the triangle routines scan-convert with 16.16 edges; the
// spans write pixels opaquely (with their depth) or additively (without).
//
// Pixel rules: a triangle fills rows from its top corner down to its bottom
// corner, except that a flat-bottomed one stops one row short; the middle
// corner's row belongs to the lower half; a span fills from its left end up to,
// not including, its right end; a pixel is drawn only where the stored depth is
// strictly greater than its own.
#pragma once

#include <cstdint>

#include "render3d/mesh.h"
#include "shared/framebuffer.h"

using DepthBuffer = float[PIXEL_COUNT];

// Value of an empty depth entry: behind everything the scenes draw.
constexpr float DEPTH_CLEAR = 10000.0f;

// Framebuffer layout, smaller is nearer. Cleared by the scenes every 3D frame.
extern DepthBuffer depthBuffer;
// Sets every entry to DEPTH_CLEAR.
void clearDepthBuffer();
// Sets to DEPTH_CLEAR, at less cost, every entry the rasterizer may have
// written since the last clear (a box around the opaque triangles and spans
// drawn). The same as clearDepthBuffer as long as only the rasterizer writes
// the buffer; code that writes it directly calls clearDepthBuffer afterwards.
// Before the first clear the box is the whole buffer.
void clearDrawnDepths();

// The triangle routines draw only rows clipTop .. clipBottom - 1.
extern int32_t clipTop;     // 0
extern int32_t clipBottom;  // SCREEN_HEIGHT

// Draw types: any other value draws nothing.
constexpr int32_t DRAW_FLAT = 0;
constexpr int32_t DRAW_GOURAUD = 1;
constexpr int32_t DRAW_GOURAUD_HALO = 2;  // gouraud, then a dark enlarged copy behind each face

// drawMesh's additive argument, its faceSkip that takes every face, and its
// depthBoost for a mesh that does not pulse.
constexpr int32_t BLEND_OPAQUE = 0;
constexpr int32_t BLEND_ADDITIVE = 1;
constexpr int32_t EVERY_FACE = 1;
constexpr float NO_DEPTH_BOOST = 0.0f;

// Halo: each face enlarged about the object's drawn origin, pushed back, grey.
constexpr float HALO_SCALE = 1.1f;
constexpr float HALO_DEPTH_OFFSET = 128.0f;
constexpr int32_t HALO_GREY = 32;

// Draws the mesh: projectAndLight, then each selected face. faceSkip 1 takes
// every face and culls those turned away; n > 1 leaves out the faces whose
// index is a multiple of n and culls nothing; below 1 draws nothing. offsetX
// and offsetY move the picture of DRAW_GOURAUD_HALO only; keep them within a
// few screens, like the projected positions. additive 0 draws opaquely, any
// other value additively. Unknown draw types draw nothing. Faces naming a
// vertex that is not in use are skipped.
void drawMesh(uint32_t* framebuffer, Mesh* mesh, int32_t additive, int32_t drawType, int32_t red,
              int32_t green, int32_t blue, int32_t faceSkip, int32_t offsetX, int32_t offsetY,
              float depthBoost);

// True when the projected corners do not run clockwise on the screen (y down),
// zero area included.
bool isBackFacing(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// One colour per face: the colour scaled by the mean corner intensity / 256.
void drawFlatTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                      const MeshVertex& third, int32_t additive, int32_t red, int32_t green,
                      int32_t blue);
// The corner intensities interpolated across the face.
void drawGouraudTriangle(uint32_t* framebuffer, const MeshVertex& first, const MeshVertex& second,
                         const MeshVertex& third, int32_t additive, int32_t red, int32_t green,
                         int32_t blue);

// One row from xa up to xb (either order), depths interpolated from za to zb.
// Rows outside the screen draw nothing.
void drawFlatSpan(uint32_t* framebuffer, int32_t xa, int32_t xb, int32_t y, float za, float zb,
                  int32_t additive, int32_t red, int32_t green, int32_t blue);
// As drawFlatSpan, with the intensities ia, ib (16.16) interpolated along it.
void drawGouraudSpan(uint32_t* framebuffer, int32_t xa, int32_t xb, int32_t y, int32_t ia,
                     int32_t ib, float za, float zb, int32_t additive, int32_t red, int32_t green,
                     int32_t blue);
