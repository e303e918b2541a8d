#include "render3d/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

// Meshes are large; keep them off the test's stack.
std::unique_ptr<Mesh> newMesh() {
    auto mesh = std::make_unique<Mesh>();
    std::memset(mesh.get(), 0, sizeof(Mesh));
    return mesh;
}

float length(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

Vector3 faceCross(const Mesh& mesh, const MeshFace& face) {
    const MeshVertex& a = mesh.vertices[face.corner[0]];
    const MeshVertex& b = mesh.vertices[face.corner[1]];
    const MeshVertex& c = mesh.vertices[face.corner[2]];
    return crossProduct(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
}

TEST(MakeTube, CountsAndCapacity) {
    struct Case {
        int32_t rings, segments;
        bool fits;
        int32_t vertices, faces;
    };
    const Case cases[] = {
        {48, 16, true, 768, 1536},   {56, 16, true, 896, 1792},
        {0, 16, true, 0, 0},         {16, 0, true, 0, 0},
        {-3, 5, true, 0, 0},         {50, 50, true, 2500, 5000},
        {1, 2500, true, 2500, 5000}, {51, 50, false, 0, 0},
        {2501, 1, false, 0, 0},      {1 << 20, 1 << 20, false, 0, 0},
    };
    auto mesh = newMesh();
    for (const Case& c : cases) {
        mesh->vertexCount = mesh->faceCount = 99;
        EXPECT_EQ(makeTube(mesh.get(), 64, 32, 24, 24, 3, c.rings, c.segments, 0), c.fits)
            << c.rings << " x " << c.segments;
        EXPECT_EQ(mesh->vertexCount, c.vertices) << c.rings << " x " << c.segments;
        EXPECT_EQ(mesh->faceCount, c.faces) << c.rings << " x " << c.segments;
    }
    EXPECT_FALSE(makeTube(nullptr, 64, 32, 24, 24, 3, 4, 4, 0));
}

TEST(MakeTube, VertexLayoutAndWobbleModes) {
    // 8 rings, 4 segments, wobble frequency 1: ring 2, segment 1 sits at
    // theta = phi = psi = pi / 2, vertex index 2 * 4 + 1.
    struct Case {
        int32_t mode;
        float z;
    };
    const Case cases[] = {{0, 32.0f}, {1, 32.0f + 24.0f}, {2, -7.0f}, {-1, -7.0f}};
    auto mesh = newMesh();
    for (const Case& c : cases) {
        for (MeshVertex& v : mesh->vertices)
            v.z = -7.0f;  // untouched by unknown modes
        ASSERT_TRUE(makeTube(mesh.get(), 64, 32, 10, 24, 1, 8, 4, c.mode));
        const MeshVertex& v = mesh->vertices[9];
        EXPECT_NEAR(v.x, 0.0f, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(v.y, 64.0f + 10.0f, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(v.z, c.z, 1e-4f) << "mode " << c.mode;
    }
    // Ring 0, segment 0: theta = phi = psi = 0.
    ASSERT_TRUE(makeTube(mesh.get(), 64, 32, 10, 24, 1, 8, 4, 0));
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, 96.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].z, 24.0f);
}

TEST(MakeTube, SurfaceIsClosedWithoutSeamAndConsistentlyWound) {
    // Every edge of a closed, consistently wound surface is used exactly once
    // in each direction; a seam at the last ring or segment would leave edges
    // used once.
    auto mesh = newMesh();
    ASSERT_TRUE(makeTube(mesh.get(), 64, 32, 24, 24, 3, 48, 16, 0));
    std::map<std::pair<int32_t, int32_t>, int> directedUses;
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        const int32_t* c = mesh->faces[f].corner;
        for (int k = 0; k < 3; ++k)
            ++directedUses[{c[k], c[(k + 1) % 3]}];
    }
    EXPECT_EQ(directedUses.size(), 3u * 1536u);
    for (const auto& [edge, uses] : directedUses) {
        EXPECT_EQ(uses, 1) << edge.first << " -> " << edge.second;
        EXPECT_EQ(directedUses.count({edge.second, edge.first}), 1u)
            << edge.first << " -> " << edge.second << " has no twin";
    }
}

TEST(MakeTube, NormalsPointAwayFromTheCoreCircle) {
    // Checks the winding and computeNormals' negation together: the normal of
    // ring i, segment j must point away from that ring's core point. The wobble
    // shears the tube, so the normal may lean well away from the radius.
    const int32_t rings = 48, segments = 16;
    const float base = 64, tube = 32, radial = 24, height = 24, frequency = 3;
    auto mesh = newMesh();
    ASSERT_TRUE(makeTube(mesh.get(), base, tube, radial, height, frequency, rings, segments, 0));
    computeNormals(mesh.get());
    for (int32_t i = 0; i < rings; ++i) {
        const float theta = 6.2831855f * i / rings;
        const float phi = theta * frequency;
        const float coreRadius = base + radial * std::sin(phi);
        const float coreX = coreRadius * std::cos(theta), coreY = coreRadius * std::sin(theta);
        const float coreZ = height * std::cos(phi);
        for (int32_t j = 0; j < segments; ++j) {
            const MeshVertex& v = mesh->vertices[i * segments + j];
            const float outward =
                (v.x - coreX) * v.nx + (v.y - coreY) * v.ny + (v.z - coreZ) * v.nz;
            EXPECT_GT(outward / tube, 0.2f) << "ring " << i << " segment " << j;
            EXPECT_LE(length(v.nx, v.ny, v.nz), 1.0f + 1e-5f);
        }
    }
}

TEST(MakeSphere, GridFacesWindingAndNormals) {
    auto mesh = newMesh();
    ASSERT_TRUE(makeSphere(mesh.get(), 8, 16.0f));
    EXPECT_EQ(mesh->vertexCount, 121);
    EXPECT_EQ(mesh->faceCount, 128);
    bool rowUsed[11] = {}, columnUsed[11] = {};
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
        for (int32_t index : mesh->faces[f].corner) {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 121);
            rowUsed[index % 11] = columnUsed[index / 11] = true;
        }
        // Faces at the poles have two coinciding corners; all others point in.
        const Vector3 n = faceCross(*mesh, mesh->faces[f]);
        if (length(n.x, n.y, n.z) < 1e-3f) continue;
        const MeshVertex& a = mesh->vertices[mesh->faces[f].corner[0]];
        EXPECT_LT(n.x * a.x + n.y * a.y + n.z * a.z, 0.0f) << "face " << f;
    }
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(rowUsed[k], k <= 7) << "row " << k;
    for (int c = 0; c < 11; ++c)
        EXPECT_EQ(columnUsed[c], c <= 8) << "column " << c;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        const MeshVertex& p = mesh->vertices[v];
        EXPECT_NEAR(length(p.x, p.y, p.z), 16.0f, 1e-4f) << "vertex " << v;
        EXPECT_NEAR(p.nx * 16.0f, p.x, 1e-4f) << "vertex " << v;
        EXPECT_NEAR(p.nz * 16.0f, p.z, 1e-4f) << "vertex " << v;
    }
    // Column 0 is the +z pole, column 8 the -z pole; row 8 repeats row 0.
    EXPECT_FLOAT_EQ(mesh->vertices[0].z, 16.0f);
    EXPECT_NEAR(mesh->vertices[8 * 11].z, -16.0f, 1e-4f);
    EXPECT_NEAR(mesh->vertices[3 * 11 + 8].x, mesh->vertices[3 * 11].x, 1e-4f);
}

TEST(MakeSphere, DivisionLimits) {
    struct Case {
        int32_t divisions;
        bool fits;
        int32_t vertices, faces;
    };
    const Case cases[] = {{1, true, 16, 2},
                          {47, true, 2500, 4418},
                          {48, false, 0, 0},
                          {0, false, 0, 0},
                          {-2, false, 0, 0}};
    auto mesh = newMesh();
    for (const Case& c : cases) {
        mesh->vertexCount = mesh->faceCount = 99;
        EXPECT_EQ(makeSphere(mesh.get(), c.divisions, 16.0f), c.fits) << c.divisions;
        EXPECT_EQ(mesh->vertexCount, c.vertices) << c.divisions;
        EXPECT_EQ(mesh->faceCount, c.faces) << c.divisions;
    }
    // Radius 0 collapses every vertex onto the origin; normals stay finite.
    ASSERT_TRUE(makeSphere(mesh.get(), 8, 0.0f));
    EXPECT_EQ(mesh->vertices[40].nx, 0.0f);
    EXPECT_EQ(mesh->vertices[40].nz, 0.0f);
}

TEST(CopyMesh, CopiesOnlyWhatIsInUse) {
    auto source = newMesh();
    auto destination = newMesh();
    ASSERT_TRUE(makeSphere(source.get(), 8, 16.0f));
    ASSERT_TRUE(makeTube(destination.get(), 64, 32, 24, 24, 3, 48, 16, 0));
    const MeshVertex beyond = destination->vertices[121];
    const MeshFace tubeFace = destination->faces[5];

    copyVertices(source.get(), destination.get());
    EXPECT_EQ(destination->vertexCount, 121);
    EXPECT_EQ(std::memcmp(destination->vertices, source->vertices, 121 * sizeof(MeshVertex)), 0);
    EXPECT_EQ(std::memcmp(&destination->vertices[121], &beyond, sizeof beyond), 0);
    EXPECT_EQ(destination->faceCount, 1536);
    EXPECT_EQ(std::memcmp(&destination->faces[5], &tubeFace, sizeof tubeFace), 0);

    copyFaces(source.get(), destination.get());
    EXPECT_EQ(destination->faceCount, 128);
    EXPECT_EQ(std::memcmp(destination->faces, source->faces, 128 * sizeof(MeshFace)), 0);

    // An empty source empties the destination's count but keeps its data.
    auto empty = newMesh();
    const MeshVertex first = destination->vertices[0];
    copyVertices(empty.get(), destination.get());
    EXPECT_EQ(destination->vertexCount, 0);
    EXPECT_EQ(destination->faceCount, 128);
    EXPECT_EQ(std::memcmp(&destination->vertices[0], &first, sizeof first), 0);
    empty->vertexCount = -5;
    copyVertices(empty.get(), destination.get());
    EXPECT_EQ(destination->vertexCount, -5);
}

// Adds a vertex at (x, y, z) with a stale normal, to see computeNormals overwrite it.
int32_t addVertex(Mesh& mesh, float x, float y, float z) {
    MeshVertex& v = mesh.vertices[mesh.vertexCount];
    v = MeshVertex{};
    v.x = x, v.y = y, v.z = z;
    v.nx = v.ny = v.nz = 9.0f;
    return mesh.vertexCount++;
}

void addFace(Mesh& mesh, int32_t a, int32_t b, int32_t c) {
    mesh.faces[mesh.faceCount++] = MeshFace{{a, b, c}};
}

TEST(ComputeNormals, FlatPatchCreaseAndDegenerateFaces) {
    auto mesh = newMesh();
    // A hexagonal fan in the plane z = 0, wound so its face normals point to +z.
    const int32_t centre = addVertex(*mesh, 0, 0, 0);
    int32_t rim[6];
    for (int k = 0; k < 6; ++k) {
        const float a = 6.2831855f * k / 6;
        rim[k] = addVertex(*mesh, 10 * std::cos(a), 10 * std::sin(a), 0);
    }
    for (int k = 0; k < 6; ++k)
        addFace(*mesh, centre, rim[k], rim[(k + 1) % 6]);
    // Two faces meeting at a right angle along the edge (c0, c1).
    const int32_t c0 = addVertex(*mesh, 100, 0, 0), c1 = addVertex(*mesh, 100, 10, 0);
    const int32_t flat = addVertex(*mesh, 110, 0, 0), up = addVertex(*mesh, 100, 0, 10);
    addFace(*mesh, c0, flat, c1);
    addFace(*mesh, c0, c1, up);
    // A face of zero area sharing a vertex with a proper one, and an unused vertex.
    const int32_t d0 = addVertex(*mesh, 200, 0, 0), d1 = addVertex(*mesh, 210, 0, 0);
    const int32_t d2 = addVertex(*mesh, 220, 0, 0), d3 = addVertex(*mesh, 200, 10, 0);
    addFace(*mesh, d0, d1, d2);
    addFace(*mesh, d0, d1, d3);
    const int32_t unused = addVertex(*mesh, 300, 0, 0);

    computeNormals(mesh.get());
    const MeshVertex* v = mesh->vertices;
    EXPECT_NEAR(v[centre].nz, -1.0f, 1e-6f);
    EXPECT_NEAR(length(v[centre].nx, v[centre].ny, v[centre].nz), 1.0f, 1e-6f);
    EXPECT_NEAR(length(v[c0].nx, v[c0].ny, v[c0].nz), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(length(v[flat].nx, v[flat].ny, v[flat].nz), 1.0f, 1e-6f);  // one face
    // The degenerate face adds nothing: d0 keeps the proper face's normal.
    EXPECT_NEAR(v[d0].nz, -1.0f, 1e-6f);
    EXPECT_NEAR(v[d1].nz, -1.0f, 1e-6f);
    EXPECT_EQ(v[d2].nx, 0.0f);
    EXPECT_EQ(v[d2].nz, 0.0f);
    EXPECT_EQ(v[unused].nx, 0.0f);
    EXPECT_EQ(v[unused].ny, 0.0f);
    EXPECT_EQ(v[unused].nz, 0.0f);
}

}  // namespace
