// The standard easing curves (Robert Penner's formulas) on t in [0, 1].
#pragma once

namespace engine::easing {

float easeIn(float t, float rate);    // t^rate
float easeOut(float t, float rate);   // t^(1/rate)
float easeInOut(float t, float rate);
float backIn(float t);                // overshoot 1.70158
float backOut(float t);
float backInOut(float t);             // overshoot 1.70158 * 1.525
float bounceOut(float t);
float bounceIn(float t);
float exponentialIn(float t);         // 0 at 0, else 2^(10 (t - 1))
float exponentialOut(float t);
float sineInOut(float t);

}  // namespace engine::easing
