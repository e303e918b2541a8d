// Angle constants in single precision, as every effect's fixed arithmetic
// uses them: pi rounded to float, and its exact double and half.
#pragma once

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 2.0f * PI;   // 6.2831855f: doubling a float is exact
constexpr float HALF_PI = PI / 2.0f;  // 1.5707964f, likewise exact
static_assert(TWO_PI == 6.2831855f && HALF_PI == 1.5707964f);
