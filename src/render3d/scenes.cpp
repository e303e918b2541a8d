// Owns the scenes' meshes, the falling spheres and the scene clocks, and draws
// the two 3D scenes.
#include "render3d/scenes.h"

#include <algorithm>
#include <cmath>

#include "render3d/rasterizer.h"
#include "render3d/transform.h"
#include "shared/angles.h"
#include "shared/random.h"

Mesh baseSphere;
Mesh workMesh;
Mesh tubeA;
Mesh tubeB;
FlyingObject flyingObjects[FLYING_OBJECT_COUNT];
float sceneAngle;
float beatPulse;

namespace {

// Whole turns: each sphere turns by sceneAngle, up to the rounding of i * 8 pi.
constexpr float EIGHT_PI = 25.132742f;
constexpr float SCENE_ANGLE_PER_10MS = 0.008f;
constexpr float LIGHT_TURN_PER_10MS = 0.005f;
constexpr float PULSE_DECAY_PER_10MS = 0.99f;
constexpr int32_t PULSE_ROWS = 16;
// The tubes turn about x and y in a mix that follows sceneAngle.
constexpr float TUBE_TURN_X_PER_10MS = 0.015f;
constexpr float TUBE_TURN_Y_PER_10MS = 0.02f;
constexpr float SLIDE_ROWS_PER_UNIT = 192.0f;
constexpr int32_t SLIDE_ROWS_MAX = SCREEN_HEIGHT;

constexpr int32_t TUBE_OFFSET_X = 128;  // a tube's origin is drawn at column 384
constexpr int32_t TUBE_OFFSET_Y = 57;   // and row 249 when it rests
constexpr int32_t TUBE_RED = 255, TUBE_GREEN = 160, TUBE_BLUE = 64;
constexpr int32_t SPHERE_RED = 127, SPHERE_GREEN = 192, SPHERE_BLUE = 64;
constexpr float RAIN_TOP = -300.0f, RAIN_BOTTOM = 300.0f;
constexpr int32_t SPHERE_DIVISIONS = 8;
constexpr float SPHERE_RADIUS = 16.0f;

// A tube's shape as makeTube takes it.
struct TubeShape {
    float baseRadius, tubeRadius, radialWobble, heightWobble, wobbleFrequency;
    int32_t rings, segments, wobbleMode;
};
// The first tube wobbles three times around with its height on the cosine,
// the second five times with the sine, on more rings.
constexpr TubeShape TUBE_A_SHAPE{.baseRadius = 64.0f,
                                 .tubeRadius = 32.0f,
                                 .radialWobble = 24.0f,
                                 .heightWobble = 24.0f,
                                 .wobbleFrequency = 3.0f,
                                 .rings = 48,
                                 .segments = 16,
                                 .wobbleMode = 0};
constexpr TubeShape TUBE_B_SHAPE{.baseRadius = 64.0f,
                                 .tubeRadius = 32.0f,
                                 .radialWobble = 24.0f,
                                 .heightWobble = 24.0f,
                                 .wobbleFrequency = 5.0f,
                                 .rings = 56,
                                 .segments = 16,
                                 .wobbleMode = 1};

// rand() % n, for the non-negative values the generator gives.
int32_t randomBelow(int32_t n) {
    return nextRandom() % n;
}

float randomAcross() {
    return static_cast<float>((randomBelow(1000) - 500) * 0.25);
}
float randomHeight() {
    return static_cast<float>((randomBelow(1200) - 600) * 0.5);
}
float randomSpeed() {
    return static_cast<float>((randomBelow(400) + 50) * 0.01);
}

void makeTubeMesh(Mesh* tube, const TubeShape& shape) {
    makeTube(tube, shape.baseRadius, shape.tubeRadius, shape.radialWobble, shape.heightWobble,
             shape.wobbleFrequency, shape.rings, shape.segments, shape.wobbleMode);
    computeNormals(tube);
}

void scatterObjects() {
    for (FlyingObject& object : flyingObjects) {
        object.x = randomAcross();
        object.y = randomHeight();
        object.z = randomAcross();
        object.speed = randomSpeed();
    }
}

void turnLight(float frameDelta) {
    const float a = frameDelta * LIGHT_TURN_PER_10MS;
    const float c = std::cos(a), s = std::sin(a);
    const float x = lightDirection.x, y = lightDirection.y;
    lightDirection.x = x * c - y * s;
    lightDirection.y = y * c + x * s;
}

void advancePulse(float frameDelta, int32_t row) {
    if (row % PULSE_ROWS == 0) beatPulse = 1.0f;
    beatPulse = beatPulse * std::pow(PULSE_DECAY_PER_10MS, frameDelta);
}

void turnAndDrawTube(uint32_t* framebuffer, Mesh* tube, float frameDelta, int32_t offsetY) {
    rotateMesh(tube, std::cos(sceneAngle) * frameDelta * TUBE_TURN_X_PER_10MS,
               std::sin(sceneAngle) * frameDelta * TUBE_TURN_Y_PER_10MS, 0.0f);
    drawMesh(framebuffer, tube, BLEND_OPAQUE, DRAW_GOURAUD_HALO, TUBE_RED, TUBE_GREEN, TUBE_BLUE,
             EVERY_FACE, TUBE_OFFSET_X, offsetY, beatPulse);
}

// Moves a sphere down; past the bottom it starts again at the top somewhere new.
void fallObject(FlyingObject& object, float frameDelta) {
    object.y = object.y + frameDelta * object.speed;
    if (object.y > RAIN_BOTTOM) {
        object.y = object.y - (RAIN_BOTTOM - RAIN_TOP);
        object.x = randomAcross();
        object.z = randomAcross();
        object.speed = randomSpeed();
    }
}

}  // namespace

void initScenes() {
    scatterObjects();
    makeSphere(&baseSphere, SPHERE_DIVISIONS, SPHERE_RADIUS);
    copyFaces(&baseSphere, &workMesh);
    copyVertices(&baseSphere, &workMesh);
    makeTubeMesh(&tubeA, TUBE_A_SHAPE);
    makeTubeMesh(&tubeB, TUBE_B_SHAPE);
    lightDirection = Vector3{0.70710677f, 0.0f, -0.70710677f};  // (sin, 0, -cos) of pi/4
}

void drawScene(uint32_t* framebuffer, float frameDelta, int32_t selector, float sceneTime,
               int32_t row) {
    if (framebuffer == nullptr) return;
    sceneAngle = sceneAngle + frameDelta * SCENE_ANGLE_PER_10MS;
    if (sceneAngle > TWO_PI) sceneAngle -= TWO_PI;
    clearDrawnDepths();  // only the rasterizer writes depths, so this clears them all
    if (selector == SCENE_TUBES) drawTubeScene(framebuffer, frameDelta, sceneTime, row);
    if (selector == SCENE_SPHERE_RAIN) drawSphereRainScene(framebuffer, frameDelta);
}

int32_t tubeSlideRows(float sceneTime) {
    // The float is limited before it is truncated, so no clock value overflows.
    if (sceneTime > 30.0f && sceneTime < 32.0f) {
        return static_cast<int32_t>((sceneTime - 30.0f) * SLIDE_ROWS_PER_UNIT);
    }
    if (sceneTime > 32.0f) {
        const float rows = (sceneTime - 32.0f) * SLIDE_ROWS_PER_UNIT;
        return static_cast<int32_t>(std::min(rows, static_cast<float>(SLIDE_ROWS_MAX)));
    }
    return 0;
}

void drawTubeScene(uint32_t* framebuffer, float frameDelta, float sceneTime, int32_t row) {
    turnLight(frameDelta);
    advancePulse(frameDelta, row);
    const int32_t slide = tubeSlideRows(sceneTime);
    if (sceneTime < 32.0f) {
        turnAndDrawTube(framebuffer, &tubeA, frameDelta, TUBE_OFFSET_Y + slide);
    }
    if (sceneTime > 32.0f) {
        turnAndDrawTube(framebuffer, &tubeB, frameDelta, TUBE_OFFSET_Y + SLIDE_ROWS_MAX - slide);
    }
}

void drawSphereRainScene(uint32_t* framebuffer, float frameDelta) {
    for (int32_t i = 0; i < FLYING_OBJECT_COUNT; ++i) {
        FlyingObject& object = flyingObjects[i];
        copyVertices(&baseSphere, &workMesh);
        translateMesh(&workMesh, object.x, object.y, object.z);
        rotateMesh(&workMesh, 0.0f, static_cast<float>(i) * EIGHT_PI + sceneAngle, 0.0f);
        // The sphere is drawn where it was when the frame began.
        fallObject(object, frameDelta);
        // The offsets move only a halo's picture, and the spheres have none.
        drawMesh(framebuffer, &workMesh, BLEND_ADDITIVE, DRAW_GOURAUD, SPHERE_RED, SPHERE_GREEN,
                 SPHERE_BLUE, EVERY_FACE, 0, 0, NO_DEPTH_BOOST);
    }
}
