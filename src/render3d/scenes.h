// The two 3D scenes the timeline shows: spheres falling in a turning swarm
// (selector 1) and a wobbling tube with a dark halo that pulses with the music
// and slides out for a second tube (selector 0).
#pragma once

#include <cstdint>

#include "render3d/mesh.h"

constexpr int32_t SCENE_TUBES = 0;
constexpr int32_t SCENE_SPHERE_RAIN = 1;
constexpr int32_t FLYING_OBJECT_COUNT = 16;

struct FlyingObject {
    float x, y, z;  // the sphere's centre; y runs -300 .. 300, then wraps
    float speed;    // distance along +y per unit of frameDelta
};

// Scene state, kept between frames and never reset after initScenes. Visible so
// tests and capture tools can inspect and set it.
extern Mesh baseSphere;  // sphere template, only read after start
extern Mesh workMesh;    // the template's faces, and its vertices again per sphere
extern Mesh tubeA;       // turned in place frame after frame
extern Mesh tubeB;
extern FlyingObject flyingObjects[FLYING_OBJECT_COUNT];
extern float sceneAngle;  // radians, 0 .. 2 pi
extern float beatPulse;   // 1 on every 16th music row, then decaying

// Builds the meshes and the spheres' starting set. Call once at start, before
// the random generator is seeded, so the starting set is the same every run.
void initScenes();

// Advances sceneAngle, clears the depth buffer and draws the chosen scene over
// whatever the framebuffer holds; other selectors draw nothing. frameDelta is
// in units of 10 ms, sceneTime in timeline clock units, row the audible row.
// Without a framebuffer nothing happens.
void drawScene(uint32_t* framebuffer, float frameDelta, int32_t selector, float sceneTime,
               int32_t row);

void drawTubeScene(uint32_t* framebuffer, float frameDelta, float sceneTime, int32_t row);
void drawSphereRainScene(uint32_t* framebuffer, float frameDelta);

// The tube scene's slide in rows: tube A leaves downwards between sceneTime 30
// and 32, tube B rises from 384 rows down after 32; 0 at exactly 32.
int32_t tubeSlideRows(float sceneTime);
