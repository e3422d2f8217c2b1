// The arrow keys as the device's tilt: with no key held the phone is upright (gravity down the
// screen), held keys tip it, and letting go goes back to upright rather than to a phone lying flat.
#include <gtest/gtest.h>

#include <vector>

#include "tilt_keys.h"

namespace {

using Arrow = host::TiltKeys::Arrow;

struct Press {
  Arrow arrow;
  bool down;
};

struct TiltCase {
  const char* name;
  std::vector<Press> presses;
  double x, y, z;
};

void PrintTo(const TiltCase& c, std::ostream* os) { *os << c.name; }

class TiltKeysTest : public ::testing::TestWithParam<TiltCase> {};

TEST_P(TiltKeysTest, ReadsAsThePhoneIsHeld) {
  host::TiltKeys keys;
  for (const Press& p : GetParam().presses) keys.press(p.arrow, p.down);
  const engine::Acceleration a = keys.reading();
  EXPECT_DOUBLE_EQ(a.x, GetParam().x);
  EXPECT_DOUBLE_EQ(a.y, GetParam().y);
  EXPECT_DOUBLE_EQ(a.z, GetParam().z);
}

const TiltCase kTiltCases[] = {
    {"NoKeyIsUpright", {}, 0, -1, 0},
    {"LeftHeld", {{Arrow::Left, true}}, -0.6, 0, -0.8},
    {"UpHeld", {{Arrow::Up, true}}, 0, 0.6, -0.8},
    {"RightAndDownHeld", {{Arrow::Right, true}, {Arrow::Down, true}}, 0.6, -0.6, -0.8},
    {"ReleasedIsUprightAgain", {{Arrow::Left, true}, {Arrow::Left, false}}, 0, -1, 0},
    {"BothAxesReleased",
     {{Arrow::Up, true}, {Arrow::Right, true}, {Arrow::Up, false}, {Arrow::Right, false}},
     0,
     -1,
     0},
    {"OneOfTwoReleased", {{Arrow::Up, true}, {Arrow::Right, true}, {Arrow::Up, false}}, 0.6, 0, -0.8},
    // Right pressed while left is held steers the axis; letting go of left then changes nothing.
    {"LaterArrowSteers", {{Arrow::Left, true}, {Arrow::Right, true}, {Arrow::Left, false}}, 0.6, 0, -0.8},
};

INSTANTIATE_TEST_SUITE_P(Keys, TiltKeysTest, ::testing::ValuesIn(kTiltCases),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
