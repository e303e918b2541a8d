// Single-precision sine and cosine computed the way the desktop's C library
// (GNU libc 2.28 and later, on x86-64) computes sinf and cosf, to the bit.
// The web and Windows editions' C libraries round differently (the web's in
// about one case in a hundred), which moves pixels of the 3D scenes; they link
// these in place of their own (platform/libm/libm_sincos.cpp) so that every
// edition draws the same frames.
#pragma once

// That library has two builds of them, chosen by the processor: one where
// each multiply-add is fused (processors with FMA, nearly all since 2013) and
// one that rounds the product first. They differ in a few dozen of the 2^32
// arguments.
enum class SinCosRounding { Fused, Separate };

float sineSingle(float x, SinCosRounding rounding);
float cosineSingle(float x, SinCosRounding rounding);
