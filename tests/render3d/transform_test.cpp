/*
 * Runs the mesh steps on small hand-made meshes and on a full tube, and compares the results with
 * worked numbers or with a second mesh turned another way. rotateMesh and translateMesh change the
 * positions in place, and rotation the normals too; projectAndLight then fills in the screen
 * position, depth and intensity of each vertex, using the global lightDirection.
 */
#include "render3d/transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<Mesh> newMesh() {
    auto mesh = std::make_unique<Mesh>();
    // Whole meshes are compared by memcmp, so unused vertices and padding must start from the same
    // bytes too. The zero counts also let pointMesh append from index 0.
    std::memset(mesh.get(), 0, sizeof(Mesh));
    return mesh;
}

// A mesh of single vertices, each with position p and normal n.
std::unique_ptr<Mesh> pointMesh(std::initializer_list<MeshVertex> vertices) {
    auto mesh = newMesh();
    for (const MeshVertex& v : vertices)
        mesh->vertices[mesh->vertexCount++] = v;
    return mesh;
}

MeshVertex point(float x, float y, float z, float nx = 0, float ny = 0, float nz = 0) {
    MeshVertex v{};
    v.x = x, v.y = y, v.z = z;
    v.nx = nx, v.ny = ny, v.nz = nz;
    return v;
}

std::unique_ptr<Mesh> litTube() {
    auto mesh = newMesh();
    // Gives 48 * 16 = 768 vertices, with the same bytes on each call, which the comparisons of
    // separately built tubes rely on.
    makeTube(mesh.get(), 64, 32, 24, 24, 3, 48, 16, 0);
    computeNormals(mesh.get());
    return mesh;
}

TEST(RotateMesh, ZeroAnglesLeaveTheMeshBitForBit) {
    auto mesh = litTube();
    auto before = newMesh();
    std::memcpy(before.get(), mesh.get(), sizeof(Mesh));
    rotateMesh(mesh.get(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(std::memcmp(before.get(), mesh.get(), sizeof(Mesh)), 0);
}

TEST(RotateMesh, QuarterTurnAboutEachAxis) {
    struct Case {
        float angleX, angleY, angleZ;
        float x, y, z;  // where (1, 2, 3) goes; its normal goes the same way
    };
    // The cosine of this float is not quite zero, hence the tolerance below. In the first case c
    // is about 0 and s about 1, so x' = 3 and z' = -1.
    const float quarter = 1.5707964f;
    const Case cases[] = {
        {0, quarter, 0, 3, 2, -1},  // about y: x' = c x + s z, z' = c z - s x
        {quarter, 0, 0, 1, 3, -2},  // about x: y' = c y + s z, z' = c z - s y
        {0, 0, quarter, 2, -1, 3},  // about z: x' = c x + s y, y' = c y - s x
    };
    for (const Case& c : cases) {
        auto mesh = pointMesh({point(1, 2, 3, 1, 2, 3)});
        rotateMesh(mesh.get(), c.angleX, c.angleY, c.angleZ);
        const MeshVertex& v = mesh->vertices[0];
        const float got[6] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
        const float want[6] = {c.x, c.y, c.z, c.x, c.y, c.z};
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(got[k], want[k], 1e-5f)
                << "angles " << c.angleX << ", " << c.angleY << ", " << c.angleZ << " field " << k;
        }
    }
}

TEST(RotateMesh, TurnsAboutYBeforeXBeforeZ) {
    auto together = litTube();
    auto yThenX = litTube();
    auto xThenY = litTube();
    rotateMesh(together.get(), 0.7f, -1.3f, 0.0f);
    rotateMesh(yThenX.get(), 0.0f, -1.3f, 0.0f);
    rotateMesh(yThenX.get(), 0.7f, 0.0f, 0.0f);
    rotateMesh(xThenY.get(), 0.7f, 0.0f, 0.0f);
    rotateMesh(xThenY.get(), 0.0f, -1.3f, 0.0f);
    // A zero angle leaves the bits alone, so splitting the turn into single-axis calls must give
    // equal bytes. The opposite order has to differ, or the first check would say nothing about
    // order.
    EXPECT_EQ(std::memcmp(together.get(), yThenX.get(), sizeof(Mesh)), 0);
    EXPECT_NE(std::memcmp(together.get(), xThenY.get(), sizeof(Mesh)), 0);

    auto all = litTube();
    auto inOrder = litTube();
    rotateMesh(all.get(), 0.3f, 0.5f, 0.9f);
    rotateMesh(inOrder.get(), 0.0f, 0.5f, 0.0f);
    rotateMesh(inOrder.get(), 0.3f, 0.0f, 0.0f);
    rotateMesh(inOrder.get(), 0.0f, 0.0f, 0.9f);
    EXPECT_EQ(std::memcmp(all.get(), inOrder.get(), sizeof(Mesh)), 0);
}

TEST(TranslateMesh, MovesPositionsOnly) {
    auto mesh = pointMesh({point(1, 2, 3, 0.6f, 0, -0.8f), point(-4, 5, -6)});
    // Index 2 lies past vertexCount, so the move has to stop before it.
    mesh->vertices[2] = point(7, 7, 7);  // not in use
    translateMesh(mesh.get(), 10, -20, 30);
    EXPECT_EQ(mesh->vertices[0].x, 11.0f);
    EXPECT_EQ(mesh->vertices[0].y, -18.0f);
    EXPECT_EQ(mesh->vertices[0].z, 33.0f);
    EXPECT_EQ(mesh->vertices[0].nx, 0.6f);
    EXPECT_EQ(mesh->vertices[0].nz, -0.8f);
    EXPECT_EQ(mesh->vertices[1].z, 24.0f);
    EXPECT_EQ(mesh->vertices[2].x, 7.0f);
}

TEST(ProjectAndLight, PositionsAndDepths) {
    struct Case {
        float x, y, z, depthBoost;
        int32_t screenX, screenY;
        float depth;
    };
    // The scale is 256 / (256 + depth), with depth = z * (1 + depthBoost). For z = 128 and boost 1
    // the depth is 256, so x = 100 lands at 256 + 50 = 306. Truncation turns -10.7 into -10, row
    // 182, where rounding down would give 181.
    const Case cases[] = {
        {10.7f, -10.7f, 0, 0, 266, 182, 0},  // truncation toward zero on both sides
        {-0.9f, 0.9f, 0, 0, 256, 192, 0},   {100, -50, 256, 0, 306, 167, 256},  // half scale
        {100, -50, 128, 1, 306, 167, 256},   // a doubled depth, also half scale
        {100, 50, -128, 0, 456, 292, -128},  // nearer than z = 0: twice as large
    };
    for (const Case& c : cases) {
        auto mesh = pointMesh({point(c.x, c.y, c.z)});
        projectAndLight(mesh.get(), c.depthBoost);
        const MeshVertex& v = mesh->vertices[0];
        EXPECT_EQ(v.screenX, c.screenX) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_EQ(v.screenY, c.screenY) << c.x << ", " << c.y << ", " << c.z;
        EXPECT_EQ(v.depth, c.depth) << c.x << ", " << c.y << ", " << c.z;
    }
}

TEST(ProjectAndLight, PointsOnOrBehindTheEyePlaneStayInTheGuardBand) {
    // At z = -256 the divisor 256 + z is zero, which makes the second point 0 / 0, and at -300 it
    // is negative. Only the limit of 8191 from the centre is checked, not the place within it.
    auto mesh = pointMesh({point(100, -100, -256), point(0, 0, -256), point(50, 50, -300)});
    projectAndLight(mesh.get(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        const MeshVertex& v = mesh->vertices[i];
        EXPECT_LE(std::abs(v.screenX - SCREEN_CENTER_X), 8191) << "vertex " << i;
        EXPECT_LE(std::abs(v.screenY - SCREEN_CENTER_Y), 8191) << "vertex " << i;
    }
}

TEST(ProjectAndLight, Intensities) {
    struct Case {
        float nx, ny, nz;
        int32_t intensity;
    };
    // Intensity is 128 plus 255 times the dot product of normal and light, held at 0 or above: a
    // facing normal gives 383, one turned away -127 and so 0, and a dot product of 0.5 gives
    // 255.5, cut to 255.
    const Case cases[] = {
        {0, 0, -1, 383}, {1, 0, 0, 128}, {0, 0, 1, 0}, {0, 0, 0, 128}, {0, 0.5f, -0.5f, 255},
    };
    lightDirection = Vector3{0, 0, -1};
    for (const Case& c : cases) {
        auto mesh = pointMesh({point(5, 5, 5, c.nx, c.ny, c.nz)});
        projectAndLight(mesh.get(), 0);
        EXPECT_EQ(mesh->vertices[0].intensity, c.intensity) << c.nx << ", " << c.ny << ", " << c.nz;
    }
    // A moved mesh is lit the same.
    lightDirection = Vector3{0.70710677f, 0, -0.70710677f};
    auto mesh = litTube();
    projectAndLight(mesh.get(), 0);
    int32_t before[768];
    for (int32_t i = 0; i < 768; ++i)
        before[i] = mesh->vertices[i].intensity;
    translateMesh(mesh.get(), 40, -30, 100);
    projectAndLight(mesh.get(), 0.5f);
    for (int32_t i = 0; i < 768; ++i)
        EXPECT_EQ(mesh->vertices[i].intensity, before[i]) << i;
}

}  // namespace
