// Golden frames: both scenes over a run of frames, each frame and the depth
// buffer after it reduced to a hash. The table was recorded with the plain
// rasterizer, before any speed work; every later change to the renderer must
// leave every pixel and every depth exactly as it was.
//
// To record a new table (only when the pictures are meant to change), run the
// test with INTRO_PRINT_GOLDEN=1 and paste what it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render3d/rasterizer.h"
#include "render3d/scenes.h"
#include "render3d/transform.h"
#include "shared/random.h"

namespace {

// FNV-1a over 32-bit words: enough to tell any changed pixel apart.
uint64_t hashWords(const uint32_t* words, size_t count) {
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < count; ++k) {
        h ^= words[k];
        h *= 1099511628211ull;
    }
    return h;
}

uint64_t hashDepth() {
    std::vector<uint32_t> bits(PIXEL_COUNT);
    std::memcpy(bits.data(), depthBuffer, sizeof(float) * PIXEL_COUNT);
    return hashWords(bits.data(), bits.size());
}

struct FrameStep {
    float frameDelta;
    int32_t selector;
    float sceneTime;
    int32_t row;
};

// The run: the tube scene through the slide (tube A leaving, nothing at 32,
// tube B arriving) with rows that hit and miss the beat, odd and zero frame
// deltas; the sphere rain long enough for spheres to wrap, through the top and
// bottom edges; then the scenes alternating with the empty selector, so a frame
// follows a different scene's depth.
std::vector<FrameStep> goldenRun() {
    static const float DELTAS[] = {1.67f, 0.5f, 3.3f, 10.0f, 0.0f, 1.0f, 2.5f, 7.25f};
    std::vector<FrameStep> run;
    for (int32_t k = 0; k < 48; ++k) {
        run.push_back({DELTAS[k % 8], SCENE_TUBES, static_cast<float>(k) * 0.9f, k * 3});
    }
    run.push_back({1.67f, SCENE_TUBES, 32.0f, 32});
    run.push_back({1.67f, SCENE_TUBES, 34.5f, 33});
    for (int32_t k = 0; k < 40; ++k) {
        run.push_back({DELTAS[k % 8] * 3.0f, SCENE_SPHERE_RAIN, 0.0f, k});
    }
    for (int32_t k = 0; k < 12; ++k) {
        const int32_t selectors[] = {SCENE_TUBES, SCENE_SPHERE_RAIN, 2};
        run.push_back({1.67f, selectors[k % 3], 31.0f + static_cast<float>(k) * 0.3f, k * 8});
    }
    return run;
}

struct FrameHashes {
    uint64_t frame, depth;
};

// clang-format off
const FrameHashes GOLDEN[] = {
    {0x442d0571088a447dull, 0x75942b34091899e5ull},
    {0x37548846b0aa1437ull, 0xece08d5001b01244ull},
    {0xd067e34e396ac1faull, 0x4b4b9698135c60b4ull},
    {0x1c29e56d30d3d55cull, 0x419203d611fdee7cull},
    {0x1c29e56d30d3d55cull, 0x419203d611fdee7cull},
    {0x7dfb33027c338f8bull, 0xff651faeb7d7619cull},
    {0x3e17452e03ddc1ceull, 0xed9348d1c04017feull},
    {0x79ab60f58ba6d920ull, 0x87a695ff0287aa14ull},
    {0x234e325bb6d6d715ull, 0x29e3672aa2171f8cull},
    {0x6a8d3609df33869aull, 0xcc919126dbc1bb94ull},
    {0x54c406dfb18d848dull, 0xc3097c4439685e58ull},
    {0x33d41e97c0e49d94ull, 0xa2704a525cf85d65ull},
    {0x33d41e97c0e49d94ull, 0xa2704a525cf85d65ull},
    {0x9d7923f0278b95c6ull, 0xdb58c4f56192e965ull},
    {0x604bf47771b22f44ull, 0x0b8d3859c0a339a7ull},
    {0xe35dcdf9938724c7ull, 0xbd4d18c5a3db98c1ull},
    {0xcd1af982492d2bd1ull, 0x4f90f10d1b0b9f5cull},
    {0x9a0699f7d9df59b7ull, 0x5b0b92de06f81e4eull},
    {0x2cbc07f9ea6eac93ull, 0x4148825d1d823d1eull},
    {0xbb13817a130b99f7ull, 0x5b0606898e1eb2a2ull},
    {0xbb13817a130b99f7ull, 0x5b0606898e1eb2a2ull},
    {0x8491174819f88808ull, 0xe47e4c32d070ce6aull},
    {0x4b6287eb527d61a3ull, 0x5454abaf419b0962ull},
    {0xe272ecb860042692ull, 0x811c9a652788e5d8ull},
    {0x7113f2eb0c758ed6ull, 0x237372bbee0a7cf3ull},
    {0xd9f94f7d1c6c6235ull, 0x31159186f9272521ull},
    {0x7b9e277061eb9078ull, 0x5ad6b149be6705c9ull},
    {0x94835f1b5f98b503ull, 0xc316e915de7262f3ull},
    {0x94835f1b5f98b503ull, 0xc316e915de7262f3ull},
    {0x31114ebe06d5cb23ull, 0xacf522a8bddf11feull},
    {0x0fa07eaaff656a65ull, 0x1cfb382ba586160dull},
    {0xffd5c1464e3f6cdeull, 0xdf30c0dad25d8bfeull},
    {0x957bba07fa744f28ull, 0x1b0e7b39d9a0cbebull},
    {0x401f892d0bfbe05dull, 0x8c58dff89e1820a6ull},
    {0x6f7a73aec1cd3622ull, 0xfd5e880e686e188aull},
    {0x0d568f95d57a108eull, 0x6be277f6481f043dull},
    {0x0d568f95d57a108eull, 0x5e36fb107a710383ull},
    {0xeb7515241dd95159ull, 0xca34b1861c79ae41ull},
    {0x403b9700d0d70a8full, 0x53e7e1a76a78e3f3ull},
    {0x975997a87c0b6b26ull, 0xbc83f676c6a74523ull},
    {0x8484cf5bc0234a53ull, 0x3d0cdc434235e363ull},
    {0xa52a299163c39538ull, 0xe21b6a0461794705ull},
    {0xce6ca0631e7c5731ull, 0xef5e795e634cd366ull},
    {0xf30e8c8598701c37ull, 0xcec90a2dd2e035b4ull},
    {0xf30e8c8598701c37ull, 0xcec90a2dd2e035b4ull},
    {0x1703597c63b06feeull, 0xc000478afe674e7full},
    {0xcd15c53bb7acdd0eull, 0xf3145c504839dcd4ull},
    {0x092b36c8f4a7398cull, 0xc1e38d191f60c235ull},
    {0x092b36c8f4a7398cull, 0x5e36fb107a710383ull},
    {0xc91f4cd491aa5855ull, 0x3d287125a835e125ull},
    {0xa4a7c01577946ca2ull, 0x5e36fb107a710383ull},
    {0x077f81e472528901ull, 0x5e36fb107a710383ull},
    {0x454f8aa00f26a92dull, 0x5e36fb107a710383ull},
    {0x01b2458f00dcfeafull, 0x5e36fb107a710383ull},
    {0x797cc85d8e014f10ull, 0x5e36fb107a710383ull},
    {0x3cbd87e9b37464bbull, 0x5e36fb107a710383ull},
    {0x7cc9cebc1f35ba12ull, 0x5e36fb107a710383ull},
    {0xeb9df8a99c4940dbull, 0x5e36fb107a710383ull},
    {0x11c104bf31d7e043ull, 0x5e36fb107a710383ull},
    {0x97b912836110919cull, 0x5e36fb107a710383ull},
    {0x84e92c7b747501f6ull, 0x5e36fb107a710383ull},
    {0x1e60947329d5bff7ull, 0x5e36fb107a710383ull},
    {0xcf7f7117755b1fbdull, 0x5e36fb107a710383ull},
    {0x6551a11148fdf2abull, 0x5e36fb107a710383ull},
    {0x8a55db69366d162full, 0x5e36fb107a710383ull},
    {0x4cd44ef6ea5519f8ull, 0x5e36fb107a710383ull},
    {0x1ba371dada42e26aull, 0x5e36fb107a710383ull},
    {0x271dfa146476a33bull, 0x5e36fb107a710383ull},
    {0xc9a1057c1d4982fdull, 0x5e36fb107a710383ull},
    {0x99ec46a9c22395e1ull, 0x5e36fb107a710383ull},
    {0xa4d7cc7062c092e3ull, 0x5e36fb107a710383ull},
    {0x8457a0c040fa6316ull, 0x5e36fb107a710383ull},
    {0xa91cf26f25b2ef3full, 0x5e36fb107a710383ull},
    {0x33b9dfa11082b488ull, 0x5e36fb107a710383ull},
    {0xf12c88bd4ae8a99cull, 0x5e36fb107a710383ull},
    {0x5d74d48244743fe6ull, 0x5e36fb107a710383ull},
    {0xa089320e91a4df33ull, 0x5e36fb107a710383ull},
    {0xac5ba70817bd9734ull, 0x5e36fb107a710383ull},
    {0x62cd8c90fcbb2a68ull, 0x5e36fb107a710383ull},
    {0xd60899f04624d969ull, 0x5e36fb107a710383ull},
    {0x3dd79765f0eb44a1ull, 0x5e36fb107a710383ull},
    {0x4fd7d90abc47a712ull, 0x5e36fb107a710383ull},
    {0xab9e078bdd62cf57ull, 0x5e36fb107a710383ull},
    {0xf0457e3521252ecaull, 0x5e36fb107a710383ull},
    {0xa423cb12e743bc56ull, 0x5e36fb107a710383ull},
    {0x08ca0a8b8d7b8d7aull, 0x5e36fb107a710383ull},
    {0x529c95a3e78c168aull, 0x5e36fb107a710383ull},
    {0x4444e753ae17ccabull, 0x5e36fb107a710383ull},
    {0xd06a51348ec5a36aull, 0x5e36fb107a710383ull},
    {0x8c57d309b98d9a5dull, 0x5e36fb107a710383ull},
    {0x603e15daa32f646cull, 0xa427c1f1dbecff57ull},
    {0x2ba6612810d0d210ull, 0x5e36fb107a710383ull},
    {0x2ba6612810d0d210ull, 0x5e36fb107a710383ull},
    {0x721c0eadca2430b8ull, 0x289b16a46ccee0d3ull},
    {0x668f4d8441ac08f1ull, 0x5e36fb107a710383ull},
    {0x668f4d8441ac08f1ull, 0x5e36fb107a710383ull},
    {0xa726e7ea055a90e7ull, 0xd51433433a4b7d79ull},
    {0x79519975b6426cbaull, 0x5e36fb107a710383ull},
    {0x79519975b6426cbaull, 0x5e36fb107a710383ull},
    {0x7febde2fca41bad3ull, 0xc36e8a56fe8daafdull},
    {0x91c093ab046f4e4aull, 0x5e36fb107a710383ull},
    {0x91c093ab046f4e4aull, 0x5e36fb107a710383ull},
};
// clang-format on

TEST(GoldenFrames, BothScenesDrawExactlyTheRecordedPixelsAndDepths) {
    seedRandom(1);
    initScenes();
    sceneAngle = 0.0f;
    beatPulse = 0.0f;
    clearDepthBuffer();
    // A patterned background, so additive pixels meet many values and saturate
    // on some of them.
    std::vector<uint32_t> frame(PIXEL_COUNT);
    for (int32_t p = 0; p < PIXEL_COUNT; ++p)
        frame[p] = (static_cast<uint32_t>(p) * 2654435761u >> 4) & 0x00C0C0C0;

    const std::vector<FrameStep> run = goldenRun();
    const bool print = std::getenv("INTRO_PRINT_GOLDEN") != nullptr;
    if (!print) {
        ASSERT_EQ(run.size(), std::size(GOLDEN));
    }
    for (size_t k = 0; k < run.size(); ++k) {
        const FrameStep& s = run[k];
        drawScene(frame.data(), s.frameDelta, s.selector, s.sceneTime, s.row);
        const FrameHashes got{hashWords(frame.data(), frame.size()), hashDepth()};
        if (print) {
            std::printf("    {0x%016llxull, 0x%016llxull},\n",
                        static_cast<unsigned long long>(got.frame),
                        static_cast<unsigned long long>(got.depth));
            continue;
        }
        EXPECT_EQ(got.frame, GOLDEN[k].frame)
            << "frame " << k << ": selector " << s.selector << ", sceneTime " << s.sceneTime
            << ", frameDelta " << s.frameDelta << ", row " << s.row;
        EXPECT_EQ(got.depth, GOLDEN[k].depth) << "depth after frame " << k;
    }
}

}  // namespace
