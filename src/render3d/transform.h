// Per-vertex operations: moving and turning meshes in place, and the
// perspective projection with its lighting. There is no camera and no 3D
// clipping: positions are in view space and the rasterizers clip in 2D.
#pragma once

#include "render3d/mesh.h"

// The eye sits PROJECTION_DISTANCE in front of the plane z = 0, on the axis
// through the screen centre; a point at z = 0 is drawn at its own scale.
constexpr float PROJECTION_DISTANCE = 256.0f;
constexpr int32_t SCREEN_CENTER_X = 256;
constexpr int32_t SCREEN_CENTER_Y = 192;

// Projected positions are held to this band around the screen. Only points a
// few units from the eye plane, or behind it, reach it (where the projection
// has no meaning anyway). With room for the halo enlargement and the scenes'
// offsets, it keeps the rasterizers' 16.16 edges and culling products in 32 bits.
constexpr float SCREEN_GUARD_BAND = 8191.0f;

// The global light, read by projectAndLight; length 1 when set.
extern Vector3 lightDirection;

// Adds (dx, dy, dz) to the positions in use; normals are unchanged.
void translateMesh(Mesh* mesh, float dx, float dy, float dz);

// Turns positions and normals about the origin: about the y axis first, then
// x, then z. A step whose angle is exactly 0 is skipped, so zero angles leave
// the mesh bit for bit unchanged.
void rotateMesh(Mesh* mesh, float angleX, float angleY, float angleZ);

// Writes screenX, screenY, depth and intensity of the vertices in use.
// depthBoost stretches the depths (depth = (depthBoost + 1) * z) without
// moving the image plane. The caller keeps depth + PROJECTION_DISTANCE > 0.
void projectAndLight(Mesh* mesh, float depthBoost);
