/*
 * Compares easing curves with known values, one table row per check. The rows include end points,
 * where a curve must land exactly on its goal, and inner points that pick out a particular branch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/easing.h"

namespace {

struct EaseCase {
  const char* name;
  // Holds both plain functions and lambdas that fix the rate of a two-argument easing.
  std::function<float(float)> fn;
  float t, expected;
};

// Values from the standard (Penner) formulas, computed by hand.
const EaseCase kCases[] = {
    {"in rate 2 at 0.5", [](float t) { return engine::easing::easeIn(t, 2); }, 0.5f, 0.25f},
    {"in rate 3 at 0.5", [](float t) { return engine::easing::easeIn(t, 3); }, 0.5f, 0.125f},
    {"out rate 2 at 0.25", [](float t) { return engine::easing::easeOut(t, 2); }, 0.25f, 0.5f},
    {"back in at 0.5", engine::easing::backIn, 0.5f, 0.25f * (2.70158f * 0.5f - 1.70158f)},
    {"back in at 1", engine::easing::backIn, 1.0f, 1.0f},
    {"back in-out at 0.25", engine::easing::backInOut, 0.25f,
     0.5f * (0.25f * ((2.5949095f + 1) * 0.5f - 2.5949095f))},
    {"back in-out at 0.5", engine::easing::backInOut, 0.5f, 0.5f},
    {"back in-out at 1", engine::easing::backInOut, 1.0f, 1.0f},
    {"bounce out at 0.2", engine::easing::bounceOut, 0.2f, 7.5625f * 0.04f},
    {"bounce out at 0.5", engine::easing::bounceOut, 0.5f,
     7.5625f * (0.5f - 1.5f / 2.75f) * (0.5f - 1.5f / 2.75f) + 0.75f},
    {"bounce out at 1", engine::easing::bounceOut, 1.0f, 1.0f},
    {"exponential in at 0", engine::easing::exponentialIn, 0.0f, 0.0f},
    {"exponential in at 0.5", engine::easing::exponentialIn, 0.5f, 0.03125f},
    {"exponential in at 1", engine::easing::exponentialIn, 1.0f, 1.0f},
};

TEST(Easing, StandardFormulas) {
  // Values may leave the range 0 to 1: back in at 0.5 is 0.25 * (1.35079 - 1.70158), about -0.088.
  // Bounce out at 0.5 falls in the second arc and gives about 0.7656.
  for (const auto& c : kCases) {
    EXPECT_NEAR(c.fn(c.t), c.expected, 1e-5) << c.name;
  }
}

}  // namespace
