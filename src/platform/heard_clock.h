// The heard clock: which frame of the stream a sound device should be handed
// so that what is heard stays on the clock, and how far the stream has been
// heard by a moment. The clock is the master: the stream's frame 0 is heard at
// the anchor and every later frame a frame's length after it, whether a device
// plays meanwhile or not. So a device that goes away, freezes or is opened
// again comes back where the song is by then.
//
// A device is modelled as playing what it is handed back to back from its
// first callback on: the first frame an opening is handed is heard when that
// callback comes, each later one a frame's length after the one before. Sound
// servers give no latency to ask for; this model measures what they hold from
// the callbacks themselves, since a device keeps asking until its buffer is
// full: a device that is handed more than the time since its first callback
// holds that much, and one handed less has run dry meanwhile (a freeze, a late
// callback), which moves its origin on by the shortfall. What a device holds
// is learnt over its first moments; after it has run dry it is held to that,
// since a sound server that was frozen catches up by taking (and dropping)
// whatever it is handed at once. Plain arithmetic on times in nanoseconds,
// for the wave outputs that feed a device by callback.
#pragma once

#include <cstdint>

// The anchor before any play: nothing of the stream is heard.
constexpr int64_t HEARD_NO_ANCHOR = INT64_MIN;
// A device handed more than this beyond the clock is taken as running fast
// (a driver that keeps time loosely) and held to it.
constexpr int64_t HEARD_MAX_AHEAD_NS = 1000000000;
// How long an opening's callbacks teach what the device holds (again from
// each time it runs dry within HEARD_HOLD_NS of its start, as a server may
// take a while before it plays a new stream), and how long after running dry
// later it is held to that.
constexpr int64_t HEARD_LEARN_NS = 500000000;
constexpr int64_t HEARD_HOLD_NS = 3000000000;
// What a device may hold beyond what it was seen to hold before it is held
// back: more than one callback's worth at the usual sizes, far less than a
// server's catching up.
constexpr int64_t HEARD_SLACK_NS = 30000000;

struct HeardClock {
    int32_t rate;      // frames per second, > 0
    int64_t anchorNs;  // when stream frame 0 is heard; HEARD_NO_ANCHOR before play
    // The device opening now fed.
    bool started;           // its first callback has come
    int64_t originNs;       // when the first frame it was handed is heard
    uint64_t handedFrames;  // frames handed to it since then
    int64_t openedNs;       // its first callback
    int64_t learnUntilNs;   // until then its callbacks show how much it holds
    int64_t holdsNs;        // the most it was seen to hold, in time
    int64_t heldUntilNs;    // since running dry, held to holdsNs until then
};

// A clock for a stream at rate, before any play and any device.
HeardClock makeHeardClock(int32_t rate);
// A device has been opened (again): its first callback starts its model anew.
void beginHeardOpening(HeardClock& clock);
// When the next frame handed to the device will be heard, as the model has it
// at nowNs: never before nowNs (a device not started or run dry plays at once).
int64_t nextHeardNs(const HeardClock& clock, int64_t nowNs);
// A callback at nowNs that hands frames frames: the stream frame the first of
// them is to be, never one heard before nowNs, negative before the anchor
// (silence until frame 0) and meaningless while clock has no anchor. Moves
// the model on.
int64_t streamFrameToHand(HeardClock& clock, int64_t nowNs, uint32_t frames);
// Frames of the stream heard by nowNs: 0 before the anchor and without one.
uint64_t heardFrames(const HeardClock& clock, int64_t nowNs);
