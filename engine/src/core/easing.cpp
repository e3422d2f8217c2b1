/*
 * Maps a progress fraction t from 0 to 1 onto a curve that, rounding aside, still starts at 0 and
 * ends at 1 for positive rates. The functions keep no state; the back curves leave that range on
 * the way.
 */
#include "engine/easing.h"

#include <cmath>
#include <numbers>

namespace engine::easing {

float easeIn(float t, float rate) { return std::pow(t, rate); }
float easeOut(float t, float rate) { return std::pow(t, 1.0f / rate); }
// Two mirrored halves meeting at 0.5: with a rate of 2, t 0.25 gives 0.125 and t 0.75 gives 0.875.
float easeInOut(float t, float rate) {
  t *= 2;
  if (t < 1) return 0.5f * std::pow(t, rate);
  return 1.0f - 0.5f * std::pow(2 - t, rate);
}

float backIn(float t) {
  constexpr float s = 1.70158f;
  // Negative until t reaches about 0.63; at 0.5 it is about -0.088.
  return t * t * ((s + 1) * t - s);
}
float backOut(float t) {
  constexpr float s = 1.70158f;
  t -= 1;
  return t * t * ((s + 1) * t + s) + 1;
}
float backInOut(float t) {
  constexpr float s = 1.70158f * 1.525f;
  t *= 2;
  if (t < 1) return 0.5f * (t * t * ((s + 1) * t - s));
  t -= 2;
  return 0.5f * (t * t * ((s + 1) * t + s) + 2);
}

// Four parabolas that meet at 1, each later one dipping less.
float bounceOut(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
float bounceIn(float t) { return 1 - bounceOut(1 - t); }

// The power alone would give about 0.001 at t 0, so the end point is set exactly; exponentialOut
// does the same at 1.
float exponentialIn(float t) { return t == 0 ? 0 : std::pow(2.0f, 10 * (t - 1)); }
float exponentialOut(float t) { return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t); }
float sineInOut(float t) { return -0.5f * (std::cos(std::numbers::pi_v<float> * t) - 1); }

}  // namespace engine::easing
