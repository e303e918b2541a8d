/*
 * Draws scenes from a known start, then reads back both the pixels and the global state left
 * behind. The fixture resets the modules, seeds the generator, runs initScenes and paints the
 * frame one flat colour, so a changed pixel means something was drawn. drawScene advances the
 * angle, pulse, light, tubes and falling objects in place, so one call's result feeds the next.
 * Expected random values come from reseeding and repeating the draws in the same order.
 */
#include "render3d/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "png_file.h"
#include "render3d/rasterizer.h"
#include "render3d/transform.h"
#include "shared/random.h"
#include "support/module_state.h"

namespace {

constexpr uint32_t BACKGROUND = 0x00101010;

// Scene state as the driver leaves it at start: the generator unseeded when
// initScenes runs, the clocks at zero, a plain dark frame.
class Scenes : public ::testing::Test {
protected:
    void SetUp() override {
        resetModuleState();
        // C's rand acts as if seeded with 1 until srand is called. The seed must be set before
        // initScenes, which draws from the generator.
        seedRandom(1);
        initScenes();
        frame.assign(PIXEL_COUNT, BACKGROUND);
    }
    uint32_t at(int32_t x, int32_t y) const { return frame[y * SCREEN_WIDTH + x]; }
    // First and last rows that differ from the background; -1 when none.
    std::pair<int32_t, int32_t> drawnRows() const {
        int32_t first = -1, last = -1;
        // Pixels run row by row, so the first hit gives the top row and the last hit the bottom
        // one. A pixel drawn in exactly the background colour goes unseen.
        for (int32_t p = 0; p < PIXEL_COUNT; ++p) {
            if (frame[p] == BACKGROUND) continue;
            if (first < 0) first = p / SCREEN_WIDTH;
            last = p / SCREEN_WIDTH;
        }
        return {first, last};
    }
    // Saves the frame when INTRO_FRAME_DIR names a folder, for a look by eye.
    void saveFrame(const char* name) const {
        const char* folder = std::getenv("INTRO_FRAME_DIR");
        if (folder == nullptr) return;
        const std::string path = std::string(folder) + "/" + name;
        EXPECT_TRUE(writePng(path.c_str(), frame.data(), SCREEN_WIDTH, SCREEN_HEIGHT)) << path;
    }
    std::vector<uint32_t> frame;
};

struct Rgb {
    int32_t r, g, b;
};
Rgb split(uint32_t pixel) {
    return Rgb{int32_t(pixel >> 16) & 255, int32_t(pixel >> 8) & 255, int32_t(pixel) & 255};
}

TEST_F(Scenes, InitScenesBuildsTheSameStartEveryRun) {
    EXPECT_EQ(baseSphere.vertexCount, 121);
    EXPECT_EQ(baseSphere.faceCount, 128);
    EXPECT_EQ(workMesh.vertexCount, 121);
    EXPECT_EQ(workMesh.faceCount, 128);
    EXPECT_EQ(tubeA.vertexCount, 768);
    EXPECT_EQ(tubeA.faceCount, 1536);
    EXPECT_EQ(tubeB.vertexCount, 896);
    EXPECT_EQ(tubeB.faceCount, 1792);
    EXPECT_EQ(lightDirection.x, 0.70710677f);
    EXPECT_EQ(lightDirection.y, 0.0f);
    EXPECT_EQ(lightDirection.z, -0.70710677f);
    // The limits follow from the draws: r % 1000 - 500 spans -500 to 499, and times 0.25 gives
    // -125 to 124.75. Quarter steps are exact in a float, so fmod can be compared with zero.
    for (const FlyingObject& o : flyingObjects) {
        EXPECT_GE(o.x, -125.0f);
        EXPECT_LE(o.x, 124.75f);
        EXPECT_EQ(std::fmod(o.x, 0.25f), 0.0f);
        EXPECT_GE(o.y, -300.0f);
        EXPECT_LE(o.y, 299.5f);
        EXPECT_GE(o.z, -125.0f);
        EXPECT_LE(o.z, 124.75f);
        EXPECT_GE(o.speed, 0.5f);
        EXPECT_LE(o.speed, 4.49f + 1e-6f);
    }
    // Sixteen objects of four draws each, from the start of the sequence.
    seedRandom(1);
    for (const FlyingObject& o : flyingObjects) {
        EXPECT_EQ(o.x, (nextRandom() % 1000 - 500) * 0.25f);
        EXPECT_EQ(o.y, (nextRandom() % 1200 - 600) * 0.5f);
        EXPECT_EQ(o.z, (nextRandom() % 1000 - 500) * 0.25f);
        // The product is taken in double and narrowed once; a float 0.01 could differ in the last
        // bit and fail this exact comparison.
        EXPECT_EQ(o.speed, static_cast<float>((nextRandom() % 400 + 50) * 0.01));
    }
    FlyingObject first[FLYING_OBJECT_COUNT];
    std::memcpy(first, flyingObjects, sizeof first);
    seedRandom(1);
    initScenes();
    EXPECT_EQ(std::memcmp(first, flyingObjects, sizeof first), 0);
}

TEST_F(Scenes, AngleWrapsAndUnknownSelectorsOnlyClearDepth) {
    sceneAngle = 6.28f;
    // Marks the depth buffer first, so that the clearing can be seen. The frame is repainted
    // afterwards, as only what drawScene does to it counts.
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        drawFlatSpan(frame.data(), 0, SCREEN_WIDTH, y, 1.0f, 1.0f, 0, 1, 2, 3);
    frame.assign(PIXEL_COUNT, BACKGROUND);
    drawScene(frame.data(), 1.0f, 2, 0.0f, 0);
    // The angle grows by 0.008 per unit of time step: 6.28 + 0.008 - 2 pi = 0.0048, and the later
    // step of 100 adds 0.8.
    EXPECT_NEAR(sceneAngle, 0.0048146f, 1e-6f);
    for (int32_t p = 0; p < PIXEL_COUNT; ++p)
        ASSERT_EQ(depthBuffer[p], DEPTH_CLEAR) << p;
    EXPECT_EQ(drawnRows().first, -1);
    drawScene(frame.data(), 100.0f, -1, 0.0f, 0);
    EXPECT_NEAR(sceneAngle, 0.8048146f, 1e-5f);
    EXPECT_EQ(drawnRows().first, -1);
}

TEST_F(Scenes, BeatPulseAndLightAtTheSlideMidpoint) {
    // At sceneTime exactly 32 no tube is drawn, but the pulse and light move.
    const Mesh* tubes[] = {&tubeA, &tubeB};
    std::vector<uint8_t> before[2];
    for (int k = 0; k < 2; ++k) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(tubes[k]);
        before[k].assign(bytes, bytes + sizeof(Mesh));
    }
    // Counter 16 sets the pulse to 1 before it decays by 0.99 per unit of step, and 0.99 to the
    // tenth is 0.904382. Counter 17 sets nothing, so the decay applies a second time. The light
    // turns 0.05 radians about z in this step.
    drawScene(frame.data(), 10.0f, SCENE_TUBES, 32.0f, 16);
    EXPECT_NEAR(beatPulse, 0.904382f, 1e-6f);
    EXPECT_NEAR(lightDirection.x, 0.70710677f * std::cos(0.05f), 1e-6f);
    EXPECT_NEAR(lightDirection.y, 0.70710677f * std::sin(0.05f), 1e-6f);
    EXPECT_EQ(lightDirection.z, -0.70710677f);
    drawScene(frame.data(), 10.0f, SCENE_TUBES, 32.0f, 17);
    EXPECT_NEAR(beatPulse, 0.904382f * 0.904382f, 1e-6f);
    drawScene(frame.data(), 0.0f, SCENE_TUBES, 32.0f, 0);
    EXPECT_EQ(beatPulse, 1.0f);
    EXPECT_EQ(drawnRows().first, -1);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(std::memcmp(before[k].data(), tubes[k], sizeof(Mesh)), 0) << "tube " << k;
    }
}

TEST(TubeSlide, RowsBySceneTime) {
    struct Case {
        float sceneTime;
        int32_t rows;
    };
    // The rows grow by 192 per unit of scene time from 30, and again from 32: 31.999 gives 383.8,
    // cut to 383. The huge times check that the result stays within 0 to 384 where the product
    // would not fit an int.
    const Case cases[] = {{0.0f, 0},    {30.0f, 0},   {31.0f, 192}, {31.999f, 383}, {32.0f, 0},
                          {33.0f, 192}, {34.0f, 384}, {34.5f, 384}, {1e30f, 384},   {-1e30f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(tubeSlideRows(c.sceneTime), c.rows) << c.sceneTime;
}

TEST_F(Scenes, TubesSlideOutAndInAndTurnOnlyWhenDrawn) {
    // The tube lies face-on, so its top row sits about 150 rows above the
    // row where its origin is drawn.
    struct Case {
        float sceneTime;
        int32_t originRow;
        const Mesh* drawn;
        const Mesh* resting;
    };
    // Before 32 the rows push the origin down: 249 + 192 = 441 at time 31. After 32 they count how
    // far the second tube has risen, so at 33 it stands at 249 + 384 - 192 = 441.
    const Case cases[] = {
        {10.0f, 249, &tubeA, &tubeB},
        {31.0f, 441, &tubeA, &tubeB},
        {33.0f, 441, &tubeB, &tubeA},
        {34.5f, 249, &tubeB, &tubeA},
    };
    for (const Case& c : cases) {
        // Each case needs its own start, since a draw turns a mesh in place and leaves pixels that
        // would spoil the next top row.
        SetUp();
        std::vector<uint8_t> resting(sizeof(Mesh)), drawn(sizeof(Mesh));
        std::memcpy(resting.data(), c.resting, sizeof(Mesh));
        std::memcpy(drawn.data(), c.drawn, sizeof(Mesh));
        drawScene(frame.data(), 1.0f, SCENE_TUBES, c.sceneTime, 1);
        const int32_t top = drawnRows().first;
        EXPECT_GT(top, c.originRow - 180) << "sceneTime " << c.sceneTime;
        EXPECT_LT(top, c.originRow - 90) << "sceneTime " << c.sceneTime;
        EXPECT_EQ(std::memcmp(resting.data(), c.resting, sizeof(Mesh)), 0) << c.sceneTime;
        EXPECT_NE(std::memcmp(drawn.data(), c.drawn, sizeof(Mesh)), 0) << c.sceneTime;
    }
}

TEST_F(Scenes, FallingObjectsAreDrawnWhereTheyStartedAndWrapPast300) {
    // Parks the other objects with their origin at row 192 - 290 = -98, out of sight above the
    // screen, and with speed 0 so that they do not wrap and use up draws.
    for (FlyingObject& o : flyingObjects)
        o = FlyingObject{0.0f, -290.0f, 0.0f, 0.0f};
    flyingObjects[0] = FlyingObject{0.0f, 100.0f, 0.0f, 1000.0f};  // wraps once, to 500
    flyingObjects[1] = FlyingObject{7.0f, 299.0f, 7.0f, 1.0f};     // reaches exactly 300
    flyingObjects[2] = FlyingObject{7.0f, 299.5f, 7.0f, 1.0f};     // passes 300
    seedRandom(5);
    drawScene(frame.data(), 1.0f, SCENE_SPHERE_RAIN, 0.0f, 0);

    // A wrap subtracts 600 once, so 1100 becomes 500 and 300.5 becomes -299.5, while exactly 300
    // stays. Each wrap takes three draws, for x, z and speed, in object order, hence object 2 uses
    // draws 3 to 5.
    seedRandom(5);
    int32_t draws[6];
    for (int32_t& d : draws)
        d = nextRandom();
    const auto across = [](int32_t r) { return (r % 1000 - 500) * 0.25f; };
    const auto speed = [](int32_t r) { return static_cast<float>((r % 400 + 50) * 0.01); };
    const FlyingObject expected[3] = {
        {across(draws[0]), 500.0f, across(draws[1]), speed(draws[2])},
        {7.0f, 300.0f, 7.0f, 1.0f},
        {across(draws[3]), -299.5f, across(draws[4]), speed(draws[5])},
    };
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(flyingObjects[k].x, expected[k].x) << "object " << k;
        EXPECT_EQ(flyingObjects[k].y, expected[k].y) << "object " << k;
        EXPECT_EQ(flyingObjects[k].z, expected[k].z) << "object " << k;
        EXPECT_EQ(flyingObjects[k].speed, expected[k].speed) << "object " << k;
    }
    // Only object 0 is on the screen: a sphere of radius 16 about (256, 292).
    const auto rows = drawnRows();
    // The sphere is found at its old y of 100, not at 500, because drawing comes before the move.
    // One row of slack allows for rounding.
    EXPECT_GE(rows.first, 292 - 17);
    EXPECT_LE(rows.second, 292 + 17);
    EXPECT_GT(split(at(256, 292)).g, split(BACKGROUND).g);
}

TEST_F(Scenes, TubeFrameIsALitOrangeTubeWithADarkHalo) {
    drawScene(frame.data(), 1.67f, SCENE_TUBES, 10.0f, 0);
    saveFrame("tube_scene.png");
    // Equal channels mark the halo; the other drawn pixels must fall from red to blue, as orange
    // does. The counts guard against an empty or mostly grey picture.
    int orange = 0, halo = 0;
    for (uint32_t pixel : frame) {
        if (pixel == BACKGROUND) continue;
        const Rgb c = split(pixel);
        if (c.r == c.g && c.g == c.b) {
            EXPECT_LE(c.r, 47);  // grey 32 at most half again as bright
            ++halo;
        } else {
            EXPECT_TRUE(c.r >= c.g && c.g >= c.b) << std::hex << pixel;
            ++orange;
        }
    }
    EXPECT_GT(orange, 20000);
    EXPECT_GT(halo, 1000);
    EXPECT_LT(halo, orange);
}

TEST_F(Scenes, SphereRainFrameIsGreenGlowingBalls) {
    for (int k = 0; k < 3; ++k)
        drawScene(frame.data(), 1.67f, SCENE_SPHERE_RAIN, 0.0f, 0);
    saveFrame("sphere_rain_scene.png");
    int lit = 0;
    for (uint32_t pixel : frame) {
        if (pixel == BACKGROUND) continue;
        const Rgb c = split(pixel);
        EXPECT_TRUE(c.g >= c.r && c.r >= c.b) << std::hex << pixel;
        ++lit;
    }
    EXPECT_GT(lit, 5000);
}

TEST_F(Scenes, LongRunsStayInsideTheFrame) {
    // Through the slide, where the tubes leave and enter past the bottom edge,
    // and long enough for every sphere to wrap several times.
    constexpr uint32_t GUARD = 0xA5A5A5A5;
    // One spare row on each side catches writes just outside the frame.
    std::vector<uint32_t> memory(PIXEL_COUNT + 2 * SCREEN_WIDTH, GUARD);
    uint32_t* inside = memory.data() + SCREEN_WIDTH;
    std::fill_n(inside, PIXEL_COUNT, BACKGROUND);
    for (float t = 28.0f; t < 36.0f; t += 0.05f) {
        drawScene(inside, 1.67f, SCENE_TUBES, t, static_cast<int32_t>(t * 10));
    }
    for (int k = 0; k < 600; ++k)
        drawScene(inside, 5.0f, SCENE_SPHERE_RAIN, 0.0f, 0);
    for (int32_t x = 0; x < SCREEN_WIDTH; ++x) {
        ASSERT_EQ(memory[x], GUARD) << "above the frame at column " << x;
        ASSERT_EQ(memory[SCREEN_WIDTH + PIXEL_COUNT + x], GUARD) << "below, column " << x;
    }
    // A channel sum that ran over past red would show up in the top byte, which has to stay zero.
    for (int32_t p = 0; p < PIXEL_COUNT; ++p)
        ASSERT_EQ(inside[p] >> 24, 0u) << "pixel " << p;
}

}  // namespace
