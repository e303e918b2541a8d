// Translation, rotation and the projection with lighting; owns lightDirection.
#include "render3d/transform.h"

#include <cmath>

Vector3 lightDirection;

namespace {

struct Turn {
    float c, s;
};

// x' = c*x + s*z, z' = c*z - s*x and the like: one plane of a rotation.
inline void turnPair(const Turn& t, float& a, float& b) {
    const float a0 = a;
    a = t.c * a + t.s * b;
    b = t.c * b - t.s * a0;
}

// Truncates toward zero, after holding the value to the guard band. The
// comparisons are written so that NaN (a point on the eye plane) lands on the
// band's lower edge.
inline int32_t truncateToBand(float value) {
    value = value > -SCREEN_GUARD_BAND ? value : -SCREEN_GUARD_BAND;
    value = value < SCREEN_GUARD_BAND ? value : SCREEN_GUARD_BAND;
    return static_cast<int32_t>(value);
}

}  // namespace

void translateMesh(Mesh* mesh, float dx, float dy, float dz) {
    if (mesh == nullptr) return;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        MeshVertex& vertex = mesh->vertices[v];
        vertex.x += dx;
        vertex.y += dy;
        vertex.z += dz;
    }
}

void rotateMesh(Mesh* mesh, float angleX, float angleY, float angleZ) {
    if (mesh == nullptr) return;
    const Turn aboutX{std::cos(angleX), std::sin(angleX)};
    const Turn aboutY{std::cos(angleY), std::sin(angleY)};
    const Turn aboutZ{std::cos(angleZ), std::sin(angleZ)};
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        MeshVertex& vertex = mesh->vertices[v];
        if (angleY != 0.0f) {
            turnPair(aboutY, vertex.x, vertex.z);
            turnPair(aboutY, vertex.nx, vertex.nz);
        }
        if (angleX != 0.0f) {
            turnPair(aboutX, vertex.y, vertex.z);
            turnPair(aboutX, vertex.ny, vertex.nz);
        }
        if (angleZ != 0.0f) {
            turnPair(aboutZ, vertex.x, vertex.y);
            turnPair(aboutZ, vertex.nx, vertex.ny);
        }
    }
}

void projectAndLight(Mesh* mesh, float depthBoost) {
    if (mesh == nullptr) return;
    const float k = depthBoost + 1.0f;
    const Vector3 light = lightDirection;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        MeshVertex& vertex = mesh->vertices[v];
        vertex.depth = k * vertex.z;
        const float scale = PROJECTION_DISTANCE / (vertex.depth + PROJECTION_DISTANCE);
        vertex.screenX = truncateToBand(scale * vertex.x) + SCREEN_CENTER_X;
        vertex.screenY = truncateToBand(scale * vertex.y) + SCREEN_CENTER_Y;
        const float d = light.z * vertex.nz + light.y * vertex.ny + light.x * vertex.nx;
        // Lit faces may exceed 255 (up to 383 for unit vectors); the
        // rasterizers clamp the colours.
        const int32_t intensity = static_cast<int32_t>(d * 255.0f + 128.0f);
        vertex.intensity = intensity < 0 ? 0 : intensity;
    }
}
