// Mesh copies, the tube and sphere generators and vertex normals. Everything
// here runs once at start except copyVertices, which the sphere rain calls for
// every sphere in every frame.
//
// The generators compute each vertex index from its ring and segment (row and
// column for the sphere) instead of keeping a scratch index grid: the indices
// are the same, and no 256 x 256 table lands on the stack.
#include "render3d/mesh.h"

#include <cmath>
#include <cstring>

#include "shared/angles.h"

namespace {

// Only the counts are reset. The old vertex and face records stay in the arrays, out of use until
// a generator overwrites them.
void clearMesh(Mesh* mesh) {
    mesh->vertexCount = 0;
    mesh->faceCount = 0;
}

// Does no capacity check of its own: the generators test their counts against the mesh's limits
// before the first face is appended.
void appendFace(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
    mesh->faces[mesh->faceCount++] = MeshFace{{a, b, c}};
}

bool tubeFits(int32_t rings, int32_t segments) {
    if (rings <= 0 || segments <= 0) return true;  // empty
    // Limiting each count first keeps the products below within int32_t: at most 2 * 2500 * 2500 =
    // 12,500,000. So 50 x 50 passes with exactly 2500 vertices and 5000 faces, while 50 x 51
    // fails.
    if (rings > MESH_MAX_VERTICES || segments > MESH_MAX_VERTICES) return false;
    return rings * segments <= MESH_MAX_VERTICES && 2 * rings * segments <= MESH_MAX_FACES;
}

void makeTubeVertices(Mesh* mesh, float baseRadius, float tubeRadius, float radialWobble,
                      float heightWobble, float wobbleFrequency, int32_t rings, int32_t segments,
                      int32_t wobbleMode) {
    int32_t v = 0;
    for (int32_t i = 0; i < rings; ++i) {
        // Dividing by rings, not rings - 1, stops the last ring one step short of the full turn,
        // so no ring is duplicated: 4 rings lie at 0, 90, 180 and 270 degrees.
        const float theta = TWO_PI * static_cast<float>(i) / static_cast<float>(rings);
        // A whole wobbleFrequency brings the wobble back to its starting value after one turn.
        // With a fraction, the faces joining the last ring to ring 0 bridge a jump.
        const float phi = theta * wobbleFrequency;
        for (int32_t j = 0; j < segments; ++j) {
            const float psi = TWO_PI * static_cast<float>(j) / static_cast<float>(segments);
            const float radius =
                baseRadius + tubeRadius * std::cos(psi) + radialWobble * std::sin(phi);
            MeshVertex& vertex = mesh->vertices[v++];
            vertex.x = radius * std::cos(theta);
            vertex.y = radius * std::sin(theta);
            if (wobbleMode == 0)
                vertex.z = tubeRadius * std::sin(psi) + heightWobble * std::cos(phi);
            if (wobbleMode == 1)
                vertex.z = tubeRadius * std::sin(psi) + heightWobble * std::sin(phi);
        }
    }
    mesh->vertexCount = v;
}

void makeTubeFaces(Mesh* mesh, int32_t rings, int32_t segments) {
    // Must match the order in which makeTubeVertices writes, ring by ring: with 8 segments, ring
    // 2, segment 3 is vertex 19.
    const auto index = [segments](int32_t ring, int32_t segment) {
        return ring * segments + segment;
    };
    for (int32_t i = 0; i < rings; ++i) {
        const int32_t nextRing = (i + 1) % rings;  // the last ring joins ring 0
        for (int32_t j = 0; j < segments; ++j) {
            const int32_t nextSegment = (j + 1) % segments;
            // Each grid cell is split along the diagonal from (i, j) to (nextRing, nextSegment),
            // and both halves wind so that their cross product points into the tube. With 3 rings
            // of 4 segments, the cell i = 2, j = 3 wraps both ways and gives the faces (11, 8, 0)
            // and (3, 11, 0).
            appendFace(mesh, index(i, j), index(i, nextSegment), index(nextRing, nextSegment));
            appendFace(mesh, index(nextRing, j), index(i, j), index(nextRing, nextSegment));
        }
    }
}

void makeSphereVertices(Mesh* mesh, int32_t divisions, float radius) {
    const int32_t side = divisions + 3;
    int32_t v = 0;
    for (int32_t column = 0; column < side; ++column) {
        // Column 0 is the pole at +z and column `divisions` the one at -z; the two columns after
        // it run past the pole. With 4 divisions the side is 7, giving 49 vertices.
        const float theta = static_cast<float>(column) * PI / static_cast<float>(divisions);
        for (int32_t row = 0; row < side; ++row) {
            const float psi = static_cast<float>(row) * TWO_PI / static_cast<float>(divisions);
            MeshVertex& vertex = mesh->vertices[v++];
            vertex.x = radius * std::sin(theta) * std::cos(psi);
            vertex.y = radius * std::sin(theta) * std::sin(psi);
            vertex.z = radius * std::cos(theta);
            const float length =
                std::sqrt(vertex.x * vertex.x + vertex.y * vertex.y + vertex.z * vertex.z);
            // A sphere of radius 0 has no direction; keep its normals finite.
            vertex.nx = length > 0.0f ? vertex.x / length : 0.0f;
            vertex.ny = length > 0.0f ? vertex.y / length : 0.0f;
            vertex.nz = length > 0.0f ? vertex.z / length : 0.0f;
        }
    }
    mesh->vertexCount = v;
}

void makeSphereFaces(Mesh* mesh, int32_t divisions) {
    const int32_t side = divisions + 3;
    // The column is the outer loop in makeSphereVertices, so it is the one multiplied: with side
    // 7, row 2 of column 3 is vertex 23.
    const auto index = [side](int32_t row, int32_t column) { return column * side + row; };
    for (int32_t row = 0; row < divisions; ++row) {
        // Rows close around the axis; columns end at the pole, column N.
        const int32_t nextRow = row + 1 == divisions ? 0 : row + 1;
        for (int32_t column = 0; column < divisions; ++column) {
            appendFace(mesh, index(row, column), index(nextRow, column + 1),
                       index(row, column + 1));
            // In column 0 the first two corners coincide at the pole, so this face has no area
            // there; computeNormals skips such faces.
            appendFace(mesh, index(row, column), index(nextRow, column),
                       index(nextRow, column + 1));
        }
    }
}

}  // namespace

void copyVertices(const Mesh* source, Mesh* destination) {
    if (source == nullptr || destination == nullptr) return;
    if (source->vertexCount > 0) {
        std::memcpy(destination->vertices, source->vertices,
                    sizeof(MeshVertex) * static_cast<size_t>(source->vertexCount));
    }
    // The destination keeps its own faces, so these must suit the new count; faceInRange rejects
    // those that name a vertex beyond it.
    destination->vertexCount = source->vertexCount;
}

void copyFaces(const Mesh* source, Mesh* destination) {
    if (source == nullptr || destination == nullptr) return;
    if (source->faceCount > 0) {
        std::memcpy(destination->faces, source->faces,
                    sizeof(MeshFace) * static_cast<size_t>(source->faceCount));
    }
    destination->faceCount = source->faceCount;
}

bool makeTube(Mesh* mesh, float baseRadius, float tubeRadius, float radialWobble,
              float heightWobble, float wobbleFrequency, int32_t rings, int32_t segments,
              int32_t wobbleMode) {
    if (mesh == nullptr) return false;
    // Clearing before the size test is what leaves the mesh empty when the tube is refused.
    clearMesh(mesh);
    if (!tubeFits(rings, segments)) return false;
    makeTubeVertices(mesh, baseRadius, tubeRadius, radialWobble, heightWobble, wobbleFrequency,
                     rings, segments, wobbleMode);
    makeTubeFaces(mesh, rings, segments);
    return true;
}

bool makeSphere(Mesh* mesh, int32_t divisions, float radius) {
    if (mesh == nullptr) return false;
    clearMesh(mesh);
    // divisions 0 would divide the angles by zero; above the limit the
    // overshooting grid no longer fits the vertex capacity.
    if (divisions < 1 || divisions > SPHERE_MAX_DIVISIONS) return false;
    makeSphereVertices(mesh, divisions, radius);
    makeSphereFaces(mesh, divisions);
    return true;
}

Vector3 crossProduct(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                     float z2) {
    const float d1x = x1 - x0, d1y = y1 - y0, d1z = z1 - z0;
    const float d2x = x2 - x0, d2y = y2 - y0, d2z = z2 - z0;
    // The length is twice the triangle's area, and swapping p1 and p2 flips the sign. The points
    // (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
    return Vector3{d1y * d2z - d1z * d2y, d1z * d2x - d1x * d2z, d1x * d2y - d1y * d2x};
}

void computeNormals(Mesh* mesh) {
    if (mesh == nullptr) return;
    // Counts, for each vertex, the faces that really contributed a normal, so skipped faces do not
    // dilute the mean.
    int32_t faceUses[MESH_MAX_VERTICES] = {};
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        MeshVertex& vertex = mesh->vertices[v];
        vertex.nx = vertex.ny = vertex.nz = 0.0f;
    }
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        if (!faceInRange(*mesh, mesh->faces[f])) continue;
        const int32_t* corner = mesh->faces[f].corner;
        const MeshVertex& a = mesh->vertices[corner[0]];
        const MeshVertex& b = mesh->vertices[corner[1]];
        const MeshVertex& c = mesh->vertices[corner[2]];
        Vector3 n = crossProduct(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(length > 0.0f)) continue;  // zero area: no direction, and 0/0 would be NaN
        // Scaling to length 1 gives large and small faces the same weight in the mean.
        n = Vector3{n.x / length, n.y / length, n.z / length};
        for (int32_t k = 0; k < 3; ++k) {
            MeshVertex& vertex = mesh->vertices[corner[k]];
            // Subtracted because the cross product points into the body, while vertex normals
            // point outward.
            vertex.nx -= n.x;
            vertex.ny -= n.y;
            vertex.nz -= n.z;
            ++faceUses[corner[k]];
        }
    }
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        // A count of 0 keeps the zero normal and avoids dividing by zero; a count of 1 already
        // holds its mean.
        if (faceUses[v] <= 1) continue;
        MeshVertex& vertex = mesh->vertices[v];
        const float count = static_cast<float>(faceUses[v]);
        // The mean gets shorter as the faces diverge: (1,0,0) and (0,1,0) average to (0.5,0.5,0),
        // of length about 0.71.
        vertex.nx /= count;
        vertex.ny /= count;
        vertex.nz /= count;
    }
}
