// The hashes that pin a whole run without keeping it: one of a frame's pixels
// and a running one over its sound. The capture tool's hash log, the web
// capture and the golden run all compare these, so they are one definition.
#pragma once

#include <cstddef>
#include <cstdint>

// A hash of a frame's 0x00RRGGBB pixels: four interleaved multiply-xor lanes
// over 64-bit words, folded together. Any changed bit changes it.
uint64_t hashPixels(const uint32_t* pixels, int32_t count);
// Folds bytes into a running FNV-1a hash (start from FNV_OFFSET_BASIS).
constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
uint64_t hashBytes(uint64_t hash, const void* bytes, size_t size);
// Folds frames of interleaved 16-bit stereo sound into a running hash.
uint64_t hashSound(uint64_t hash, const int16_t* sound, uint32_t frames);
