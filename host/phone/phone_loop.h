// The game's loop as a phone runs it, on the thread that SDL's Java side starts for SDL_main: the
// drawing surface over the whole screen, the application's hooks, the Director's frames, the
// first finger to the Director's touch dispatcher, the accelerometer to the engine's, and the
// activity's pause and resume (SDL's application events) as the background and foreground hooks.
// Nothing of the desktop's tools: no game server, no scripts, no state dumps, no overlays drawn
// by the host (the Java side shows them).
#pragma once

#include <string>
#include <vector>

namespace host::phone {

struct PhoneFolders {
  std::string writable;              // the save file and the preferences; ends in '/'
  std::vector<std::string> content;  // the content search path, each ending in '/'
};

// Runs until SDL reports the end of the application (SDL_QUIT): 0, or 1 when the game could not
// start.
int runPhoneLoop(const PhoneFolders& folders);

// The engine's accelerometer reading (in g, a phone held upright reads y = -1) for an SDL
// accelerometer's reading in m/s^2, whose axes point the other way.
struct Reading {
  double x, y, z;
};
Reading accelerationInG(const float metresPerSecondSquared[3]);

}  // namespace host::phone
