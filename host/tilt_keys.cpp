#include "tilt_keys.h"

namespace host {

void TiltKeys::press(Arrow arrow, bool down) {
  const bool horizontal = arrow == Arrow::Left || arrow == Arrow::Right;
  const int dir = arrow == Arrow::Left || arrow == Arrow::Down ? -1 : 1;
  int& axis = horizontal ? x_ : y_;
  // Releasing a key that no longer steers its axis (the other arrow was pressed since) changes nothing.
  axis = down ? dir : (axis == dir ? 0 : axis);
}

engine::Acceleration TiltKeys::reading() const {
  if (!anyHeld()) return upright();
  return {0.6 * x_, 0.6 * y_, -0.8, 0};
}

}  // namespace host
