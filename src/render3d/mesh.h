// The renderer's one geometry record, the Mesh, with the copies that reset a
// working mesh from a template, the tube and sphere generators, and the vertex
// normals derived from the faces.
//
// Winding: for every face (P0, P1, P2) the cross product (P1 - P0) x (P2 - P0)
// points into the body; vertex normals point outward. The culling of the
// rasterizer relies on it.
#pragma once

#include <algorithm>
#include <cstdint>

constexpr int32_t MESH_MAX_VERTICES = 2500;
constexpr int32_t MESH_MAX_FACES = 5000;

struct MeshVertex {
    // Written by projectAndLight; screen position may lie outside the screen.
    int32_t screenX;  // projected column
    int32_t screenY;  // projected row
    float depth;      // depth-test value, smaller is nearer
    // Geometry, in view space (x right, y down, z away from the viewer).
    float x, y, z;
    float nx, ny, nz;  // normal, outward, length 1 or less
    // Written by projectAndLight: 0 and up, at most 383 for a unit normal.
    int32_t intensity;
};

struct MeshFace {
    int32_t corner[3];  // vertex indices in drawing order
};

struct Mesh {
    MeshVertex vertices[MESH_MAX_VERTICES];
    MeshFace faces[MESH_MAX_FACES];
    int32_t vertexCount;  // the first vertexCount vertices are in use
    int32_t faceCount;    // the first faceCount faces are in use
};

// True when every corner of the face names a vertex in use. Faces that do not
// are skipped by the operations that follow their indices.
inline bool faceInRange(const Mesh& mesh, const MeshFace& face) {
    // Compared unsigned, so that negative indices fail the same test; a count
    // outside the capacity cannot widen the range past the vertex array.
    const int32_t inUse = mesh.vertexCount < 0 ? 0 : mesh.vertexCount;
    const uint32_t count = static_cast<uint32_t>(std::min(inUse, MESH_MAX_VERTICES));
    return (static_cast<uint32_t>(face.corner[0]) < count) &
           (static_cast<uint32_t>(face.corner[1]) < count) &
           (static_cast<uint32_t>(face.corner[2]) < count);
}

// Copies the source's vertices in use and its vertexCount (also 0 or less, then
// nothing is copied). Faces are untouched.
void copyVertices(const Mesh* source, Mesh* destination);
// Copies the source's faces in use and its faceCount. Vertices are untouched.
void copyFaces(const Mesh* source, Mesh* destination);

// A closed tube swept around the z axis whose radius and height wobble with the
// sweep angle: rings x segments vertices, twice as many faces, positions only
// (normals come from computeNormals). wobbleMode 0 wobbles the height with the
// cosine, 1 with the sine; any other mode leaves z untouched. Counts of 0 or
// less give an empty mesh. Returns false, leaving the mesh empty, when the tube
// would not fit the mesh's capacity.
bool makeTube(Mesh* mesh, float baseRadius, float tubeRadius, float radialWobble,
              float heightWobble, float wobbleFrequency, int32_t rings, int32_t segments,
              int32_t wobbleMode);

// A latitude/longitude sphere about the origin with positions and unit normals:
// (divisions + 3)^2 vertices (the last rows and columns overshoot and are used
// by no face) and 2 * divisions^2 faces. Returns false, leaving the mesh empty,
// for divisions below 1 or above SPHERE_MAX_DIVISIONS.
constexpr int32_t SPHERE_MAX_DIVISIONS = 47;
bool makeSphere(Mesh* mesh, int32_t divisions, float radius);

// Overwrites the normals of the vertices in use with the negated mean of the
// unit normals of their faces (not normalised again). Faces of zero area have
// no direction and are left out of the mean.
void computeNormals(Mesh* mesh);

struct Vector3 {
    float x, y, z;
};
// (p1 - p0) x (p2 - p0).
Vector3 crossProduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                     float z2);
