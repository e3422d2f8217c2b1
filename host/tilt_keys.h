// The arrow keys as the device's tilt. With no key held the desktop is a phone held upright, so
// gravity points down the screen; a held key tips a phone lying face up towards its arrow (left and
// right along x, up and down along y). Releasing the last key goes back to upright, never to a
// phone lying flat (which would leave the house's visitors hanging in mid-air).
#pragma once

#include "engine/accelerometer.h"

namespace host {

class TiltKeys {
 public:
  enum class Arrow { Left, Right, Up, Down };

  // The reading of a phone held upright: the whole of gravity along -y.
  static engine::Acceleration upright() { return {0, -1, 0, 0}; }

  // A key went down (or up).
  void press(Arrow arrow, bool down);
  bool anyHeld() const { return x_ != 0 || y_ != 0; }
  // What the accelerometer reads now (timestamp 0).
  engine::Acceleration reading() const;

 private:
  int x_ = 0, y_ = 0;  // -1, 0 or 1: the last arrow pressed on each axis, while held
};

}  // namespace host
