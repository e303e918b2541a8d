#include "render3d/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render3d/transform.h"
#include "support/module_state.h"

namespace {

constexpr uint32_t GUARD = 0xDEADBEEF;

MeshVertex corner(int32_t x, int32_t y, float depth = 0.0f, int32_t intensity = 256) {
    MeshVertex v{};
    v.screenX = x;
    v.screenY = y;
    v.depth = depth;
    v.intensity = intensity;
    return v;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// A black frame with a guard row above and below it, and a cleared depth buffer.
class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        memory.assign(PIXEL_COUNT + 2 * SCREEN_WIDTH, GUARD);
        frame = memory.data() + SCREEN_WIDTH;
        std::fill_n(frame, PIXEL_COUNT, 0u);
        resetModuleState();
    }
    void TearDown() override {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            ASSERT_EQ(memory[x], GUARD) << "wrote above the frame at column " << x;
            ASSERT_EQ(memory[SCREEN_WIDTH + PIXEL_COUNT + x], GUARD)
                << "wrote below the frame at column " << x;
        }
    }
    uint32_t& at(int32_t x, int32_t y) { return frame[y * SCREEN_WIDTH + x]; }
    float depthAt(int32_t x, int32_t y) { return depthBuffer[y * SCREEN_WIDTH + x]; }
    // Rows that hold any drawn pixel, as [first, last]; {-1, -1} when none.
    std::pair<int32_t, int32_t> drawnRows() {
        int32_t first = -1, last = -1;
        for (int32_t y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                if (at(x, y) == 0) continue;
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
        return {first, last};
    }
    std::vector<int32_t> drawnColumns(int32_t y) {
        std::vector<int32_t> columns;
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            if (at(x, y) != 0) columns.push_back(x);
        }
        return columns;
    }
    std::vector<uint32_t> memory;
    uint32_t* frame = nullptr;
};

TEST_F(Raster, TriangleRowRules) {
    // A triangle's single top corner makes a row of zero width; its bottom row
    // holds one pixel here, because the long edge, stepped in truncated 16.16,
    // ends a fraction short of its corner.
    struct Case {
        const char* name;
        MeshVertex a, b, c;
        int32_t firstRow, lastRow;
    };
    const Case cases[] = {
        {"rows 10/15/20", corner(100, 10), corner(200, 15), corner(101, 20), 11, 20},
        {"flat top 10/10/20", corner(100, 10), corner(200, 10), corner(101, 20), 10, 20},
        // Its bottom row would span columns 101..199, but it ends a row early.
        {"flat bottom 10/20/20", corner(100, 10), corner(101, 20), corner(200, 20), 11, 19},
        {"one row", corner(100, 10), corner(200, 10), corner(150, 10), -1, -1},
    };
    for (const Case& c : cases) {
        for (int order = 0; order < 2; ++order) {
            SetUp();
            if (order == 0) drawFlatTriangle(frame, c.a, c.b, c.c, 0, 255, 255, 255);
            if (order == 1) drawGouraudTriangle(frame, c.c, c.a, c.b, 0, 255, 255, 255);
            const auto rows = drawnRows();
            EXPECT_EQ(rows.first, c.firstRow) << c.name << (order ? " gouraud" : " flat");
            EXPECT_EQ(rows.second, c.lastRow) << c.name << (order ? " gouraud" : " flat");
        }
    }
    SetUp();
    drawFlatTriangle(frame, corner(100, 10), corner(200, 15), corner(101, 20), 0, 255, 255, 255);
    EXPECT_EQ(drawnColumns(20), std::vector<int32_t>{100});
}

TEST_F(Raster, SpanColumnsAndClipping) {
    struct Case {
        int32_t xa, xb;
        int32_t first, last;  // -1 when nothing is drawn
    };
    const Case cases[] = {
        {5, 9, 5, 8},         {9, 5, 5, 8},       {5, 5, -1, -1},     {-10, 600, 0, 511},
        {500, 512, 500, 511}, {512, 600, -1, -1}, {513, 600, -1, -1}, {-50, -1, -1, -1},
        {-5, 0, -1, -1},      {-5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        for (int gouraud = 0; gouraud < 2; ++gouraud) {
            SetUp();
            if (gouraud) {
                drawGouraudSpan(frame, c.xa, c.xb, 7, 256 << 16, 256 << 16, 0, 0, 0, 10, 20, 30);
            } else {
                drawFlatSpan(frame, c.xa, c.xb, 7, 0, 0, 0, 10, 20, 30);
            }
            const std::vector<int32_t> columns = drawnColumns(7);
            const auto label = ::testing::Message()
                               << c.xa << ".." << c.xb << (gouraud ? " g" : " f");
            if (c.first < 0) {
                EXPECT_TRUE(columns.empty()) << label;
                continue;
            }
            ASSERT_FALSE(columns.empty()) << label;
            EXPECT_EQ(columns.front(), c.first) << label;
            EXPECT_EQ(columns.back(), c.last) << label;
            EXPECT_EQ(columns.size(), size_t(c.last - c.first + 1)) << label;
            EXPECT_EQ(at(c.first, 7), rgb(10, 20, 30)) << label;
        }
    }
}

TEST_F(Raster, ClippedSpanCarriesDepthAndIntensityToColumnZero) {
    drawFlatSpan(frame, -10, 600, 3, 0.0f, 610.0f, 0, 1, 1, 1);  // depth step 1
    EXPECT_EQ(depthAt(0, 3), 10.0f);
    EXPECT_EQ(depthAt(511, 3), 521.0f);
    // Intensity 0..256 over columns -64..192: one level per column.
    drawGouraudSpan(frame, 192, -64, 4, 256 << 16, 0, 1.0f, 1.0f, 0, 200, 100, 0);
    EXPECT_EQ(at(0, 4), rgb(50, 25, 0));     // level 64
    EXPECT_EQ(at(128, 4), rgb(150, 75, 0));  // level 192
    EXPECT_EQ(at(191, 4), rgb(199, 99, 0));  // level 255; the right end is excluded
    EXPECT_EQ(at(192, 4), 0u);
}

TEST_F(Raster, SpansOutsideTheRowsDrawNothing) {
    drawFlatSpan(frame, 0, 512, -1, 0, 0, 0, 255, 255, 255);
    drawFlatSpan(frame, 0, 512, SCREEN_HEIGHT, 0, 0, 0, 255, 255, 255);
    drawGouraudSpan(frame, 0, 512, -1, 0, 0, 0, 0, 1, 255, 255, 255);
    drawGouraudSpan(frame, 0, 512, SCREEN_HEIGHT, 0, 0, 0, 0, 1, 255, 255, 255);
    EXPECT_EQ(drawnRows().first, -1);  // the guards are checked on tear-down
}

TEST_F(Raster, DepthTestIsStrict) {
    drawFlatSpan(frame, 0, 4, 0, 5.0f, 5.0f, 0, 255, 0, 0);
    drawFlatSpan(frame, 0, 4, 0, 5.0f, 5.0f, 0, 0, 255, 0);  // equal: hidden
    EXPECT_EQ(at(1, 0), rgb(255, 0, 0));
    drawFlatSpan(frame, 0, 4, 0, 4.5f, 4.5f, 0, 0, 0, 255);  // nearer: drawn
    EXPECT_EQ(at(1, 0), rgb(0, 0, 255));
    EXPECT_EQ(depthAt(1, 0), 4.5f);
    drawGouraudSpan(frame, 0, 4, 0, 256 << 16, 256 << 16, 4.5f, 4.5f, 0, 9, 9, 9);
    EXPECT_EQ(at(1, 0), rgb(0, 0, 255));
}

TEST_F(Raster, AdditiveDrawingSaturatesAndWritesNoDepth) {
    const MeshVertex a = corner(10, 10, 3.0f), b = corner(60, 10, 3.0f), c = corner(10, 60, 3.0f);
    drawFlatTriangle(frame, a, b, c, 1, 100, 200, 20);
    EXPECT_EQ(at(20, 20), rgb(100, 200, 20));
    drawFlatTriangle(frame, a, b, c, 1, 100, 200, 20);
    EXPECT_EQ(at(20, 20), rgb(200, 255, 40));
    EXPECT_EQ(depthAt(20, 20), DEPTH_CLEAR);
    // Nearer opaque pixels still hide additive ones.
    drawFlatSpan(frame, 0, 100, 30, 1.0f, 1.0f, 0, 1, 2, 3);
    drawFlatTriangle(frame, a, b, c, 1, 100, 200, 20);
    EXPECT_EQ(at(20, 30), rgb(1, 2, 3));
    // A gouraud span at 383 lifts a channel by 299 for component 200: always 255.
    at(5, 100) = rgb(1, 0, 0);
    drawGouraudSpan(frame, 5, 6, 100, 383 << 16, 383 << 16, 0, 0, 1, 200, 0, 0);
    EXPECT_EQ(at(5, 100), rgb(255, 0, 0));
}

TEST_F(Raster, FaceLightAndGouraudLight) {
    struct Case {
        int32_t i0, i1, i2;
        uint32_t colour;
    };
    const Case cases[] = {
        {100, 200, 301, rgb(199, 125, 50)},  // mean 200
        {383, 383, 383, rgb(255, 239, 95)},
        {256, 256, 257, rgb(255, 160, 64)},  // mean 256 reproduces the colour
        {0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        drawFlatTriangle(frame, corner(10, 10, 0, c.i0), corner(60, 10, 0, c.i1),
                         corner(10, 60, 0, c.i2), 0, 255, 160, 64);
        EXPECT_EQ(at(20, 20), c.colour) << c.i0 << ", " << c.i1 << ", " << c.i2;
    }
    // Gouraud: 256 along the top, 0 at the bottom corner; each row is even.
    SetUp();
    drawGouraudTriangle(frame, corner(0, 0, 0, 256), corner(200, 0, 0, 256), corner(100, 100, 0, 0),
                        0, 200, 200, 200);
    EXPECT_EQ(at(100, 25), rgb(150, 150, 150));  // level 192
    EXPECT_EQ(at(80, 50), rgb(100, 100, 100));   // level 128
    EXPECT_EQ(at(120, 50), rgb(100, 100, 100));
}

TEST_F(Raster, TriangleAboveTheTopIsDrawnAsIfItsHiddenRowsWereDrawn) {
    const MeshVertex a = corner(100, -10, 0.0f), b = corner(40, 30, 8.0f),
                     c = corner(170, 50, 4.0f);
    drawGouraudTriangle(frame, a, b, c, 0, 255, 255, 255);
    std::vector<uint32_t> clipped(frame, frame + PIXEL_COUNT);
    std::vector<float> clippedDepth(depthBuffer, depthBuffer + PIXEL_COUNT);
    SetUp();
    const int32_t shift = 20;
    MeshVertex a2 = a, b2 = b, c2 = c;
    a2.screenY += shift, b2.screenY += shift, c2.screenY += shift;
    drawGouraudTriangle(frame, a2, b2, c2, 0, 255, 255, 255);
    for (int32_t y = 0; y <= 50; ++y) {
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
            const int32_t p = y * SCREEN_WIDTH + x, q = (y + shift) * SCREEN_WIDTH + x;
            ASSERT_EQ(clipped[p], frame[q]) << "column " << x << " row " << y;
            ASSERT_EQ(clippedDepth[p], depthBuffer[q]) << "column " << x << " row " << y;
        }
    }
    EXPECT_NE(clipped[0 * SCREEN_WIDTH + 95], 0u);  // row 0 is drawn
}

TEST_F(Raster, TrianglesReachingPastTheScreenStayInside) {
    drawFlatTriangle(frame, corner(-300, -500, 1, 256), corner(900, 200, 1, 256),
                     corner(100, 2000, 1, 256), 0, 255, 255, 255);
    drawGouraudTriangle(frame, corner(-300, -500, 0, 256), corner(900, 200, 0, 256),
                        corner(100, 2000, 0, 256), 1, 255, 255, 255);
    EXPECT_EQ(drawnRows(), std::make_pair(0, SCREEN_HEIGHT - 1));
}

TEST(IsBackFacing, ClockwiseOnTheScreenFacesTheViewer) {
    EXPECT_FALSE(isBackFacing(0, 0, 10, 0, 0, 10));  // right, then down: clockwise
    EXPECT_TRUE(isBackFacing(0, 0, 0, 10, 10, 0));
    EXPECT_TRUE(isBackFacing(0, 0, 5, 5, 10, 10));  // zero area
    EXPECT_TRUE(isBackFacing(3, 3, 3, 3, 3, 3));
}

// A mesh of six small triangles, one per 40-column cell along row 192; the odd
// ones are wound the other way (turned away). z = 0 keeps them at their scale.
std::unique_ptr<Mesh> sixTriangles() {
    auto mesh = std::make_unique<Mesh>();
    std::memset(mesh.get(), 0, sizeof(Mesh));
    for (int32_t f = 0; f < 6; ++f) {
        const float left = -200.0f + 40.0f * f;
        const float corners[3][2] = {{left, 0}, {left + 20, 0}, {left, 20}};
        for (int k = 0; k < 3; ++k) {
            MeshVertex& v = mesh->vertices[mesh->vertexCount++];
            v.x = corners[k][0];
            v.y = corners[k][1];
        }
        const int32_t base = 3 * f;
        mesh->faces[mesh->faceCount++] = f % 2 == 0 ? MeshFace{{base, base + 1, base + 2}}
                                                    : MeshFace{{base, base + 2, base + 1}};
    }
    return mesh;
}

// The cheap clear must reach every depth that opaque drawing wrote, wherever
// the triangles and spans lie: inside, across each edge, wholly outside.
TEST_F(Raster, ClearingDrawnDepthsRestoresEveryEntry) {
    struct Triangle {
        int32_t x0, y0, x1, y1, x2, y2;
    };
    const Triangle triangles[] = {
        {100, 100, 140, 120, 90, 160},     {-40, 10, 30, -20, 20, 60},
        {480, 300, 600, 350, 500, 420},    {200, -50, 260, -10, 230, 5},
        {-300, -500, 900, 200, 100, 2000}, {600, 10, 700, 20, 650, 90},
    };
    for (bool gouraud : {false, true}) {
        for (const Triangle& t : triangles) {
            SetUp();
            const MeshVertex a = corner(t.x0, t.y0, 1.0f), b = corner(t.x1, t.y1, 2.0f),
                             c = corner(t.x2, t.y2, 3.0f);
            if (gouraud)
                drawGouraudTriangle(frame, a, b, c, 0, 9, 9, 9);
            else
                drawFlatTriangle(frame, a, b, c, 0, 9, 9, 9);
            drawFlatSpan(frame, 700, -20, 383, 5.0f, 5.0f, 0, 1, 1, 1);
            drawGouraudSpan(frame, 3, 9, 0, 0, 0, 5.0f, 5.0f, 0, 1, 1, 1);
            clearDrawnDepths();
            for (int32_t p = 0; p < PIXEL_COUNT; ++p)
                ASSERT_EQ(depthBuffer[p], DEPTH_CLEAR) << "entry " << p << ", corner " << t.x0;
        }
    }
}

TEST_F(Raster, FaceSelectionAndCulling) {
    struct Case {
        int32_t faceSkip;
        bool drawn[6];
    };
    const Case cases[] = {
        {1, {true, false, true, false, true, false}},
        {3, {false, true, true, false, true, true}},
        {2, {false, true, false, true, false, true}},
        {0, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        auto mesh = sixTriangles();
        drawMesh(frame, mesh.get(), 0, DRAW_FLAT, 200, 200, 200, c.faceSkip, 0, 0, 0.0f);
        for (int32_t f = 0; f < 6; ++f) {
            // Zero normals light every face at 128: grey 100.
            const uint32_t expected = c.drawn[f] ? rgb(100, 100, 100) : 0u;
            EXPECT_EQ(at(56 + 40 * f + 4, 192 + 4), expected)
                << "faceSkip " << c.faceSkip << " face " << f;
        }
    }
}

TEST_F(Raster, DrawTypesAndFacesOutsideTheVertices) {
    for (int32_t drawType : {DRAW_FLAT, DRAW_GOURAUD, DRAW_GOURAUD_HALO, 3, -1}) {
        SetUp();
        auto mesh = sixTriangles();
        mesh->faces[2].corner[1] = 18;  // past vertexCount: skipped
        drawMesh(frame, mesh.get(), 0, drawType, 200, 200, 200, 1, 0, 0, 0.0f);
        const bool known = drawType >= 0 && drawType <= 2;
        EXPECT_EQ(at(56 + 4, 196), known ? rgb(100, 100, 100) : 0u) << "type " << drawType;
        EXPECT_EQ(at(56 + 80 + 4, 196), 0u) << "type " << drawType;
    }
    // Faces naming negative vertices, or any vertex of a mesh whose count is
    // negative, are skipped too.
    SetUp();
    auto mesh = sixTriangles();
    mesh->faces[0].corner[2] = -1;
    mesh->faces[4].corner[0] = 1 << 30;
    drawMesh(frame, mesh.get(), 0, DRAW_FLAT, 200, 200, 200, 1, 0, 0, 0.0f);
    EXPECT_EQ(at(56 + 4, 196), 0u);
    EXPECT_EQ(at(56 + 80 + 4, 196), rgb(100, 100, 100));
    EXPECT_EQ(at(56 + 160 + 4, 196), 0u);
    mesh = sixTriangles();
    drawMesh(frame, mesh.get(), 0, DRAW_FLAT, 200, 200, 200, 1, 0, 0, 0.0f);  // project first
    SetUp();
    mesh->vertexCount = -1;
    drawMesh(frame, mesh.get(), 0, DRAW_FLAT, 200, 200, 200, 1, 0, 0, 0.0f);
    EXPECT_EQ(drawnRows().first, -1);
}

TEST_F(Raster, HaloIsEnlargedAboutTheOffsetOriginAndPushedBack) {
    // One face with a corner at (100, 0, 0), projected at (356, 192): drawn at
    // (484, 249) with offsets (128, 57); its halo corner lands at (494, 249).
    auto mesh = std::make_unique<Mesh>();
    std::memset(mesh.get(), 0, sizeof(Mesh));
    const float corners[3][2] = {{100, 0}, {90, 0}, {100, -10}};
    for (const auto& p : corners) {
        MeshVertex& v = mesh->vertices[mesh->vertexCount++];
        v.x = p[0];
        v.y = p[1];
    }
    mesh->faces[mesh->faceCount++] = MeshFace{{0, 1, 2}};
    drawMesh(frame, mesh.get(), 0, DRAW_GOURAUD_HALO, 255, 160, 64, 1, 128, 57, 0.0f);

    // Coloured face: corners (484, 249), (474, 249), (484, 239), intensity 128.
    EXPECT_EQ(at(481, 247), rgb(127, 80, 32));
    EXPECT_EQ(depthAt(481, 247), 0.0f);
    // Halo: corners (494, 249), (483, 249), (494, 238), grey 32 at light 128.
    EXPECT_EQ(at(492, 247), rgb(16, 16, 16));
    EXPECT_EQ(depthAt(492, 247), 128.0f);
    EXPECT_EQ(drawnColumns(247).back(), 493);
    EXPECT_EQ(drawnColumns(239), std::vector<int32_t>{493});  // only the halo this high
    EXPECT_EQ(at(354, 190), 0u);                              // nothing at the unmoved position
}

}  // namespace

namespace {

// The opaque span rule one pixel at a time, as plainly as it can be said:
// ordered ends, right end excluded, the depth carried to column 0 when the
// left end lies before it, then stepped one column at a time.
void plainFlatSpan(uint32_t* row, float* depths, int32_t xa, int32_t xb, float za, float zb,
                   uint32_t colour) {
    if (xa == xb) return;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(za, zb);
    }
    const float step = (zb - za) / static_cast<float>(xb - xa);
    float z = za;
    if (xa < 0) {  // the depth is carried to column 0 in one step
        z = za - static_cast<float>(xa) * step;
        xa = 0;
    }
    for (int32_t x = xa; x < xb; ++x) {
        if (x < SCREEN_WIDTH && depths[x] > z) {
            row[x] = colour;
            depths[x] = z;
        }
        z += step;
    }
}

// Flat opaque spans of every length from 1 to 11 starting near both ends of a
// row, over stored depths that pass and fail in mixed runs (NaN among them),
// must leave the row and its depths exactly as the plain loop does. The rows
// around it must keep their pixels and depths, however close the span ends to
// the row's last column: the guard rows above and below are checked after
// every span, the rest of the frame once at the end.
TEST(FlatSpans, MatchThePlainPixelLoopAtEveryLengthAndPosition) {
    constexpr int32_t Y = 7;
    std::vector<uint32_t> frame(PIXEL_COUNT);
    const auto fillRows = [&](int32_t firstRow, int32_t endRow) {
        for (int32_t p = firstRow * SCREEN_WIDTH; p < endRow * SCREEN_WIDTH; ++p) {
            frame[p] = static_cast<uint32_t>(p) * 2654435761u & 0x00FFFFFF;
            depthBuffer[p] = static_cast<float>((p * 7919) % 13) - 4.0f;
        }
        depthBuffer[Y * SCREEN_WIDTH + 505] = std::nanf("");
        depthBuffer[Y * SCREEN_WIDTH + 2] = std::nanf("");
    };
    fillRows(0, SCREEN_HEIGHT);
    const std::vector<uint32_t> original = frame;
    const std::vector<float> originalDepths(depthBuffer, depthBuffer + PIXEL_COUNT);
    const auto unchanged = [&](int32_t row) {
        const size_t at = static_cast<size_t>(row) * SCREEN_WIDTH;
        return std::equal(frame.begin() + at, frame.begin() + at + SCREEN_WIDTH,
                          original.begin() + at) &&
               std::memcmp(depthBuffer + at, originalDepths.data() + at,
                           SCREEN_WIDTH * sizeof(float)) == 0;
    };

    std::vector<uint32_t> expectedRow(SCREEN_WIDTH);
    std::vector<float> expectedDepths(SCREEN_WIDTH);
    const float* depthRow = depthBuffer + Y * SCREEN_WIDTH;
    const int32_t starts[] = {-6, -1, 0, 1, 2, 3, 100, 497, 500, 503, 505, 506, 507, 508, 509, 511};
    for (int32_t start : starts) {
        for (int32_t length = 1; length <= 11; ++length) {
            for (int32_t reversed = 0; reversed < 2; ++reversed) {
                fillRows(Y - 1, Y + 2);
                std::copy_n(frame.data() + Y * SCREEN_WIDTH, SCREEN_WIDTH, expectedRow.data());
                std::copy_n(depthRow, SCREEN_WIDTH, expectedDepths.data());

                int32_t xa = start, xb = start + length;
                float za = -3.5f, zb = 6.25f;
                if (reversed != 0) {
                    std::swap(xa, xb);
                    std::swap(za, zb);
                }
                plainFlatSpan(expectedRow.data(), expectedDepths.data(), xa, xb, za, zb,
                              0x00123456);
                drawFlatSpan(frame.data(), xa, xb, Y, za, zb, 0, 0x12, 0x34, 0x56);

                for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
                    ASSERT_EQ(frame[Y * SCREEN_WIDTH + x], expectedRow[x])
                        << "xa " << xa << " xb " << xb << " column " << x;
                    uint32_t got, want;
                    std::memcpy(&got, depthRow + x, 4);
                    std::memcpy(&want, &expectedDepths[x], 4);
                    ASSERT_EQ(got, want) << "xa " << xa << " xb " << xb << " column " << x;
                }
                ASSERT_TRUE(unchanged(Y - 1) && unchanged(Y + 1))
                    << "xa " << xa << " xb " << xb << " wrote into a guard row";
            }
        }
    }
    for (int32_t row = 0; row < SCREEN_HEIGHT; ++row) {
        if (row < Y - 1 || row > Y + 1) {
            EXPECT_TRUE(unchanged(row)) << "row " << row;
        }
    }
}

}  // namespace
