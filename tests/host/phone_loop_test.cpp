// The phone loop's reading of SDL's accelerometer: SDL reports m/s^2 along the phone's axes, the
// engine takes g with gravity pointing the way the desktop's tilt keys report it (an upright
// phone reads y = -1, as TiltKeys::upright()).
#include <gtest/gtest.h>

#include <SDL.h>

#include "phone/phone_loop.h"
#include "tilt_keys.h"

namespace {

struct AccelerometerCase {
  const char* pose;
  float sdl[3];
  double x, y, z;
};

TEST(PhoneLoop, TheAccelerometerIsReadInGAlongTheEnginesAxes) {
  const float g = SDL_STANDARD_GRAVITY;
  const AccelerometerCase cases[] = {
      {"upright", {0, g, 0}, 0, -1, 0},
      {"lying face up", {0, 0, g}, 0, 0, -1},
      {"tipped onto its right side", {-g, 0, 0}, 1, 0, 0},
      {"upside down, half tilted", {0, -g / 2, g / 2}, 0, 0.5, -0.5},
  };
  for (const auto& c : cases) {
    const host::phone::Reading r = host::phone::accelerationInG(c.sdl);
    EXPECT_NEAR(r.x, c.x, 1e-6) << c.pose;
    EXPECT_NEAR(r.y, c.y, 1e-6) << c.pose;
    EXPECT_NEAR(r.z, c.z, 1e-6) << c.pose;
  }
  // The desktop's resting phone is the same reading.
  const float upright[3] = {0, g, 0};
  EXPECT_NEAR(host::phone::accelerationInG(upright).y, host::TiltKeys::upright().y, 1e-6);
}

}  // namespace
